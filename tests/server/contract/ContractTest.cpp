// Every operation the game performs against the reference backend, over the wire, with the
// fields the client relies on.
#include <gtest/gtest.h>

#include "server/support/ServerFixture.h"

using namespace ServerTest;

namespace {

// Sends the game's requests to a running reference server and checks the replies and, where money
// or events are involved, the rows they leave. Tests share the fixture's server, its Players()
// store and its millisecond clock `now`; moving `now` forward is how cooldowns, day changes and
// credential expiry are reached without waiting. NewClient() returns a client ready to sign, while
// NewClient(false) leaves the login to the test. Requests within a test often build on one
// another, so their order matters.
class ServerContract : public ServerFixture {};

}  // namespace

TEST_F(ServerContract, PublicDocumentsAndRoutes) {
    auto client = NewClient(false);
    Reply config = client->Get("/gamename-publicdata/config1.0.0.json");
    ASSERT_EQ(config.status, 200);
    EXPECT_TRUE(config.Json()["isLive"].get<bool>());
    EXPECT_EQ(config.Json()["awsQualifier"], "live");
    EXPECT_EQ(config.Json()["httpQualifier"], "live");
    // A version without a document of its own gets the default one.
    EXPECT_EQ(client->Get("/gamename-publicdata/config9.9.9.json").status, 200);

    Reply settings = client->Post("/live/GameSettings", Payload("u1").dump());
    ASSERT_EQ(settings.status, 200);
    json s = settings.Json();
    for (const char* key : {"awsEventSettings", "forbiddenMessageLocations", "adSettings",
                            "walletToastSettings", "toastNotificationSettings", "localWithdrawValidation"}) {
        EXPECT_TRUE(s.contains(key)) << key;
    }
    Reply geo = client->Post("/live/geo", Payload("u1").dump());
    ASSERT_EQ(geo.status, 200);
    EXPECT_EQ(geo.Json()["country"], "GB");

    Reply image = client->Get("/static/welcome-bonus.png");
    ASSERT_EQ(image.status, 200);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the comparison skips
    // index 0 and takes three characters.
    EXPECT_EQ(image.body.substr(1, 3), "PNG");

    struct Case {
        const char* what;
        Reply reply;
        int status;
    };
    // This is 71,680 blanks against a limit of 65,536 bytes. Blanks alone are not valid JSON
    // either, so answering 413 and not 400 shows that the size is judged before the content.
    std::string big(70 * 1024, ' ');
    // The requests are sent while this array is being filled, in the order of its rows; the loop
    // below only judges the replies.
    Case cases[] = {
        {"unknown route", client->Post("/live/nothing", "{}"), 404},
        {"unknown object", client->Get("/bucket/other.json"), 404},
        {"path escape", client->Get("/bucket/..%2Fsettings.json"), 404},
        {"wrong method", client->Get("/live/geo"), 405},
        {"bad json", client->Post("/live/geo", "{nope"), 400},
        {"body over 64 KiB", client->Post("/live/geo", big), 413},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what;
        EXPECT_FALSE(c.reply.Json().value("message", "").empty()) << c.what << ": " << c.reply.body;
    }
}

TEST_F(ServerContract, SeveralServersRunSideBySide) {
    Torvan::Server::ReferenceServer second(Torvan::Server::ServerOptions{});
    ASSERT_EQ(second.Start().Error(), "");
    EXPECT_NE(second.Port(), server->Port());
    TestClient a(server->Port()), b(second.Port());
    EXPECT_EQ(a.Post("/live/geo", "{}").status, 200);
    EXPECT_EQ(b.Post("/live/geo", "{}").status, 200);
    second.Stop();
    second.Stop();  // a second stop is harmless
    EXPECT_FALSE(second.Running());
    // The fixture's server must still answer after the other was stopped, so Stop() may not tear
    // down anything the two share.
    EXPECT_EQ(a.Post("/live/geo", "{}").status, 200);
}

