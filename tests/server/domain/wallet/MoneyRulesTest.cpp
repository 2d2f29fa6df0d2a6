// Ways to make money without playing, each refused: many UIDs behind one identity, floods of
// new identities, referral codes redeemed by oneself or in a circle, levels and wins claimed
// without a game.
#include <gtest/gtest.h>

#include "chess/rules/Board.h"
#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/MoveGenerator.h"
#include "server/domain/wallet/WinProof.h"
#include "server/support/ServerFixture.h"

using namespace ServerTest;

namespace {

// Sends wallet, identity and referral requests to a test server and checks both the reply and what
// is stored: balances, row counts and the ledger audit. ServerMoneyRules runs with win proofs
// optional and small limits; ServerProvenWins requires a proof for a win. Winning moves for the
// pack's levels are not hard-coded: the tests ask the server for a level's FEN and let MatesInOne
// search it. The last test needs no server and hands fixed positions straight to CheckWinProof and
// WinProofDigest.
std::string LongAlgebraic(Chess::Move move) {
    std::string text = Chess::BoardRepresentation::SquareNameFromIndex(move.StartSquare()) +
                       Chess::BoardRepresentation::SquareNameFromIndex(move.TargetSquare());
    // Promotions to different pieces share the same two squares, so without the suffix a proof
    // could not say which one was played. Other moves keep the plain four characters, such as
    // a1a8.
    switch (move.PromotionPieceType()) {
        case Chess::Piece::Queen:
            return text + "q";
        case Chess::Piece::Rook:
            return text + "r";
        case Chess::Piece::Bishop:
            return text + "b";
        case Chess::Piece::Knight:
            return text + "n";
        default:
            return text;
    }
}

// White's mating moves from `fen` (the pack's first levels are mates in one), and one move that
// does not mate.
struct OneMove {
    std::vector<std::string> mates;
    std::string other;
};
OneMove MatesInOne(const std::string& fen) {
    OneMove found;
    Chess::Board board;
    board.LoadPosition(fen);
    Chess::MoveGenerator generator;
    Chess::MoveList moves = generator.GenerateMoves(board);
    for (Chess::Move move : moves) {
        board.MakeMove(move);
        Chess::MoveGenerator replies;
        // Mate needs both halves: no legal reply and a king in check. No reply without check is
        // stalemate and counts as a non-mating move. InCheck takes no board, so it has to come
        // after GenerateMoves on the same generator.
        bool mate = replies.GenerateMoves(board).empty() && replies.InCheck();
        // Undone before the next round, because the moves in the list belong to the starting
        // position.
        board.UnmakeMove(move);
        if (mate) {
            found.mates.push_back(LongAlgebraic(move));
        } else {
            // Overwritten each time, so it ends as the last move that does not mate, and stays
            // empty if every move mates.
            found.other = LongAlgebraic(move);
        }
    }
    return found;
}

class ServerMoneyRules : public ServerFixture {
protected:
    std::string Overrides() const override {
        // With no cooldown a test can credit wins back to back. Two wins of 10 stay under the cap
        // of 40, so the cap cannot be what refuses the extra UIDs. The bound of five identities a
        // minute is what the sixth GetId below runs into.
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 40, "withdrawMin": 30,
                   "identitiesPerAddressPerMinute": 5,
                   "referral": {"rewardForUser": 7, "rewardForOwner": 5, "context": "Sats"}})";
    }
};

class ServerProvenWins : public ServerFixture {
protected:
    std::string Overrides() const override {
        // The cap of 1000 is far above what these tests win, so a refusal comes from the proof and
        // not from the cap.
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 1000, "requireWinProof": true})";
    }
    std::string Fen(int level) {
        json levels =
            client->Invoke("Chess-Core", Payload("p1", {{"requestType", "levels"}})).Json()["levels"];
        // Levels are numbered from 1 and the array from 0: level 1 is levels[0].
        return levels[level - 1]["Fen"];
    }
    // The base class goes first, since the client needs its server. After a skip or a fatal
    // failure the client stays null, which is harmless because gtest then leaves out the test
    // body.
    void SetUp() override {
        ServerFixture::SetUp();
        // Skipped (no PostgreSQL cluster) or failed: there is no server to be a client of.
        if (IsSkipped() || HasFatalFailure()) return;
        client = NewClient();
    }
    std::unique_ptr<TestClient> client;
};

}  // namespace

