/*
 * Checks how the process-wide account fills itself on first use and how its identity follows the
 * login type. The fixture supplies a seed through a callback, and the account copies it when a
 * value is first read, keeping that copy until ResetForTests. Later tests write through the
 * returned references or call Set, which picks the user id and raises UIDSet.
 */
#include "framework/Account.h"

#include <gtest/gtest.h>

#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommonPrefs.h"
#include "platform/Device.h"
#include "support/ResetAll.h"

using Torvan::Account;

namespace {

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ResetAll();
        Torvan::Debug::SetSink([](Torvan::LogChannel, std::string_view, const void*) {});
        // The callback reads the member when it is called, so a test can change _analytics and
        // have the next seeding pick that up.
        Account::SetSeedSource([this] { return _analytics; });
    }
    void TearDown() override {
        // The seed callback captures this fixture, so it must be dropped before the fixture is
        // destroyed.
        Account::SetSeedSource({});
        TestSupport::ResetAll();
        Torvan::Debug::SetSink({});
        Torvan::LocalStore::Reset();
    }

    Account::Seed _analytics{"device-uid", "db-1", "DE"};
};

TEST_F(AccountTest, CopiesTheAnalyticsAccountInfoOnceAtFirstUse) {
    EXPECT_EQ(Account::Country(), "DE");
    EXPECT_EQ(Account::UID(), "device-uid");
    EXPECT_EQ(Account::DBID(), "db-1");
    // A country fetched later in the run does not reach the account...
    _analytics.Country = "FR";
    _analytics.DBID = "db-2";
    EXPECT_EQ(Account::Country(), "DE");
    EXPECT_EQ(Account::DBID(), "db-1");
    // ...but the next run starts with it.
    Account::ResetForTests();
    EXPECT_EQ(Account::Country(), "FR");
    EXPECT_EQ(Account::DBID(), "db-2");
}

TEST_F(AccountTest, DefaultSeedIsTheDeviceIdAndTheStoredTexts) {
    Account::SetSeedSource({});
    Account::ResetForTests();
    // The stored texts must be written before the first read below, because that read fixes the
    // values.
    Torvan::Prefs::SetString("DBID", "stored-db");
    Torvan::Prefs::SetString("Country", "PL");
    EXPECT_EQ(Account::UID(), Platform::GetDevice().UniqueId());
    EXPECT_EQ(Account::DBID(), "stored-db");
    EXPECT_EQ(Account::Country(), "PL");
}

TEST_F(AccountTest, DerivedTextsAndDefaults) {
    Account::UID() = "abc";
    // The legacy code is the user id behind a "0", so it follows a change of UID without being set
    // itself.
    EXPECT_EQ(Account::ShareCode_Legacy(), "0abc");
    EXPECT_EQ(Account::GameID(), "abc");
    EXPECT_EQ(Account::IDFA(), "");
    EXPECT_EQ(Account::ShareCode(), "");
    EXPECT_FALSE(Account::LoggedIn());
    EXPECT_EQ(Account::LoginTypeString(), "None");
    EXPECT_EQ(Account::EventLoginTypeString(), "Login_None");
}

TEST_F(AccountTest, SetByLoginTypeRaisesUIDSet) {
    int raised = 0;
    Runtime::Connection listening = Account::UIDSet().Connect([&] { ++raised; });
    // Set takes the Apple id from this store, so it has to be written before the Apple login
    // below.
    Torvan::TorvanCommonPrefs::SetAppleID("apple-id");

    Account::Set(Account::LoginType::Social, "social-id");
    EXPECT_EQ(Account::UID(), "social-id");
    EXPECT_TRUE(Account::LoggedInSocial());

    Account::ShareCode() = "code";
    // The text argument counts only for a social login. Guest uses the device id and also clears
    // the share code.
    Account::Set(Account::LoginType::Guest, "ignored");
    EXPECT_EQ(Account::UID(), Account::DeviceID());
    EXPECT_EQ(Account::ShareCode(), "");
    EXPECT_TRUE(Account::LoggedInAsGuest());

    Account::Set(Account::LoginType::Apple, "ignored");
    EXPECT_EQ(Account::UID(), "apple-id");
    EXPECT_TRUE(Account::LoggedInAdApple());
    EXPECT_EQ(Account::EventLoginTypeString(), "Login_Apple");

    // Logging out erases the stored Apple id as well as the user id.
    Account::Set(Account::LoginType::None, "");
    EXPECT_EQ(Account::UID(), "");
    EXPECT_EQ(Torvan::TorvanCommonPrefs::AppleID(), "");
    EXPECT_FALSE(Account::LoggedIn());
    // One signal for each of the four Set calls: Social, Guest, Apple and None.
    EXPECT_EQ(raised, 4);
}

}  // namespace
