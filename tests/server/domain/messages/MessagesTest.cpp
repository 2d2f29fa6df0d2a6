// Operator messages: the reader that refuses a malformed message by its field (for the
// sub-command, the store and the messages file alike), messages for one player or for all,
// their seen, clicked and claim-once records, and the sub-command itself against the store
// the server runs on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/support/ChildProcess.h"
#include "server/domain/Settings.h"
#include "server/domain/messages/Messages.h"
#include "server/support/ServerFixture.h"

namespace ServerTest {
namespace {

namespace fs = std::filesystem;
using Torvan::Server::Outcome;

// An instant reward for the way home, with its picture in the shipped static folder.
json RewardMessage(const std::string& guid, int amount = 25) {
    // A message that passes the reader as it stands; the tests change one thing in it at a time.
    // The extra pair of braces around a reward or a location makes an array holding one object,
    // which is why the errors name index 0. The server puts its own address in place of {base}.
    return json{{"guid", guid},
                {"priority", 0},
                {"info",
                 {{"clickAction",
                   {{"type", "Reward"}, {"URL", ""}, {"rewards", {{{"prop", "Sats"}, {"amount", amount}}}}}},
                  {"imageURL", "{base}/static/welcome-bonus.png"}}},
                {"locations", {{{"from", "GameplayScreen"}, {"to", "LobbyScreen"}}}},
                {"conditions", json::array()},
                {"filters", json::array()}};
}

fs::path ScratchDir(const std::string& name) {
    static int counter = 0;
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the directories of one process. A directory left behind by an earlier process with the same
    // id is emptied first. Removing it afterwards is up to the caller.
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" /
                   (name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

#ifndef CHESSPUZZLE_TEST_POSTGRES
// The reader is the same whatever the store; it runs once, in the SQLite build.
TEST(MessageReader, RefusesAMalformedMessageNamingTheField) {
    // These stand in for the static folder, as file name and content. The second has a picture's
    // name but holds a page, so the name alone must not be enough; the third begins as a JPEG does
    // but is over 9 MiB.
    std::map<std::string, std::string> pictures{
        {"welcome-bonus.png", std::string("\x89PNG\r\n\x1a\n", 8) + "..."},
        {"page.png", "<html>404</html>"},
        {"huge.jpg", "\xff\xd8\xff" + std::string(9u << 20, 'x')}};
    Torvan::Server::MessageLimits limits;
    // The bound holds for one reward and for the sum of a message's rewards: 1001 is refused
    // alone, and so are 600 and 600 together.
    limits.maxRewardAmount = 1000;
    limits.staticFiles = &pictures;
    // The unchanged message has to pass first. Otherwise the cases below could be refused for a
    // fault they all share and would prove nothing about their own change.
    ASSERT_EQ(Torvan::Server::CheckMessage(RewardMessage("fine"), limits), "");

    struct Case {
        const char* what;
        // Works on a fresh copy of the valid message, so the one change it makes is the one fault
        // to be found.
        std::function<void(json&)> change;
        const char* field;  // the error begins with it
    };
    const Case cases[] = {
        {"not an object", [](json& m) { m = json::array(); }, "the message must be a JSON object"},
        {"no id", [](json& m) { m.erase("guid"); }, "guid:"},
        {"an id with a slash", [](json& m) { m["guid"] = "a/b"; }, "guid:"},
        {"a numeric id", [](json& m) { m["guid"] = 7; }, "guid:"},
        {"a fractional priority", [](json& m) { m["priority"] = 1.5; }, "priority:"},
        {"a text priority", [](json& m) { m["priority"] = "high"; }, "priority:"},
        {"no info", [](json& m) { m.erase("info"); }, "info:"},
        {"no action", [](json& m) { m["info"].erase("clickAction"); }, "info.clickAction:"},
        {"an unknown action type", [](json& m) { m["info"]["clickAction"]["type"] = "Coupon"; },
         "info.clickAction.type:"},
        {"a switched-off action type", [](json& m) { m["info"]["clickAction"]["type"] = "IAP"; },
         "info.clickAction.type:"},
        {"a link that is no web address",
         [](json& m) {
             // The type has to change as well: the valid message is a reward with an empty URL and
             // passes, so the address matters here because the action is a link.
             m["info"]["clickAction"]["type"] = "externalLink";
             m["info"]["clickAction"]["URL"] = "javascript:alert(1)";
         },
         "info.clickAction.URL:"},
        {"a reward without rewards", [](json& m) { m["info"]["clickAction"]["rewards"] = json::array(); },
         "info.clickAction.rewards:"},
        {"a reward above the bound", [](json& m) { m["info"]["clickAction"]["rewards"][0]["amount"] = 1001; },
         "info.clickAction.rewards[0].amount:"},
        {"a negative reward", [](json& m) { m["info"]["clickAction"]["rewards"][0]["amount"] = -5; },
         "info.clickAction.rewards[0].amount:"},
        {"a fractional reward", [](json& m) { m["info"]["clickAction"]["rewards"][0]["amount"] = 2.5; },
         "info.clickAction.rewards[0].amount:"},
        {"rewards summing above the bound",
         [](json& m) {
             // Either amount fits the bound of 1000, but together they make 1200. The error
             // therefore names the whole list and no index.
             m["info"]["clickAction"]["rewards"] = {{{"prop", "Sats"}, {"amount", 600}},
                                                    {{"prop", "Sats"}, {"amount", 600}}};
         },
         "info.clickAction.rewards:"},
        {"no picture", [](json& m) { m["info"]["imageURL"] = ""; }, "info.imageURL:"},
        {"a picture not in the static folder",
         [](json& m) { m["info"]["imageURL"] = "{base}/static/nope.png"; }, "info.imageURL:"},
        {"a static picture that is no picture",
         [](json& m) { m["info"]["imageURL"] = "{base}/static/page.png"; }, "info.imageURL:"},
        {"a static picture larger than the game takes",
         [](json& m) { m["info"]["imageURL"] = "{base}/static/huge.jpg"; }, "info.imageURL:"},
        {"a static picture that leaves the folder",
         [](json& m) { m["info"]["imageURL"] = "{base}/static/../settings.json"; }, "info.imageURL:"},
        {"a picture address that is no web address",
         [](json& m) { m["info"]["imageURL"] = "file:///etc/passwd"; }, "info.imageURL:"},
        {"locations that are an object",
         [](json& m) {
             // One pair in braces makes the object {"from": "any"}, where a list of such objects
             // is needed.
             m["locations"] = json{{"from", "any"}};
         },
         "locations:"},
        {"a location without to", [](json& m) { m["locations"][0].erase("to"); }, "locations[0].to:"},
        {"a numeric location", [](json& m) { m["locations"][0]["from"] = 3; }, "locations[0].from:"},
        {"init as a to-location", [](json& m) { m["locations"][0]["to"] = "init"; }, "locations[0].to:"},
        {"a condition with a text threshold",
         [](json& m) {
             m["conditions"] = {{{"prop", "levelsWon"}, {"value", "ten"}}};
         },
         "conditions[0].value:"},
        {"a condition whose met flag is a number",
         [](json& m) {
             // The threshold is a valid number here, so that the flag is the field at fault; 1 is
             // not taken for true.
             m["conditions"] = {{{"prop", "levelsWon"}, {"value", 3}, {"ConditionMet", 1}}};
         },
         "conditions[0].ConditionMet:"},
        {"a filter with !=",
         [](json& m) {
             m["filters"] = {{{"prop", "levelsWon"}, {"op", "!="}, {"value", 1}}};
         },
         "filters[0].op:"},
        {"a filter without an operand",
         [](json& m) {
             // A missing operand is reported under the same field as an unsupported one, so the
             // operator has no default.
             m["filters"] = {{{"prop", "levelsWon"}, {"value", 1}}};
         },
         "filters[0].op:"},
        {"a recurring rule that never rises",
         [](json& m) {
             // With a step of 0 the threshold would stay at 5 however often the message came back.
             m["recurringConditions"] = {
                 {"maxTimesToShow", 3},
                 {"conditions", {{{"prop", "levelsWon"}, {"startsOn", 5}, {"repeatsEvery", 0}}}}};
         },
         "recurringConditions.conditions[0].repeatsEvery:"},
        {"a recurring message shown zero times",
         [](json& m) {
             // The object also has no conditions, yet the error expected is the one about the
             // count.
             m["recurringConditions"] = {{"maxTimesToShow", 0}};
         },
         "recurringConditions.maxTimesToShow:"},
        {"thresholds the game works out", [](json& m) { m["currentRecurringConditions"] = json::array(); },
         "currentRecurringConditions:"},
        {"a misspelt key", [](json& m) { m["locaitons"] = json::array(); }, "locaitons: unknown field"},
        {"a key in the wrong case", [](json& m) { m["Priority"] = 2; },
         "Priority: unknown field (the key is"},
        {"control characters", [](json& m) { m["info"]["clickAction"]["rewards"][0]["prop"] = "Sa\nts"; },
         "info.clickAction.rewards[0].prop:"},
    };
    for (const Case& c : cases) {
        json message = RewardMessage("bad");
        c.change(message);
        std::string error = Torvan::Server::CheckMessage(message, limits);
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a test for a prefix. An error that mentions the field further on does not pass.
        EXPECT_EQ(error.rfind(c.field, 0), 0u) << c.what << ": " << error;
    }
}

// A messages file the reader refuses stops the start, naming the file, the message and the field.
TEST(MessageReader, AMalformedMessagesFileStopsTheStartWithItsFault) {
    // The test rewrites messages.json, so it works on a copy of the shipped data and leaves the
    // assets as they are.
    fs::path data = ScratchDir("messages-file");
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", data / "server", fs::copy_options::recursive);
    fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "levels.json", data / "levels.json");
    const fs::path file = data / "server" / "messages.json";
    struct Case {
        std::string text;
        std::string mentions;
    };
    // The first message of the pair is good and this one is not, so the error has to count to
    // index 1 and give this message's id.
    json second = RewardMessage("second");
    second["info"]["imageURL"] = "{base}/static/missing.png";
    // In order: text that ends too early, a bad picture in the second message, an id used twice,
    // and an object in place of the list. For the repeated id it is the later message that is
    // blamed.
    const Case cases[] = {
        {"{\"messages\": [", "not valid JSON"},
        {json{{"messages", {RewardMessage("first"), second}}}.dump(),
         "messages[1] (\"second\"): info.imageURL:"},
        {json{{"messages", {RewardMessage("twice"), RewardMessage("twice")}}}.dump(),
         "messages[1] (\"twice\"): guid:"},
        {json{{"messages", json::object()}}.dump(), "messages: must be an array"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the server below reads it. Truncating drops the previous case's text.
        std::ofstream(file, std::ios::trunc) << c.text;
        Torvan::Server::ServerOptions options;
        options.dataDir = data.string();
        // A new server for every case, so that no failed start can influence the next one.
        Torvan::Server::ReferenceServer server(options);
        std::string error = server.Start().Error();
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.mentions << " in " << error;
        EXPECT_FALSE(server.Running());
    }
    // Without the file the server starts with no messages of its own.
    fs::remove(file);
    Torvan::Server::ServerOptions options;
    options.dataDir = data.string();
    Torvan::Server::ReferenceServer server(options);
    EXPECT_EQ(server.Start().Error(), "");
    fs::remove_all(data);
}
#endif

class OperatorMessages : public ServerFixture {
protected:
    // A store a second process can open: a SQLite file (or the test's PostgreSQL database).
    std::string Store() const override {
#ifdef CHESSPUZZLE_TEST_POSTGRES
        return ServerFixture::Store();
#else
        // Command() starts another process on this store, which a database in this process's
        // memory would not allow.
        return "sqlite:" + (_dir / "store.sqlite").string();
#endif
    }
    void TearDown() override {
        // The fixture goes first, because the store it uses lies in the directory removed next.
        ServerFixture::TearDown();
        fs::remove_all(_dir);
    }

    json Messages(TestClient& client, const std::string& uid) {
        Reply reply = client.Invoke("Framework-Messages-2", Payload(uid));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.Json()["messages"];
    }
    static bool Holds(const json& list, const std::string& guid) {
        for (const json& m : list) {
            // The list is const, and reading a missing key of a const object is undefined, so
            // every entry must carry a guid.
            if (m["guid"] == guid) return true;
        }
        return false;
    }
    json Records(const std::string& guid) {
        // Asks the server's own object and not a client, so a test sees the records of all players
        // for the message.
        Outcome records = Players().Messages().Records(guid);
        EXPECT_TRUE(records.ok()) << records.error;
        return records.body;
    }

    // Runs the server executable's messages sub-command on this test's store.
    struct Run {
        int status;
        std::string out, err;
    };
    Run Command(std::vector<std::string> args) {
        // The store is added here, after the caller's arguments, so that no test can run the
        // sub-command on a store other than its own.
        args.push_back("--store");
        args.push_back(Store());
        TestSupport::ChildProcess child(CHESSPUZZLE_SERVER_EXE, args);
        int status = child.Wait(std::chrono::seconds(60));
        return {status, child.Out(), child.Err()};
    }
    fs::path WriteFile(const std::string& name, const std::string& text) {
        fs::path file = _dir / name;
        // The stream is closed before the path is returned, so the child process finds the whole
        // text. Writing a name again replaces the file.
        std::ofstream(file) << text;
        return file;
    }

    // Made when the test object is constructed, which googletest does anew for each test and
    // before SetUp, so the directory exists by the time a store is opened in it.
    fs::path _dir = ScratchDir("operator-messages");
};

TEST_F(OperatorMessages, AMessageForOnePlayerReachesThatPlayerOnlyAndOneForAllReachesEveryone) {
    auto alice = NewClient(), bob = NewClient();
    // The lists are dropped; what counts is the request, which ties each UID to its client before
    // messages are added for it.
    Messages(*alice, "alice");
    Messages(*bob, "bob");
    // The second argument is the UID the message is for; an empty one, as in the next line, means
    // all players.
    ASSERT_TRUE(Players().Messages().Add(RewardMessage("for-alice"), "alice", now).ok());
    ASSERT_TRUE(Players().Messages().Add(RewardMessage("for-all", 5), "", now).ok());

    json aliceList = Messages(*alice, "alice"), bobList = Messages(*bob, "bob");
    EXPECT_TRUE(Holds(aliceList, "for-alice"));
    EXPECT_FALSE(Holds(bobList, "for-alice"));
    EXPECT_TRUE(Holds(aliceList, "for-all"));
    EXPECT_TRUE(Holds(bobList, "for-all"));
    // The file's messages come first, the store's after them in the order they were added.
    ASSERT_GE(aliceList.size(), 2u);
    // Counted from the end, so the check holds however many messages the file has.
    EXPECT_EQ(aliceList[aliceList.size() - 2]["guid"], "for-alice");
    EXPECT_EQ(aliceList.back()["guid"], "for-all");
    EXPECT_EQ(aliceList.back()["info"]["imageURL"],
              "http://127.0.0.1:" + std::to_string(server->Port()) + "/static/welcome-bonus.png");

    // Another player's message is no message to bob: not by id, not to mark, not to claim.
    auto asBob = [&](const char* function, json extra) {
        // Sent with bob's own UID and signature, so what gets refused is the message and not the
        // caller.
        return bob->Invoke(function, Payload("bob", std::move(extra)));
    };
    EXPECT_TRUE(asBob("Framework-Messages-2", {{"op", "get"}, {"guid", "for-alice"}}).functionError);
    EXPECT_TRUE(asBob("Framework-Messages-2", {{"op", "markSeen"}, {"guid", "for-alice"}}).functionError);
    EXPECT_TRUE(asBob("Framework-ClaimInstantReward", {{"messageGuid", "for-alice"}}).functionError);
    // The refusals must also leave no trace: no credit for bob, and no seen or clicked record for
    // the message.
    EXPECT_EQ(Players().Balance("bob"), 0);
    EXPECT_TRUE(Records("for-alice").empty());

    // Removed: off every list, and its reward can no longer be claimed.
    ASSERT_TRUE(Players().Messages().Remove("for-all", now).ok());
    EXPECT_FALSE(Holds(Messages(*bob, "bob"), "for-all"));
    EXPECT_TRUE(asBob("Framework-ClaimInstantReward", {{"messageGuid", "for-all"}}).functionError);
    // Removing it again finds nothing, although the id is still taken, as the next check shows.
    EXPECT_EQ(Players().Messages().Remove("for-all", now).kind, Outcome::Kind::NotFound);
    // Its id stays taken, and a file message's id was never free.
    EXPECT_EQ(Players().Messages().Add(RewardMessage("for-all"), "", now).kind, Outcome::Kind::Refused);
    EXPECT_EQ(Players().Messages().Add(RewardMessage("welcome-bonus"), "", now).kind, Outcome::Kind::Refused);
    // The kinds of error tell the cases apart: an id already in use is Refused, while a message
    // the reader rejects is BadRequest and carries the reader's error, beginning with the field.
    Outcome malformed = Players().Messages().Add(RewardMessage("bad", 100000), "", now);
    EXPECT_EQ(malformed.kind, Outcome::Kind::BadRequest);
    EXPECT_EQ(malformed.error.rfind("info.clickAction.rewards[0].amount", 0), 0u) << malformed.error;
}

TEST_F(OperatorMessages, AStoredRewardIsRecordedSeenAndClickedAndCreditedOnce) {
    auto client = NewClient();
    Messages(*client, "p");
    ASSERT_TRUE(Players().Messages().Add(RewardMessage("bonus", 25), "p", now).ok());
    auto call = [&](const char* function, json extra) {
        return client->Invoke(function, Payload("p", std::move(extra)));
    };
    EXPECT_EQ(call("Framework-Messages-2", {{"op", "markSeen"}, {"guid", "bonus"}}).status, 200);
    EXPECT_EQ(call("Framework-Messages-2", {{"op", "clicked"}, {"guid", "bonus"}}).status, 200);

    // Claims that arrive together: one credit, the others refused.
    std::vector<std::thread> threads;
    // Atomic because four threads count in them at once.
    std::atomic<int> credited{0}, refused{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // Every thread has a client of its own but copies the identity and the credentials, so
            // to the server all four claims come from the same player.
            TestClient same(server->Port(), [this] { return now.load(); });
            same.identityId = client->identityId;
            same.credentials = client->credentials;
            // A function can fail inside a reply with status 200, so a claim counts as credited
            // when the status is 200 and no function error is set.
            Reply reply =
                same.Invoke("Framework-ClaimInstantReward", Payload("p", {{"messageGuid", "bonus"}}));
            (reply.status == 200 && !reply.functionError ? credited : refused)++;
        });
    }
    // The threads use this test's locals by reference, so they must end before the counters are
    // read and before the test returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(credited.load(), 1);
    EXPECT_EQ(refused.load(), 3);
    // One credit of 25; two would make 50.
    EXPECT_EQ(Players().Balance("p"), 25);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);

