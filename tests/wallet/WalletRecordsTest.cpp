// The wallet's wire records: what a payload carries, and the defaults and derived values of a
// reply.
#include <gtest/gtest.h>

#include "framework/support/FrameworkReset.h"
#include "wallet/WalletRecords.h"

using namespace Torvan::Wallet;

namespace {

// The linked address and the chosen NFT are static and go into each payload built while they are
// set. They are cleared before and after each test, so no test sees another's values.
class WalletRecords : public ::testing::Test {
protected:
    void SetUp() override {
        NFT::Wallet::MetamaskWalletAddress.reset();
        NFT::Wallet::NFT_ID.reset();
    }
    void TearDown() override { SetUp(); }
    TestSupport::FrameworkState state;
};

TEST_F(WalletRecords, PayloadsCarryTheDeviceAsAJsonStringWithItsKeysInOrder) {
    // The ordered JSON type keeps the keys as written; the plain one sorts them by name and would
    // hide a changed order.
    auto body = nlohmann::ordered_json::parse(Torvan::Json::Write(AddToWalletPayload()));
    EXPECT_EQ(body["requestType"], "add");
    ASSERT_TRUE(body["deviceInfo"].is_string());
    // The device block is JSON inside a JSON string, so it has to be parsed a second time.
    auto device = nlohmann::ordered_json::parse(body["deviceInfo"].get<std::string>());
    std::vector<std::string> keys;
    for (auto it = device.begin(); it != device.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"batteryStatus", "batteryLevel", "deviceModel", "deviceName",
                                              "deviceType", "deviceUniqueIdentifier", "graphicsDeviceName",
                                              "graphicsMemorySize", "systemMemorySize", "operatingSystem",
                                              "processorCount", "processorType"}));
    // The count comes from the machine that runs the test, so only its sign can be checked.
    EXPECT_GT(device["processorCount"].get<int>(), 0);
}

TEST_F(WalletRecords, TheLinkedWalletAndTheChosenNftTravelWithEveryPayload) {
    auto before = nlohmann::json::parse(Torvan::Json::Write(GetWalletPayload()));
    // Holds for a null and for an absent key alike, since operator[] on a non-const object adds a
    // null entry.
    EXPECT_TRUE(before["walletAddress"].is_null());
    NFT::Wallet::NFT_ID = "nft-7";
    auto chosen = nlohmann::json::parse(Torvan::Json::Write(GetWalletPayload()));
    EXPECT_TRUE(chosen["walletAddress"].is_null());
    EXPECT_EQ(chosen["nftID"], "nft-7");
    NFT::Wallet::MetamaskWalletAddress = "0xabc";
    // The address is taken when the payload is built, so it has to be set before this line.
    auto linked = nlohmann::json::parse(Torvan::Json::Write(ClaimJackpotPayload()));
    EXPECT_EQ(linked["walletAddress"], "0xabc");
    EXPECT_EQ(linked["requestType"], "claimJackpot");
    auto referral = nlohmann::json::parse(Torvan::Json::Write(UseReferralCodePayload()));
    EXPECT_EQ(referral["requestType"], "referral");
    // Referral requests share one requestType, and a second field names the action.
    EXPECT_EQ(referral["referralRequestType"], "use");
}

// An NFT total takes the place of the current amount only when it is above 0: 30 replaces 12.5,
// while 0 and -4 leave 12.5 standing. Fields that the reply lacks get -1, or 0 for the server
// time.
TEST_F(WalletRecords, ReplyDefaultsAndTheShownTotal) {
    struct Case {
        const char* text;
        float total;
        int withdrawMin;
        int64_t serverTime;
    };
    for (const Case& c : {
             Case{R"({"currentAmount":12.5})", 12.5f, -1, 0},
             Case{R"({"currentAmount":12.5,"withdrawMin":2,"serverTime":77})", 12.5f, 2, 77},
             Case{R"({"currentAmount":12.5,"nft":{"currentTotalAmount":30}})", 30, -1, 0},
             Case{R"({"currentAmount":12.5,"nft":{"currentTotalAmount":0}})", 12.5f, -1, 0},
             Case{R"({"currentAmount":12.5,"nft":{"currentTotalAmount":-4}})", 12.5f, -1, 0},
         }) {
        SCOPED_TRACE(c.text);
        auto parsed = Torvan::Json::Parse<BaseResponse>(c.text);
        // A parse can succeed and still hold no record, so both levels are checked before the
        // pointer is followed.
        ASSERT_TRUE(parsed.Ok() && *parsed) << parsed.Error();
        EXPECT_FLOAT_EQ((*parsed)->TotalAmount(), c.total);
        EXPECT_EQ((*parsed)->withdrawMin, c.withdrawMin);
        EXPECT_EQ((*parsed)->nextWin_jackpotWheel, -1);
        EXPECT_EQ((*parsed)->ServerTime(), c.serverTime);
    }
    // ValueOr turns a parse error into an empty optional, so empty input and a wrongly typed
    // amount both end as no reply.
    EXPECT_FALSE(Torvan::Json::Parse<BaseResponse>("").ValueOr(std::nullopt));
    EXPECT_FALSE(Torvan::Json::Parse<BaseResponse>(R"({"currentAmount":"ten"})").ValueOr(std::nullopt));
}

TEST_F(WalletRecords, TheLightningLinkIsThePlatformsEntry) {
    auto links = Torvan::Json::Parse<WalletLinks>(
        R"({"zebedeeDownloadLink":"z","lightningDownloadLink":{"android":"a","ios":"i"}})");
    ASSERT_TRUE(links.Ok() && *links);
    // Both entries are filled with different text, so the result shows which one was picked: here
    // the Android one.
    EXPECT_EQ((*links)->lightningDownloadLink.Link(), "a");
}

}  // namespace
