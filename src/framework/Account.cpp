/*
 * Holds the current player's identity in one process-wide state object that fills itself when it
 * is first needed. The field accessors go through Seeded(), which runs the installed source, or
 * the device and preferences default, once. Set() then overwrites the user id to suit the login
 * type and signals the change. A seed source has to be installed before the first field access,
 * because a later one is not consulted until a reset.
 */
#include "framework/Account.h"

#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommonPrefs.h"
#include "platform/Device.h"

namespace Torvan {
namespace {

struct State {
    bool seeded = false;
    std::string uid, dbid, country, idfa, shareCode, socialToken;
    Account::LoginType loginType = Account::LoginType::None;
    Account::SeedSource source;
};

State& S() {
    static State state;
    return state;
}

Account::Seed DefaultSeed() {
    return {Platform::GetDevice().UniqueId(), Prefs::GetString("DBID", ""), Prefs::GetString("Country", "")};
}

State& Seeded() {
    State& s = S();
    if (!s.seeded) {
        // Marked before the source runs, so a source that reads an Account field gets the still
        // empty value instead of recursing without end.
        s.seeded = true;
        Account::Seed seed = s.source ? s.source() : DefaultSeed();
        s.uid = std::move(seed.UID);
        s.dbid = std::move(seed.DBID);
        s.country = std::move(seed.Country);
    }
    return s;
}

}  // namespace

void Account::SetSeedSource(SeedSource source) {
    S().source = std::move(source);
}

std::string& Account::UID() {
    return Seeded().uid;
}
std::string& Account::DBID() {
    return Seeded().dbid;
}
std::string& Account::Country() {
    return Seeded().country;
}
std::string& Account::IDFA() {
    return Seeded().idfa;
}
std::string& Account::ShareCode() {
    return Seeded().shareCode;
}
std::string& Account::SocialToken() {
    return Seeded().socialToken;
}

Runtime::Signal<>& Account::UIDSet() {
    static Runtime::Signal<> signal("Account.UIDSet");
    return signal;
}

Account::LoginType Account::GetLoginType() {
    // Reads the state without seeding it, since the login type is not part of the seed.
    return S().loginType;
}

std::string Account::LoginTypeName(LoginType type) {
    switch (type) {
        case LoginType::None:
            return "None";
        case LoginType::Social:
            return "Social";
        case LoginType::Guest:
            return "Guest";
        case LoginType::Apple:
            return "Apple";
    }
    // A number cast from outside the enum is shown as digits, so 7 gives "7".
    return std::to_string(static_cast<int>(type));
}

std::string Account::DeviceID() {
    return Platform::GetDevice().UniqueId();
}

void Account::Set(LoginType loginType, const std::string& externalId) {
    Debug::Log("Setting login type to " + LoginTypeName(loginType), LogLevel::Message);
    // Seeding comes first; otherwise the next field access would copy the seed over the id written
    // below.
    State& s = Seeded();
    s.loginType = loginType;
    switch (loginType) {
        case LoginType::None:
            s.uid.clear();
            s.shareCode.clear();
            TorvanCommonPrefs::SetAppleID("");
            break;
        case LoginType::Social:
            s.uid = externalId;
            break;
        case LoginType::Guest:
            s.uid = DeviceID();
            s.shareCode.clear();
            break;
        case LoginType::Apple:
            s.uid = TorvanCommonPrefs::AppleID();
            break;
    }
    // Raised last, so listeners read the new id and login type. It fires on each call, even when
    // the id stays the same.
    UIDSet().Invoke();
}

void Account::ResetForTests() {
    // The source is carried across the wipe, so the next access seeds from the same place as
    // before.
    SeedSource source = std::move(S().source);
    S() = State{};
    S().source = std::move(source);
}

namespace {
// Tests start from the state of a fresh start (Runtime::ResetStaticState).
const Runtime::StaticStateReset g_stateReset{&Account::ResetForTests};
}  // namespace

}  // namespace Torvan