    json records = Records("bonus");
    // Marking it seen, clicking it and four claims all end up in a single record for the player.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["uid"], "p");
    EXPECT_EQ(records[0]["seen"], 1);
    EXPECT_EQ(records[0]["clicked"], 1);
    EXPECT_EQ(records[0]["rewardClaimed"], true);
    // Claimed: no longer on the player's list.
    EXPECT_FALSE(Holds(Messages(*client, "p"), "bonus"));
}

// A reward is the player's only when the message's rules give it to them, as the game applies
// them: a filter, a condition or locations that keep it from this player keep its reward too.
TEST_F(OperatorMessages, ARewardIsPaidOnlyForAMessageThePlayerWasGiven) {
    auto client = NewClient();
    Messages(*client, "p");
    // A merge patch replaces an array as a whole and leaves keys it does not name alone, so a case
    // states just the rule it is about. The reward is 10 in all of them.
    auto with = [](const std::string& guid, json rules) {
        json message = RewardMessage(guid, 10);
        message.merge_patch(rules);
        return message;
    };
    // A new player has level 1 and no wins: 1 >= 300 fails and 1 <= 1 holds. A condition sent as
    // already met counts without any wins, an empty list of locations gives the message no place
    // to appear, and a filter on a statistic the server does not know keeps the message back.
    struct Case {
        const char* guid;
        json rules;
        bool given;  // to a new player at level 1
    } cases[] = {
        {"level-300", {{"filters", {{{"prop", "LevelReached"}, {"op", ">="}, {"value", 300}}}}}, false},
        {"nowhere", {{"locations", json::array()}}, false},
        {"only-forbidden", {{"locations", {{{"from", "any"}, {"to", "GameplayScreen"}}}}}, false},
        {"unmet", {{"conditions", {{{"prop", "levelsWon"}, {"value", 3}, {"ConditionMet", false}}}}}, false},
        {"met-as-sent", {{"conditions", {{{"prop", "levelsWon"}, {"value", 3}, {"ConditionMet", true}}}}}, true},
        {"level-1", {{"filters", {{{"prop", "levelReached"}, {"op", "<="}, {"value", 1}}}}}, true},
        {"unknown-statistic", {{"filters", {{{"prop", "totalMoneySpent"}, {"op", ">"}, {"value", 0}}}}}, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Players().Messages().Add(with(c.guid, c.rules), "", now).ok()) << c.guid;
    }
    json list = Messages(*client, "p");
    int64_t expected = 0;
    for (const Case& c : cases) {
        // The list, the fetch by id and the claim have to agree for every case; a message missing
        // from the list but payable by its id would be a way around its rules.
        EXPECT_EQ(Holds(list, c.guid), c.given) << c.guid;
        Reply byId = client->Invoke("Framework-Messages-2", Payload("p", {{"op", "get"}, {"guid", c.guid}}));
        EXPECT_EQ(byId.functionError, !c.given) << c.guid << ": fetched by id";
        Reply claim = client->Invoke("Framework-ClaimInstantReward", Payload("p", {{"messageGuid", c.guid}}));
        EXPECT_EQ(claim.functionError, !c.given) << c.guid << ": " << claim.body;
        if (c.given) expected += 10;
    }
    // Two of the seven messages are given, so this is 20.
    EXPECT_EQ(Players().Balance("p"), expected);

    // Three wins meet the condition: the message comes, marked met for the game, and pays.
    for (int i = 0; i < 3; ++i) {
        // The clock moves before each win, the first one included, so all three are paid and
        // counted.
        now += 60000;  // the cooldown between paid wins
        client->Wallet(Payload("p", {{"deviceInfo", "{}"}, {"walletAddress", ""}, {"nftID", ""},
                                     {"requestType", "add"}, {"amountToAdd", 10}}));
    }
    list = Messages(*client, "p");
    // Required before the loop, which would otherwise check nothing when the message is absent.
    ASSERT_TRUE(Holds(list, "unmet"));
    for (const json& m : list) {
        if (m["guid"] == "unmet") {
            EXPECT_EQ(m["conditions"][0]["ConditionMet"], true);
        }
    }
    EXPECT_FALSE(client->Invoke("Framework-ClaimInstantReward", Payload("p", {{"messageGuid", "unmet"}})).functionError);
    // 20 from the first claims, three wins of 10, and the 10 of this reward make 60.
    EXPECT_EQ(Players().Balance("p"), expected + 30 + 10);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

TEST_F(OperatorMessages, TheSubCommandAddsListsAndRemovesAndRefusesAMalformedMessageByItsField) {
    auto client = NewClient();
    Messages(*client, "p");

    json tooRich = RewardMessage("too-rich", 5000);
    // The shape of the message is fine, but 5000 is above the bound the sub-command works with. A
    // refused message ends with status 2.
    Run refused =
        Command({"messages", "add", "--all", "--file", WriteFile("rich.json", tooRich.dump()).string()});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("info.clickAction.rewards[0].amount"), std::string::npos) << refused.err;
    Run broken =
        Command({"messages", "add", "--uid", "p", "--file", WriteFile("broken.json", "{\"guid\":").string()});
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("not valid JSON"), std::string::npos) << broken.err;
    // This message is valid. What is missing is whom it is for, since neither --all nor --uid is
    // given.
    Run neither =
        Command({"messages", "add", "--file", WriteFile("ok.json", RewardMessage("ok").dump()).string()});
    EXPECT_EQ(neither.status, 2);
    // Checked after all three refusals, straight in the store.
    EXPECT_EQ(Players().CountRows("operator_messages"), 0) << "nothing written for a refused message";