TEST_F(ServerMoneyRules, AnIdentityPlaysOneUidAndItsCapsHoldAcrossUids) {
    auto client = NewClient();
    ASSERT_EQ(client->Wallet(AddBody("first")).status, 200);
    int64_t refused = 0;
    for (int i = 0; i < 20; ++i) {
        std::string uid = "extra-" + std::to_string(i);
        Reply reply = client->Wallet(AddBody(uid));
        // Counts a refusal only when status and text both fit, so a 403 given for some other
        // reason would leave the count below 20.
        if (reply.status == 403 && reply.Json().value("message", "").find("one UID") != std::string::npos)
            ++refused;
    }
    EXPECT_EQ(refused, 20) << "every further UID of the identity is refused with a clear error";
    // The rule must hold outside the wallet too: the same UID is turned away by functions that
    // have nothing to do with adding wins.
    for (const char* function : {"Framework-GetDBIDForUser", "Framework-Messages-2"}) {
        EXPECT_EQ(client->Invoke(function, Payload("extra-0")).status, 403) << function;
    }
    EXPECT_EQ(client->Wallet(AddBody("first")).status, 200) << "the first UID still plays";
    // 20 is the win before the loop plus the one after it, 10 each. One player row and a ledger
    // total of 20 show that the refused UIDs left nothing behind.
    EXPECT_EQ(Players().Balance("first"), 20);
    EXPECT_EQ(Players().CountRows("players"), 1);
    EXPECT_EQ(Players().RunAudit().ledgerTotal, 20);
}

TEST_F(ServerMoneyRules, OneAddressCreatesABoundedNumberOfIdentitiesAMinute) {
    // Created without logging in, so the five GetId calls in the loop are the first to count
    // against the address.
    auto client = NewClient(false);
    auto getId = [&] {
        return client->Cognito("GetId",
                               json{{"IdentityPoolId", "eu-west-2:11111111-2222-3333-4444-555555555555"}});
    };
    for (int i = 0; i < 5; ++i) ASSERT_EQ(getId().status, 200) << i;
    Reply throttled = getId();
    // The refusal follows the Cognito error form: status 400 with the reason in __type.
    EXPECT_EQ(throttled.status, 400);
    EXPECT_EQ(throttled.Json().value("__type", ""), "TooManyRequestsException");
    EXPECT_EQ(Players().CountRows("identities"), 5);
    // Moves the fixture's clock on by 60000 ms, one minute, instead of waiting.
    now += 60000;
    EXPECT_EQ(getId().status, 200) << "the next minute allows more";
}

TEST_F(ServerMoneyRules, ReferralsPayNeitherOneselfNorACircle) {
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<std::string> codes;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(NewClient());
        Reply got = clients[i]->Invoke(
            "Framework-Wallet",
            Payload("r" + std::to_string(i), {{"requestType", "referral"}, {"referralRequestType", "get"}}));
        ASSERT_EQ(got.status, 200) << got.body;
        codes.push_back(got.Json()["code"]);
    }
    // Player `who` redeems the code of player `whose`, who thereby becomes its referrer. Clients,
    // codes and the UIDs r0 to r2 share one index.
    auto use = [&](int who, int whose) {
        return clients[who]->Invoke(
            "Framework-Wallet",
            Payload("r" + std::to_string(who),
                    {{"requestType", "referral"}, {"referralRequestType", "use"}, {"code", codes[whose]}}));
    };
    // A second UID of the code's own identity cannot redeem it.
    Reply ownSecondUid = clients[0]->Invoke(
        "Framework-Wallet",
        Payload("r0-again",
                {{"requestType", "referral"}, {"referralRequestType", "use"}, {"code", codes[0]}}));
    // This is the refusal for a second UID, with status 403. The attempts below come from each
    // identity's own UID, so there the referral rules decide and answer with a function error.
    EXPECT_EQ(ownSecondUid.status, 403);

    EXPECT_FALSE(use(0, 1).functionError) << "r0 was referred by r1";
    Reply back = use(1, 0);
    EXPECT_TRUE(back.functionError) << "r1 cannot be referred by the player it referred";
    EXPECT_FALSE(use(1, 2).functionError) << "r1 was referred by r2";
    // r0 was referred by r1 and r1 by r2. Following that chain from r0 arrives at r2, so a check
    // of the direct referrer alone would miss this circle.
    Reply circle = use(2, 0);
    EXPECT_TRUE(circle.functionError) << "r0 -> r1 -> r2 -> r0 is a circle";
    EXPECT_NE(circle.Json().value("errorMessage", "").find("circle"), std::string::npos) << circle.body;
    // One row for each accepted use, r0 with r1's code and r1 with r2's; the refused attempts
    // leave none.
    EXPECT_EQ(Players().CountRows("referral_uses"), 2);
    EXPECT_EQ(Players().Balance("r2"), 0);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