TEST_F(ServerContract, CognitoIssuesCredentialsInAwsShape) {
    auto client = NewClient(false);
    ASSERT_TRUE(client->Login());
    // Searching backwards from position 0 can match only at the start, so 0 means the text has
    // this prefix and any other result means it does not.
    EXPECT_EQ(client->identityId.rfind("eu-west-2:", 0), 0u);
    EXPECT_EQ(client->credentials.accessKeyId.rfind("ASIA", 0), 0u);
    EXPECT_FALSE(client->credentials.secretKey.empty());
    EXPECT_FALSE(client->credentials.sessionToken.empty());
    EXPECT_GT(client->credentials.expirationMs, now.load());

    struct Case {
        const char* operation;
        json body;
        const char* type;
    };
    Case cases[] = {
        {"GetCredentialsForIdentity", {{"IdentityId", "eu-west-2:unknown"}}, "ResourceNotFoundException"},
        {"GetId", {{"IdentityPoolId", "not a pool"}}, "ResourceNotFoundException"},
        {"GetId", json::object(), "InvalidParameterException"},
        {"Unknown", json::object(), "UnknownOperationException"},
    };
    for (const Case& c : cases) {
        Reply reply = client->Cognito(c.operation, c.body);
        EXPECT_EQ(reply.status, 400) << c.operation;
        EXPECT_EQ(reply.Json().value("__type", ""), c.type) << c.operation;
        EXPECT_FALSE(reply.Json().value("message", "").empty());
    }
}

// The server keeps the highest level it has been told, limited to the size of the pack; the later
// calls here depend on the record left by the ones before them.
TEST_F(ServerContract, LevelsReachedFollowClientAndServerRecord) {
    auto client = NewClient();
    auto levels = [&](json lastLevel) {
        json body = Payload("player-1", {{"requestType", "levels"}});
        // A null argument leaves the field out altogether, so levels(nullptr) asks for the record
        // without reporting a level.
        if (!lastLevel.is_null()) body["lastLevel"] = lastLevel;
        return client->Invoke("Chess-Core", body);
    };
    Reply first = levels(3);
    ASSERT_EQ(first.status, 200) << first.body;
    json wrapper = first.Json();
    ASSERT_GE(wrapper["levels"].size(), 12u);
    EXPECT_EQ(wrapper["levelReached"], 3);
    for (const json& level : wrapper["levels"]) {
        EXPECT_TRUE(level["Fen"].is_string());
        EXPECT_GE(level["MoveLimit"].get<int>(), 1);
    }
    int packSize = static_cast<int>(wrapper["levels"].size());
    EXPECT_EQ(levels(1).Json()["levelReached"], 3) << "the server keeps its own record";
    EXPECT_EQ(levels(nullptr).Json()["levelReached"], 3);
    // With a pack of 12 levels, 112 is reported and 12 comes back. The record has now moved from 3
    // to the top, which is why the -5 on the next line also returns the pack size.
    EXPECT_EQ(levels(packSize + 100).Json()["levelReached"], packSize) << "capped at the pack size";
    EXPECT_EQ(levels(-5).Json()["levelReached"], packSize);
}

TEST_F(ServerContract, DatabaseIdAndSettingsFunctions) {
    auto client = NewClient();
    // One signed-in client asks for two players, so an identity may act for more than one UID.
    Reply a = client->Invoke("Framework-GetDBIDForUser", Payload("player-1"));
    Reply b = client->Invoke("Framework-GetDBIDForUser", Payload("player-1"));
    Reply other = client->Invoke("Framework-GetDBIDForUser", Payload("player-2"));
    ASSERT_EQ(a.status, 200);
    EXPECT_FALSE(a.Json()["DBID"].get<std::string>().empty());
    EXPECT_EQ(a.Json()["DBID"], b.Json()["DBID"]);
    EXPECT_NE(a.Json()["DBID"], other.Json()["DBID"]);

    Reply settings = client->Invoke("GameSettings", Payload("player-1"));
    ASSERT_EQ(settings.status, 200);
    EXPECT_TRUE(settings.Json().contains("awsEventSettings"));
    // Qualified names and no qualifier are accepted as Lambda accepts them.
    EXPECT_EQ(client->Invoke("GameSettings:live", Payload("player-1").dump(), "").status, 200);

    Reply missing = client->Invoke("No-Such-Function", Payload("player-1"));
    EXPECT_EQ(missing.status, 404);
}