    // Without an id the command gives the message one and says it.
    json unnamed = RewardMessage("x");
    unnamed.erase("guid");
    Run added = Command(
        {"messages", "add", "--uid", "p", "--file", WriteFile("unnamed.json", unnamed.dump()).string()});
    ASSERT_EQ(added.status, 0) << added.err;
    std::smatch id;
    // The match results point into the text that was searched, so this string has to stay
    // unchanged for as long as `id` is used, which is to the end of the test.
    std::string out = added.out;
    ASSERT_TRUE(std::regex_search(out, id, std::regex("added message (msg-[0-9a-f]{16}) for the player p")))
        << added.out;
    // The command ran in another process, yet the running server hands out its message without a
    // restart.
    EXPECT_TRUE(Holds(Messages(*client, "p"), id[1].str()));
    // An unknown UID is no error: the message is stored, and the output tells the operator that no
    // such player exists yet.
    Run stranger = Command({"messages", "add", "--uid", "nobody-yet", "--file",
                            WriteFile("ok.json", RewardMessage("later").dump()).string()});
    EXPECT_EQ(stranger.status, 0) << stranger.err;
    EXPECT_NE(stranger.out.find("no player with UID nobody-yet"), std::string::npos) << stranger.out;

    Run listed = Command({"messages", "list", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Parsing without exceptions gives a discarded value for bad text, which is not an array, so
    // the next line fails and shows the output.
    json list = json::parse(listed.out, nullptr, false);
    ASSERT_TRUE(list.is_array()) << listed.out;
    EXPECT_EQ(list.front()["source"], "file");
    // The file's messages lead the list and the two added here end it: this one, then the one for
    // nobody-yet.
    EXPECT_EQ(list[list.size() - 2]["guid"], id[1].str());
    EXPECT_EQ(list[list.size() - 2]["uid"], "p");

    Run removed = Command({"messages", "remove", id[1].str()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(Holds(Messages(*client, "p"), id[1].str()));
    // Status 1 means there was nothing in the store to remove, unlike the 2 for bad input. A
    // message from the file gets the same answer, so the sub-command cannot take it away.
    EXPECT_EQ(Command({"messages", "remove", id[1].str()}).status, 1);
    EXPECT_EQ(Command({"messages", "remove", "welcome-bonus"}).status, 1);
}

}  // namespace
}  // namespace ServerTest
