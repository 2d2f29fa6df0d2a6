// Players' feedback over the wire: a checked message is kept with the device it came from and
// exactly the words sent; what is not a message (empty, too long, not text, device details that
// are not short text) is refused with a reason and never stored; the caller must be signed and
// must not speak for another player's UID.
#include <gtest/gtest.h>

#include "server/support/ServerFixture.h"

using namespace ServerTest;

namespace {

// The three device details start from valid defaults and `fields` then overwrites or adds by key,
// so a case names just what it changes. A null in `fields` is sent as a JSON null; it does not
// take the key out of the body.
json FeedbackBody(const std::string& uid, json fields) {
    json body = Payload(uid, {{"appVersion", "1.0.0"}, {"deviceModel", "Pixel 7"}, {"operatingSystem", "Android 14"}});
    for (auto& [key, value] : fields.items()) body[key] = value;
    return body;
}

class ServerFeedback : public ServerFixture {
protected:
    // The body is a raw string, not a json value, so that a case can send bytes no JSON library
    // would write.
    Reply Send(TestClient& client, const std::string& body) {
        return client.Signed("/live/feedback", {}, body, "execute-api");
    }
    // The stored rows, oldest first: uid, identity, text, version, model, system, time.
    std::vector<std::vector<std::string>> Rows() {
        std::vector<std::vector<std::string>> out;
        Players().Storage().Transact(Torvan::Server::TxKind::Read, [&](Torvan::Server::SqlSession& s) {
            Torvan::Server::SqlRows rows = s.Exec(
                "SELECT uid, identity_id, text, app_version, device_model, operating_system, received_ms "
                "FROM feedback ORDER BY id");
            for (size_t i = 0; i < rows.size(); ++i) {
                std::vector<std::string> row;
                // The first six columns are text. The seventh, the time, is an integer and is
                // turned into text, so that a whole row compares with one list of strings.
                for (size_t c = 0; c < 6; ++c) row.push_back(rows.Text(i, c));
                row.push_back(std::to_string(rows.Int(i, 6)));
                out.push_back(row);
            }
            return true;
        });
        return out;
    }
};

}  // namespace

TEST_F(ServerFeedback, AMessageIsKeptWordForWordWithItsDevice) {
    auto client = NewClient();
    // Quotes and statement text are the player's words, not SQL.
    const std::string words = "Level 9's rook won't move'); DROP TABLE feedback; -- \"ü\"\nSecond line";
    Reply reply = Send(*client, FeedbackBody("fan", {{"text", words}}).dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.Json()["stored"], true);
    // Exactly at the limit, counted in characters: 2000 two-byte letters are 4000 bytes.
    std::string longest;
    // A limit that counted bytes would refuse this text at 4000. The next test sends 2001
    // characters, which fixes the boundary from the other side.
    for (int i = 0; i < 2000; ++i) longest += "\xc3\xa9";
    ASSERT_EQ(Send(*client, FeedbackBody("fan", {{"text", longest}, {"deviceModel", nullptr}}).dump()).status, 200);

    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The clock is not moved in this test, so the time stored is still the fixture's start time.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"fan", client->identityId, words, "1.0.0", "Pixel 7", "Android 14",
                                                 std::to_string(kStartMs)}));
    EXPECT_EQ(rows[1][2], longest);
    EXPECT_EQ(rows[1][4], "");  // a device detail left out is kept empty
    EXPECT_EQ(Players().CountRows("feedback"), 2);
}

TEST_F(ServerFeedback, WhatIsNotAMessageIsRefusedWithAReasonAndNotStored) {
    auto client = NewClient();
    // `body` is what goes over the wire, byte for byte, and `reason` is a part of the message
    // expected back, not the whole of it.
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* reason;
    };
    std::string tooLong(2001, 'a');
    // The NUL case gives its length, 3, because a string built from the bare literal would end at
    // "a". The two cases with broken text are written out by hand: the JSON library throws when
    // asked to dump invalid UTF-8. The last body, over 102400 bytes, is answered with 413 for its
    // size and not with the 400 that an overlong text gets.
    const Case cases[] = {
        {"no text", FeedbackBody("fan", json::object()).dump(), 400, "The message is missing"},
        {"a number", FeedbackBody("fan", {{"text", 42}}).dump(), 400, "The message must be text"},
        {"empty", FeedbackBody("fan", {{"text", ""}}).dump(), 400, "The message is empty"},
        {"blanks", FeedbackBody("fan", {{"text", " \n\t "}}).dump(), 400, "The message is empty"},
        {"2001 characters", FeedbackBody("fan", {{"text", tooLong}}).dump(), 400, "The message is too long"},
        {"a NUL", FeedbackBody("fan", {{"text", std::string("a\0b", 3)}}).dump(), 400, "cannot be stored"},
        {"a control character", FeedbackBody("fan", {{"text", "bell \x07"}}).dump(), 400, "cannot be stored"},
        {"bytes that are not UTF-8", R"({"UID":"fan","text":")" + std::string("\xff\xfe") + R"("})", 400,
         "not valid JSON"},
        {"a lone surrogate", R"({"UID":"fan","text":"\ud800"})", 400, "not valid JSON"},
        {"a long device model", FeedbackBody("fan", {{"text", "hi"}, {"deviceModel", std::string(129, 'm')}}).dump(),
         400, "deviceModel is too long"},
        {"a device OS that is no text", FeedbackBody("fan", {{"text", "hi"}, {"operatingSystem", json::array()}}).dump(),
         400, "operatingSystem must be text"},
        {"a line break in the app version",
         FeedbackBody("fan", {{"text", "hi"}, {"appVersion", "1.0\n2.0"}}).dump(), 400, "cannot be stored"},
        {"no UID", R"({"text":"hi"})", 400, "UID"},
        {"100 KB", FeedbackBody("fan", {{"text", std::string(100 * 1024, 'x')}}).dump(), 413, "64 KiB"},
    };
    for (const Case& c : cases) {
        Reply reply = Send(*client, c.body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.substr(0, 200);
        // Asking a reply that is not an object for a value would throw. An empty message instead
        // fails the check below and names the case.
        std::string message = reply.Json().is_object() ? reply.Json().value("message", "") : "";
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
    // Counted once after the loop, so a row left by any of the cases fails the test.
    EXPECT_EQ(Players().CountRows("feedback"), 0);
}

TEST_F(ServerFeedback, OnlyASignedCallerSpeakingForItsOwnPlayerIsHeard) {
    auto owner = NewClient();
    // The first request for a UID ties it to the identity that sent it. Without this step `other`
    // would be the first to speak for "owned" and would be heard.
    ASSERT_EQ(owner->Wallet(Payload("owned", {{"deviceInfo", "{}"}, {"walletAddress", ""}, {"nftID", ""},
                                             {"requestType", "get"}}))
                  .status,
              200);
    auto other = NewClient();
    std::string body = FeedbackBody("owned", {{"text", "I am someone else"}}).dump();
    EXPECT_EQ(Send(*other, body).status, 403);
    EXPECT_EQ(other->Post("/live/feedback", body).status, 403);  // not signed
    EXPECT_EQ(owner->Get("/live/feedback").status, 405);
    EXPECT_EQ(Players().CountRows("feedback"), 0);
    // The same body that was refused twice is accepted from its owner, which shows that the caller
    // and not the content was the reason.
    EXPECT_EQ(Send(*owner, body).status, 200);
    EXPECT_EQ(Players().CountRows("feedback"), 1);
}
