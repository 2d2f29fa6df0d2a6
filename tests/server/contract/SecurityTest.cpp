// Refusals: bad input of every kind, foreign identities, expired and forged signatures.
// Each refusal must leave the database as it was.
#include <gtest/gtest.h>

#include "server/support/ServerFixture.h"

using namespace ServerTest;

namespace {

// Sends requests that must be refused and checks the status, often the message, and that no rows
// were added. The usual pattern is to take a Snapshot() of row counts, send the bad requests and
// compare a second snapshot, so requests that are expected to succeed belong before the first or
// after the second. Input faults are answered with 400 and a message naming the field, while
// identity and signature faults are answered with 403. The signature tests rely on the fixture's
// clock to reach expiry.
class ServerSecurity : public ServerFixture {
protected:
    // Row counts of every table that a request could write.
    std::vector<int64_t> Snapshot() {
        std::vector<int64_t> counts;
        // The fixed order lets two snapshots be compared position by position; a table that
        // requests newly write to belongs in this list.
        for (const char* table : {"players", "ledger", "ad_revenue", "payouts", "referral_uses",
                                  "jackpot_wins", "message_state", "events"}) {
            counts.push_back(Players().CountRows(table));
        }
        return counts;
    }
};

}  // namespace

TEST_F(ServerSecurity, BadWalletInputIsRefusedNamingTheFieldAndWritesNothing) {
    auto client = NewClient();
    auto before = Snapshot();
    json base = Payload("p1", {{"deviceInfo", "{}"}, {"walletAddress", ""}, {"nftID", ""}});
    // Lays the changed fields over a copy of base and returns text, which lets the table mix valid
    // JSON with bodies that are not JSON at all.
    auto with = [&](json changes) {
        json body = base;
        for (auto& [key, value] : changes.items()) body[key] = value;
        return body.dump();
    };
    json noUid = base;
    noUid.erase("UID");
    struct Case {
        std::string body;
        const char* mentions;
    };
    // An amount sent as the text "10" is refused, not converted. The base body has no requestType,
    // so it serves unchanged as the case for that field.
    Case cases[] = {
        {"{not json", "JSON"},
        {"[1,2]", "object"},
        {noUid.dump(), "UID"},
        {with({{"UID", 5}, {"requestType", "get"}}), "UID"},
        {with({{"UID", std::string(200, 'x')}, {"requestType", "get"}}), "UID"},
        {base.dump(), "requestType"},
        {with({{"requestType", "steal"}}), "requestType"},
        {with({{"requestType", "add"}}), "amountToAdd"},
        {with({{"requestType", "add"}, {"amountToAdd", "10"}}), "amountToAdd"},
        {with({{"requestType", "add"}, {"amountToAdd", -10}}), "amountToAdd"},
        {with({{"requestType", "withdraw"}, {"gamertag", "fan"}}), "amount"},
        {with({{"requestType", "withdraw"}, {"amount", 10}}), "gamertag"},
        {with({{"requestType", "changeLimit"}}), "eventData"},
        {with({{"requestType", "changeLimit"}, {"eventData", {{"name", "RV_Watched"}}}}), "adRevenue"},
        {with({{"requestType", "changeLimit"}, {"eventData", {{"name", "Other"}, {"adRevenue", 1}}}}),
         "name"},
        {with({{"requestType", "changeLimit"}, {"eventData", {{"name", "RV_Watched"}, {"adRevenue", -1}}}}),
         "adRevenue"},
    };
    for (const Case& c : cases) {
        Reply reply = client->Wallet(c.body);
        EXPECT_EQ(reply.status, 400) << c.body;
        EXPECT_NE(reply.Json().value("message", "").find(c.mentions), std::string::npos)
            << c.body << " -> " << reply.body;
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ServerSecurity, BadFunctionInputIsRefusedAndWritesNothing) {
    auto client = NewClient();
    auto before = Snapshot();
    struct Case {
        const char* function;
        std::string body;
        const char* mentions;
    };
    // Bodies made with Payload carry a UID and those from a bare json do not, so the rows that
    // expect "UID" use the latter. In the last row "events" is an array as required, but its
    // entries are numbers, not objects.
    Case cases[] = {
        {"Chess-Core", "{oops", "JSON"},
        {"Chess-Core", Payload("p1").dump(), "requestType"},
        {"Chess-Core", Payload("p1", {{"requestType", "levels"}, {"lastLevel", "two"}}).dump(), "lastLevel"},
        {"Chess-Core", json{{"requestType", "levels"}}.dump(), "UID"},
        {"Framework-GetDBIDForUser", json::object().dump(), "UID"},
        {"Framework-Messages-2", Payload("p1", {{"op", "get"}}).dump(), "guid"},
        {"Framework-ClaimInstantReward", Payload("p1").dump(), "messageGuid"},
        {"Framework-Wallet", Payload("p1", {{"requestType", "referral"}}).dump(), "referralRequestType"},
        {"Framework-Wallet",
         Payload("p1", {{"requestType", "referral"}, {"referralRequestType", "use"}}).dump(), "code"},
        {"Framework-RecordEventBatch", json{{"events", {1, 2}}}.dump(), "events"},
    };
    for (const Case& c : cases) {
        Reply reply = client->Invoke(c.function, c.body);
        EXPECT_EQ(reply.status, 400) << c.function << " " << c.body;
        EXPECT_NE(reply.Json().value("message", "").find(c.mentions), std::string::npos)
            << c.function << " -> " << reply.body;
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ServerSecurity, AUidBelongsToTheFirstIdentityThatActsForIt) {
    auto owner = NewClient();
    auto intruder = NewClient();
    json get = Payload("p1", {{"requestType", "get"}});
    // This first accepted call ties p1 to the owner's identity. It must come before the intruder's
    // calls, or the intruder would be the first to act for p1.
    ASSERT_EQ(owner->Wallet(get).status, 200);
    auto before = Snapshot();

    json add = Payload("p1", {{"requestType", "add"}, {"amountToAdd", 10}});
    // An amount below one is refused with 400 even for the rightful player, so the 403 shows that
    // ownership is checked before the amount.
    json withdraw = Payload("p1", {{"requestType", "withdraw"}, {"amount", 0.5}, {"gamertag", "thief"}});
    EXPECT_EQ(intruder->Wallet(add).status, 403);
    EXPECT_EQ(intruder->Wallet(withdraw).status, 403);
    EXPECT_EQ(intruder
                  ->Invoke("Framework-Wallet",
                           Payload("p1", {{"requestType", "referral"}, {"referralRequestType", "get"}}))
                  .status,
              403);
    EXPECT_EQ(
        intruder->Invoke("Chess-Core", Payload("p1", {{"requestType", "levels"}, {"lastLevel", 12}})).status,
        403);
    EXPECT_EQ(
        intruder->Invoke("Framework-RecordEventBatch", json{{"UID", "p1"}, {"eventDescription", "x"}}).status,
        403);
    EXPECT_EQ(Snapshot(), before);

    // New credentials of the same identity still act for it.
    auto again = NewClient(false);
    // Taking over the identity before Refresh() gets new credentials for the owner's identity. The
    // key id differs, so the add that follows is accepted because of the identity and not the key.
    again->identityId = owner->identityId;
    ASSERT_TRUE(again->Refresh());
    EXPECT_NE(again->credentials.accessKeyId, owner->credentials.accessKeyId);
    EXPECT_EQ(again->Wallet(add).status, 200);
}

TEST_F(ServerSecurity, UnsignedExpiredAndForgedRequestsAreRefused) {
    auto client = NewClient();
    json get = Payload("p1", {{"requestType", "get"}});
    EXPECT_EQ(client->Post("/live/wallet", get.dump()).status, 403) << "unsigned wallet request";
    EXPECT_EQ(client->Post("/2015-03-31/functions/Chess-Core/invocations", get.dump()).status, 403)
        << "unsigned function call";

    // The key id and session token stay real and only the secret is wrong, so the refusal must
    // come from the signature itself.
    Torvan::Aws::Credentials forged = client->credentials;
    forged.secretKey = "not-the-secret";
    EXPECT_EQ(client->Signed("/live/wallet", {}, get.dump(), "execute-api", &forged).status, 403);
    Torvan::Aws::Credentials invented{"ASIAINVENTED0000000", "secret", "token", 0};
    EXPECT_EQ(client->Signed("/live/wallet", {}, get.dump(), "execute-api", &invented).status, 403);
    // Signed for the wrong service.
    EXPECT_EQ(client->Signed("/live/wallet", {}, get.dump(), "lambda").status, 403);

    // The same credentials work until they expire.
    EXPECT_EQ(client->Wallet(get).status, 200);
    // One millisecond past the hour for which the credentials hold. The message must say expired,
    // which sets this refusal apart from one for a wrong signature.
    now += 3600 * 1000 + 1;
    Reply expired = client->Wallet(get);
    EXPECT_EQ(expired.status, 403);
    EXPECT_NE(expired.Json().value("message", "").find("expired"), std::string::npos) << expired.body;
    EXPECT_EQ(client->Invoke("Chess-Core", Payload("p1", {{"requestType", "levels"}})).status, 403);
}

TEST_F(ServerSecurity, StaleSignatureDateIsRefused) {
    auto client = NewClient();
    // Sign with a clock 20 minutes behind the server.
    TestClient late(server->Port(), [this] { return now.load() - 20 * 60 * 1000; });
    // The credentials are valid and current, so the refusal comes from the signing date, 20
    // minutes off.
    late.credentials = client->credentials;
    EXPECT_EQ(late.Wallet(Payload("p1", {{"requestType", "get"}})).status, 403);
    // This would have been p1's first request; the empty table shows that it is refused before the
    // player is recorded.
    EXPECT_EQ(Players().CountRows("players"), 0);
}