TEST_F(ServerMoneyRules, AProofThatIsSentIsCheckedEvenWhileProofsAreOptional) {
    auto client = NewClient();
    json levels = client->Invoke("Chess-Core", Payload("p1", {{"requestType", "levels"}})).Json()["levels"];
    OneMove level1 = MatesInOne(levels[0]["Fen"]);
    ASSERT_FALSE(level1.mates.empty());
    // A legal move that does not mate is sent as a proof. Dropping the optional proof and
    // crediting the win anyway would give 200 and a balance of 10.
    Reply bad = client->Wallet(AddBody("p1", {{"winProof", {{"level", 1}, {"moves", {level1.other}}}}}));
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(Players().Balance("p1"), 0);
    EXPECT_EQ(client->Wallet(AddBody("p1")).status, 200) << "no proof: credited as before";
    EXPECT_EQ(client->Wallet(AddBody("p1", {{"winProof", {{"level", 1}, {"moves", {level1.mates[0]}}}}})).status,
              200);
    // 10 for the win without a proof and 10 for the proven one; the bad proof added nothing.
    EXPECT_EQ(Players().Balance("p1"), 20);
}

TEST_F(ServerProvenWins, OnlyALegalMateFromTheLevelIsCreditedAndOnlyOnce) {
    OneMove level1 = MatesInOne(Fen(1));
    OneMove level2 = MatesInOne(Fen(2));
    ASSERT_FALSE(level1.mates.empty());
    ASSERT_FALSE(level2.mates.empty());
    struct Case {
        const char* what;
        // Plain JSON rather than a WinProof, so that a case can also send the wrong type or
        // nothing at all.
        json proof;
        const char* mentions;
    };
    // `mentions` ties each case to its own reason, so a case cannot pass because of a different
    // fault. The proof for level 2 is a real mate, for example, which leaves the lock as the
    // reason to refuse it.
    Case refused[] = {
        {"no proof", nullptr, "winProof"},
        {"not an object", "e2e4", "winProof"},
        {"no such level", {{"level", 100000}, {"moves", {level1.mates[0]}}}, "level"},
        {"a locked level", {{"level", 2}, {"moves", {level2.mates[0]}}}, "unlocked"},
        {"no moves", {{"level", 1}, {"moves", json::array()}}, "winProof"},
        {"not mate", {{"level", 1}, {"moves", {level1.other}}}, "winProof"},
        {"an illegal move", {{"level", 1}, {"moves", {"a1a1"}}}, "not legal"},
        {"not a move", {{"level", 1}, {"moves", {"mate!"}}}, "notation"},
    };
    for (const Case& c : refused) {
        json body = AddBody("p1");
        // The null case leaves the key out of the body instead of sending winProof as null.
        if (!c.proof.is_null()) body["winProof"] = c.proof;
        Reply reply = client->Wallet(body);
        EXPECT_EQ(reply.status, 400) << c.what;
        EXPECT_NE(reply.Json().value("message", "").find(c.mentions), std::string::npos)
            << c.what << ": " << reply.body;
    }
    EXPECT_EQ(Players().Balance("p1"), 0);

    // Comes after the refusals on purpose: the failed attempts must not have used up the player's
    // chance to win level 1.
    json proof{{"level", 1}, {"moves", {level1.mates[0]}}};
    Reply won = client->Wallet(AddBody("p1", {{"winProof", proof}}));
    ASSERT_EQ(won.status, 200) << won.body;
    EXPECT_EQ(won.Json()["currentAmount"], 10.0);
    // The same player sends the same proof again. The balance below stays at 10 instead of rising
    // to 20.
    Reply replayed = client->Wallet(AddBody("p1", {{"winProof", proof}}));
    EXPECT_EQ(replayed.status, 400) << "the same game is credited once";
    EXPECT_NE(replayed.Json().value("message", "").find("already"), std::string::npos);
    EXPECT_EQ(Players().Balance("p1"), 10);
    EXPECT_EQ(Players().RunAudit().mismatched, 0);
}

