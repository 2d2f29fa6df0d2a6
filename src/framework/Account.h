#pragma once
// The current player. The game has no sign-in: the player is identified by the device.
#include <functional>
#include <string>

#include "runtime/Hub.h"

namespace Torvan {

class Account {
public:
    enum class LoginType : int { None = 0, Social = 1, Guest = 2, Apple = 3 };

    // What the account copies at its first use: the analytics account info (user id,
    // database id, country). The analytics layer installs its own source; until it does,
    // the source gives the device's unique id and the stored "DBID" and "Country" texts,
    // which is what the analytics account info holds after start-up.
    struct Seed {
        std::string UID;
        std::string DBID;
        std::string Country;
    };
    using SeedSource = std::function<Seed()>;
    static void SetSeedSource(SeedSource source);

    // Fields, copied from the seed once, at the first use of any of them.
    static std::string& UID();
    static std::string& DBID();
    static std::string& Country();
    static std::string& IDFA();
    static std::string& ShareCode();
    static std::string& SocialToken();

    static Runtime::Signal<>& UIDSet();

    static void Set(LoginType loginType, const std::string& externalId);

    static LoginType GetLoginType();
    static bool LoggedIn() { return GetLoginType() != LoginType::None; }
    static bool LoggedInAsGuest() { return GetLoginType() == LoginType::Guest; }
    static bool LoggedInAdApple() { return GetLoginType() == LoginType::Apple; }
    static bool LoggedInSocial() { return GetLoginType() == LoginType::Social; }

    static std::string LoginTypeName(LoginType type);
    static std::string LoginTypeString() { return LoginTypeName(GetLoginType()); }
    static std::string EventLoginTypeString() { return "Login_" + LoginTypeString(); }

    static std::string GameID() { return UID(); }
    static std::string DeviceID();
    static std::string ShareCode_Legacy() { return "0" + UID(); }

    // Forgets everything, so the next use copies the seed again (tests; a new run).
    static void ResetForTests();
};

}  // namespace Torvan