TEST_F(ServerContract, EventsAreStoredOneByOneAndInBatches) {
    auto client = NewClient();
    json event{{"UID", "player-1"},
               {"DBID", ""},
               {"gameName", "ChessPuzzle"},
               {"sessionID", "0"},
               {"version", "1.0.0"},
               {"IDFA", ""},
               {"deviceModel", "pc"},
               {"os", "Linux"},
               {"country", "GB"},
               {"location", "Lobby"},
               {"numberInfo", 0},
               {"numberInfo2", 0},
               {"eventDescription", "Lobby_Ready"},
               {"eventDescription2", nullptr},
               {"eventDescription3", nullptr}};
    EXPECT_EQ(client->Invoke("Framework-RecordEventBatch", event).status, 200);
    // A single event may be sent bare, as above, or several in an "events" array. The inner braces
    // become an array and not an object because their elements are not key and value pairs. One
    // row plus two makes the three counted next.
    EXPECT_EQ(client->Invoke("Framework-RecordEventBatch", json{{"events", {event, event}}}).status, 200);
    EXPECT_EQ(Players().CountRows("events"), 3);
    EXPECT_EQ(client->Invoke("Framework-RecordEventBatch", json{{"events", "no"}}).status, 400);
    EXPECT_EQ(Players().CountRows("events"), 3);
}