TEST_F(ServerProvenWins, LevelReachedRisesOnlyWithProvenWins) {
    // Reports `lastLevel` as a client would and returns the level the server holds for the player.
    auto levels = [&](int lastLevel) {
        return client
            ->Invoke("Chess-Core", Payload("p1", {{"requestType", "levels"}, {"lastLevel", lastLevel}}))
            .Json()["levelReached"];
    };
    EXPECT_EQ(levels(310), 1) << "a reported level opens nothing";
    OneMove level1 = MatesInOne(Fen(1));
    ASSERT_EQ(client->Wallet(AddBody("p1", {{"winProof", {{"level", 1}, {"moves", {level1.mates[0]}}}}})).status,
              200);
    EXPECT_EQ(levels(310), 2);
    OneMove level2 = MatesInOne(Fen(2));
    ASSERT_FALSE(level2.mates.empty());
    // Level 2 is accepted here because level 1 was won first; the test above shows it refused as
    // locked.
    ASSERT_EQ(client->Wallet(AddBody("p1", {{"winProof", {{"level", 2}, {"moves", {level2.mates[0]}}}}})).status,
              200);
    // Reporting 1 does not lower the level either: two proven wins give 3 whatever the client
    // says.
    EXPECT_EQ(levels(1), 3);
}

TEST(ServerWinProof, ReplaysTheGameWithTheRules) {
    // White: Ra1, Kg6; black: Kh8. Ra8 mates at once; Ra2 Kg8 Ra8 mates in two.
    const std::string rook = "7k/8/6K1/8/8/8/8/R7 w - - 0 1";
    // White: Qg1, Kf7; black: Kh8. Qg7 mates; Qg6 leaves black no move and no check.
    const std::string queen = "7k/5K2/8/8/8/8/8/6Q1 w - - 0 1";
    // White: Ng3, Kg6; black: Kh8, Rh1. Nxh1 leaves a knight alone against a king.
    const std::string knight = "7k/8/6K1/8/8/6N1/8/7r w - - 0 1";
    // Ra2 Kg8 Ra1 Kh8, three times, then Ra8: the third time round the game was a draw.
    std::vector<std::string> repeated;
    // Each round of four half-moves returns to the starting position, which therefore stands for
    // the third time after two rounds. The whole list has 13 half-moves, seven of them white's,
    // well inside the limit of 20, so the limit cannot be the reason for the refusal.
    for (int round = 0; round < 3; ++round) repeated.insert(repeated.end(), {"a1a2", "h8g8", "a2a1", "g8h8"});
    repeated.push_back("a1a8");
    struct Case {
        // Refers to the strings declared above, which outlive the table.
        const std::string& fen;
        std::vector<std::string> moves;
        // Counts white's moves only: a1a2 h8g8 a2a8 has three half-moves but needs a limit of 2,
        // and fails with 1.
        int limit;
        const char* error;  // a part of the reason, or "" when it is a win
    };
    // A winning game ends on a white move. An empty list and a1a2 h8g8 both leave white to move
    // and so share one reason. A move added after the mate is refused as not legal.
    Case cases[] = {
        {rook, {"a1a8"}, 1, ""},
        {rook, {"a1a2", "h8g8", "a2a8"}, 2, ""},
        {rook, {"a1a2", "h8g8", "a2a8"}, 1, "more white moves"},
        {rook, {"a1a7"}, 1, "does not end with black checkmated"},
        {rook, {"a1a2", "h8g8"}, 2, "black to move"},
        {rook, {"a1a8", "h8g8"}, 1, "not legal"},
        {rook, {"h8g8"}, 1, "not legal"},
        {rook, {"a1a9"}, 1, "notation"},
        {rook, {}, 1, "black to move"},
        {rook, repeated, 20, "threefold repetition"},
        {queen, {"g1g7"}, 1, ""},
        {queen, {"g1g6"}, 1, "stalemate"},
        {knight, {"g3h1"}, 1, "too little material"},
    };
    for (const Case& c : cases) {
        std::string error = Torvan::Server::CheckWinProof(c.fen, c.limit, c.moves);
        // A win is compared exactly, because searching for an empty text succeeds in any error
        // message.
        if (std::string(c.error).empty()) {
            EXPECT_EQ(error, "") << testing::PrintToString(c.moves);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos)
                << testing::PrintToString(c.moves) << ": " << error;
        }
    }
    Torvan::Server::WinProof a{1, {"a1a8"}}, b{2, {"a1a8"}};
    // Both level and user enter the digest, so equal moves on another level, or by another player,
    // are not taken for a replay.
    EXPECT_NE(Torvan::Server::WinProofDigest("u", a), Torvan::Server::WinProofDigest("u", b));
    EXPECT_NE(Torvan::Server::WinProofDigest("u", a), Torvan::Server::WinProofDigest("v", a));
}