TEST_F(ServerContract, WalletGetCarriesTheWholeBaseResponse) {
    auto client = NewClient();
    Reply reply = client->Wallet(WalletBody("player-1", "get"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    json r = reply.Json();
    for (const char* key :
         {"active", "currentAmount", "winConfig", "withdrawMin", "nextWin_jackpotWheel",
          "nextWinTime_jackpotWheel", "serverTime", "jackpotNotifications", "zebedeeSupported", "nft"}) {
        EXPECT_TRUE(r.contains(key)) << key;
    }
    EXPECT_TRUE(r["active"].get<bool>());
    EXPECT_EQ(r["currentAmount"], 0.0);
    EXPECT_EQ(r["serverTime"], now.load());
    EXPECT_EQ(r["withdrawMin"], 30);
    for (const char* key : {"winRate", "amountPerWin", "winnableAmount", "canPlayFeature", "nextWinTime"}) {
        EXPECT_TRUE(r["winConfig"].contains(key)) << key;
    }
    EXPECT_EQ(r["winConfig"]["amountPerWin"], 10);
    EXPECT_EQ(r["winConfig"]["winnableAmount"], 40);
    EXPECT_LE(r["winConfig"]["nextWinTime"].get<int64_t>(), now.load());
    EXPECT_EQ(reply.body.find("errorMessage"), std::string::npos);
}

// Walks one player through a day of wins: the amount is cut to the value of a win, held back by
// the cooldown, cut again by the daily cap, and then the cap is widened by ad revenue. The five
// one-minute steps must fall within one UTC day, or the cap would start over midway.
TEST_F(ServerContract, AddCreditsTheRulesNotTheClient) {
    auto client = NewClient();
    auto add = [&](double amount) {
        return client->Wallet(WalletBody("player-1", "add", {{"amountToAdd", amount}})).Json();
    };

    json r = add(1000);  // asks for far more than a win is worth
    EXPECT_EQ(r["currentAmount"], 10.0);
    EXPECT_EQ(r["winConfig"]["nextWinTime"], now.load() + 60000);
    // An early add is answered with the ordinary wallet state, showing the old balance, and not
    // with an error.
    EXPECT_EQ(add(10)["currentAmount"], 10.0) << "cooldown not over: nothing credited";

    // Moving by exactly the cooldown lands on nextWinTime itself, and the win counts, so the limit
    // is inclusive.
    now += 60000;
    EXPECT_EQ(add(4)["currentAmount"], 14.0) << "a smaller ask is credited as asked";
    now += 60000;
    EXPECT_EQ(add(10)["currentAmount"], 24.0);
    now += 60000;
    EXPECT_EQ(add(10)["currentAmount"], 34.0);
    now += 60000;
    // The balance is 34, so a full win would give 44; only the 6 left under the cap of 40 are
    // credited.
    r = add(10);
    EXPECT_EQ(r["currentAmount"], 40.0) << "the daily cap of 40 limits the credit";
    EXPECT_EQ(r["winConfig"]["winnableAmount"], 0);
    EXPECT_FALSE(r["winConfig"]["canPlayFeature"].get<bool>());

    // Ad revenue funds more winnings today (0.1 max per report at 1000 per unit = 100).
    r = client
            ->Wallet(WalletBody("player-1", "changeLimit",
                                {{"eventData", {{"name", "RV_Watched"}, {"adRevenue", 5.0}}}}))
            .Json();
    // The reported 5.0 counts as 0.1. With 40 of 40 already won, the 100 it funds is all that can
    // still be won.
    EXPECT_EQ(r["winConfig"]["winnableAmount"], 100);
    now += 60000;
    EXPECT_EQ(add(10)["currentAmount"], 50.0);
    // Reports beyond the day's ceiling of 0.3 fund nothing more: 40 + 300 - 50 already won.
    for (int i = 0; i < 5; ++i) {
        // Of these five reports of 0.1, two bring the day's total from 0.1 to the ceiling of 0.3
        // and the other three add nothing.
        r = client
                ->Wallet(WalletBody("player-1", "changeLimit",
                                    {{"eventData", {{"name", "Banner_Shown"}, {"adRevenue", 0.1}}}}))
                .Json();
    }
    EXPECT_EQ(r["winConfig"]["winnableAmount"], 290);

    // A new UTC day starts a new cap.
    now += 24 * 3600 * 1000;
    // Credentials are no longer accepted after an hour, so the jump of a day outlives them and the
    // client needs new ones before its next signed call.
    ASSERT_TRUE(client->Refresh()) << "yesterday's credentials have expired";
    EXPECT_EQ(client->Wallet(WalletBody("player-1", "get")).Json()["winConfig"]["winnableAmount"], 40);
    EXPECT_EQ(Players().Balance("player-1"), 50);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

TEST_F(ServerContract, WithdrawChecksAccountMinimumAndAmount) {
    auto client = NewClient();
    // Three wins of 10 reach the withdrawal minimum of 30. The clock moves after each one so that
    // the next add is not held back by the cooldown.
    for (int i = 0; i < 3; ++i) {
        client->Wallet(WalletBody("player-1", "add", {{"amountToAdd", 10}}));
        now += 60000;
    }
    ASSERT_EQ(Players().Balance("player-1"), 30);
    auto withdraw = [&](double amount, const std::string& account) {
        return client->Wallet(
            WalletBody("player-1", "withdraw", {{"amount", amount}, {"gamertag", account}}));
    };
    struct Case {
        const char* what;
        double amount;
        const char* account;
    };
    // The first three rows keep an amount that is later paid out, and the last two keep an account
    // that is later accepted, so each row isolates one cause.
    Case refused[] = {
        {"not a gamertag", 30, "bad tag!"},
        {"one letter", 30, "x"},
        {"an upper-case Lightning address", 30, "Me@wallet.example.com"},
        {"less than one", 0.5, "chess_fan"},
        {"more than the balance", 31, "chess_fan"},
    };
    for (const Case& c : refused) {
        Reply reply = withdraw(c.amount, c.account);
        EXPECT_EQ(reply.status, 400) << c.what;
        EXPECT_FALSE(reply.Json().value("message", "").empty()) << c.what;
    }
    EXPECT_EQ(Players().CountRows("payouts"), 0);
    EXPECT_EQ(Players().Balance("player-1"), 30);

    Reply paid = withdraw(30, "chess_fan");
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(paid.Json()["gamertag"], "chess_fan");
    EXPECT_EQ(paid.Json()["withdrawalAmount"], 30);
    EXPECT_EQ(paid.Json()["currentAmount"], 0.0);
    EXPECT_EQ(Players().CountRows("payouts"), 1);
    EXPECT_EQ(withdraw(30, "chess_fan").status, 400) << "nothing left, below the minimum";
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

// One win is worth 50 and the minimum is 50, so a single add is enough to withdraw.
class ServerLightningContract : public ServerFixture {
    std::string Overrides() const override {
        return R"({"amountPerWin": 50, "withdrawMin": 50, "zebedeeSupported": false})";
    }
};

TEST_F(ServerLightningContract, WithdrawToLightningAddressWhenZebedeeIsOff) {
    auto client = NewClient();
    client->Wallet(WalletBody("p", "add", {{"amountToAdd", 50}}));
    // The gamertag is tried first, while the balance still covers 50, so its refusal is down to
    // the kind of account. The Lightning address then travels in the same gamertag field.
    Reply tag = client->Wallet(WalletBody("p", "withdraw", {{"amount", 50}, {"gamertag", "chess_fan"}}));
    EXPECT_EQ(tag.status, 400);
    Reply paid =
        client->Wallet(WalletBody("p", "withdraw", {{"amount", 50}, {"gamertag", "fan@wallet.example.com"}}));
    EXPECT_EQ(paid.status, 200) << paid.body;
    EXPECT_FALSE(paid.Json()["zebedeeSupported"].get<bool>());
}

TEST_F(ServerContract, JackpotOncePerCooldownAndSeenByOthers) {
    auto winner = NewClient();
    Reply won = winner->Wallet(WalletBody("winner", "claimJackpot"));
    ASSERT_EQ(won.status, 200) << won.body;
    EXPECT_EQ(won.Json()["currentAmount"], 3.0);
    EXPECT_EQ(won.Json()["nextWinTime_jackpotWheel"], now.load() + 3600000);
    // The clock has not moved since the first claim, so the second falls inside the hour's
    // cooldown. Unlike an early add, it is refused with 400.
    EXPECT_EQ(winner->Wallet(WalletBody("winner", "claimJackpot")).status, 400);

    auto other = NewClient();
    json feed = other->Wallet(WalletBody("other", "get")).Json()["jackpotNotifications"];
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(feed[0]["amount"], 3);
    EXPECT_EQ(feed[0]["jackpotName"], "Gold");
    EXPECT_NE(feed[0]["body"].get<std::string>().find("{0}"), std::string::npos);
    EXPECT_TRUE(winner->Wallet(WalletBody("winner", "get")).Json()["jackpotNotifications"].empty())
        << "a player does not see their own win";
}

// A single option makes the drawn prize certain: Gold, 3. Two of the four demo names cannot be
// shown, the empty one and the one whose \n the JSON parser turns into a line break, which leaves
// two names for three places in the feed.
class ServerDemoJackpots : public ServerFixture {
    std::string Overrides() const override {
        return R"({"jackpot": {"cooldownMs": 3600000, "notificationCount": 3,
                   "options": [{"name": "Gold", "amount": 3, "weighting": 1}],
                   "demoPlayers": ["Ada", "Magnus", "", "bad\nname"]}})";
    }
};

TEST_F(ServerDemoJackpots, DemoPlayersFillALonePlayersFeedWithoutPayingAnyone) {
    auto lone = NewClient();
    json feed = lone->Wallet(WalletBody("lone", "get")).Json()["jackpotNotifications"];
    ASSERT_EQ(feed.size(), 3u);
    for (const json& entry : feed) {
        const std::string name = entry["playerName"];
        EXPECT_TRUE(name == "Ada" || name == "Magnus") << name << ": only the printable names";
        EXPECT_EQ(entry["jackpotName"], "Gold");
        EXPECT_EQ(entry["amount"], 3);
        EXPECT_FALSE(entry["Seen"].get<bool>());
        EXPECT_NE(entry["body"].get<std::string>().find("{0}"), std::string::npos);
    }
    EXPECT_EQ(Players().CountRows("ledger"), 0) << "a demo win credits nobody";

    // A real win of another player comes first; the demo wins fill what is left.
    auto winner = NewClient();
    ASSERT_EQ(winner->Wallet(WalletBody("winner", "claimJackpot")).status, 200);
    feed = lone->Wallet(WalletBody("lone", "get")).Json()["jackpotNotifications"];
    ASSERT_EQ(feed.size(), 3u);
    EXPECT_EQ(feed[0]["playerName"].get<std::string>().rfind("Player ", 0), 0u) << feed[0];
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

TEST_F(ServerContract, ReferralCodesOncePerPlayerAndPaidToTheOwner) {
    auto owner = NewClient();
    auto friendClient = NewClient();
    json ownerGet = Payload("owner", {{"requestType", "referral"}, {"referralRequestType", "get"}});
    Reply first = owner->Invoke("Framework-Wallet", ownerGet);
    ASSERT_EQ(first.status, 200) << first.body;
    std::string code = first.Json()["code"];
    EXPECT_FALSE(code.empty());
    EXPECT_EQ(first.Json()["referralReward"], 0);
    EXPECT_EQ(owner->Invoke("Framework-Wallet", ownerGet).Json()["code"], code) << "the code is stable";

    auto use = [&](TestClient& client, const std::string& uid, const std::string& withCode) {
        return client.Invoke(
            "Framework-Wallet",
            Payload(uid, {{"requestType", "referral"}, {"referralRequestType", "use"}, {"code", withCode}}));
    };
    // A player may not use their own code. This comes back as a function error with an
    // errorMessage, where malformed input gets status 400 with a message.
    Reply own = use(*owner, "owner", code);
    EXPECT_TRUE(own.functionError);
    EXPECT_FALSE(own.Json().value("errorMessage", "").empty());
    // The failed try with an unknown code does not use up the friend's one chance, as the valid
    // code is accepted next.
    EXPECT_TRUE(use(*friendClient, "friend", "NOSUCH").functionError);

    Reply used = use(*friendClient, "friend", code);
    ASSERT_FALSE(used.functionError) << used.body;
    EXPECT_EQ(used.Json()["referralReward"], 7);
    EXPECT_EQ(used.Json()["currentAmount"], 7.0);
    EXPECT_EQ(used.Json()["context"], "Sats");
    EXPECT_TRUE(use(*friendClient, "friend", code).functionError) << "only once per player";

    // The owner learns of the reward on their next get, which reports 5 for one new referral and a
    // balance that includes it. The get after that has nothing new to report.
    Reply paid = owner->Invoke("Framework-Wallet", ownerGet);
    EXPECT_EQ(paid.Json()["referralReward"], 5);
    EXPECT_EQ(paid.Json()["newReferralCount"], 1);
    EXPECT_EQ(paid.Json()["currentAmount"], 5.0);
    EXPECT_EQ(owner->Invoke("Framework-Wallet", ownerGet).Json()["referralReward"], 0) << "paid once";
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

TEST_F(ServerContract, MessagesSeenClickedAndInstantRewards) {
    auto client = NewClient();
    auto messages = [&](json extra = json::object()) {
        return client->Invoke("Framework-Messages-2", Payload("p", extra));
    };
    Reply list = messages();
    ASSERT_EQ(list.status, 200) << list.body;
    json all = list.Json()["messages"];
    ASSERT_GE(all.size(), 2u);
    std::string base = "http://127.0.0.1:" + std::to_string(server->Port());
    std::string rewardGuid;
    for (const json& m : all) {
        EXPECT_TRUE(m["guid"].is_string());
        EXPECT_TRUE(m["info"]["clickAction"]["type"].is_string());
        std::string url = m["info"]["imageURL"];
        if (!url.empty()) {
            EXPECT_EQ(url.rfind(base, 0), 0u) << url;
        }
        // Keeps the guid of a message with a Reward action; the rest of the test needs one, so the
        // assertion after the loop stops it if none was offered.
        if (m["info"]["clickAction"]["type"] == "Reward") rewardGuid = m["guid"];
    }
    ASSERT_FALSE(rewardGuid.empty());

    Reply one = messages({{"op", "get"}, {"guid", rewardGuid}});
    ASSERT_EQ(one.Json()["messages"].size(), 1u);
    EXPECT_EQ(one.Json()["messages"][0]["guid"], rewardGuid);
    // An unknown guid is a function error, while an unknown op is treated as bad input and gets
    // 400.
    EXPECT_TRUE(messages({{"op", "get"}, {"guid", "nope"}}).functionError);
    EXPECT_EQ(messages({{"op", "markSeen"}, {"guid", rewardGuid}}).status, 200);
    // Seeing and clicking the message do not use up its reward; the claim below still succeeds.
    EXPECT_EQ(messages({{"op", "clicked"}, {"guid", rewardGuid}}).status, 200);
    EXPECT_EQ(messages({{"op", "explode"}, {"guid", rewardGuid}}).status, 400);

    Reply claim = client->Invoke("Framework-ClaimInstantReward", Payload("p", {{"messageGuid", rewardGuid}}));
    ASSERT_FALSE(claim.functionError) << claim.body;
    EXPECT_GT(claim.Json()["currentAmount"].get<double>(), 0);
    EXPECT_TRUE(claim.Json().contains("winConfig")) << "the reply is a full wallet state";
    Reply again = client->Invoke("Framework-ClaimInstantReward", Payload("p", {{"messageGuid", rewardGuid}}));
    EXPECT_TRUE(again.functionError);
    // The balance is read after the second claim and compared with the amount from the first, so
    // the refused claim added nothing. The reply holds a JSON number and the store whole units,
    // hence the cast.
    EXPECT_EQ(Players().Balance("p"), static_cast<int64_t>(claim.Json()["currentAmount"].get<double>()));

    // A seen one-time message is not offered again.
    json remaining = messages().Json()["messages"];
    for (const json& m : remaining) EXPECT_NE(m["guid"], rewardGuid);
}
