// The NFT bonus on the backend: the registry's refused entries, the proof that a player holds
// the key of the wallet address it names, the "nft" part of each reply, the multiplied credit
// and the partner's share of a withdrawal in the ledger, with the audit exact throughout.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/eth/Eth.h"
#include "server/domain/nft/NftRegistry.h"
#include "server/support/ServerFixture.h"

namespace {

using namespace ServerTest;
namespace Eth = Torvan::Eth;

// Turns a hex literal into the raw key bytes that Eth::PersonalSign takes. The result is unwrapped
// unchecked during static initialisation, before a test runs, so the literals passed in must be
// valid hex.
std::string Key(std::string_view hex) {
    return Eth::FromHex(hex).value();
}

// Two wallets: the first owns a personal and a guild NFT, the second nothing.
const std::string kOwnerKey = Key("4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");
// Kept in lower case because a test compares it verbatim with the walletID in a reply, which comes
// back in lower case even when the address was sent in upper case.
const std::string kOwner = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";
const std::string kOtherKey = Key("0123456789012345678901234567890123456789012345678901234567890123");
// Belongs to kOtherKey. It has no entry in the registry of the Nft fixture; NftOfOne swaps in a
// registry that gives it the pawn.
const std::string kOther = "0x14791697260e4c9a71f18484c9f997b308e59325";

// Pays unless told to refuse.
class SwitchableProvider : public Torvan::Server::PayoutProvider {
public:
    // Takes the flag by shared pointer, so a test can flip it after the provider has been built
    // and the next Pay sees the change. It is atomic, so the flip may come from another thread
    // than the one that pays.
    explicit SwitchableProvider(std::shared_ptr<std::atomic<bool>> refuse) : _refuse(std::move(refuse)) {}
    std::string Name() const override { return "switchable"; }
    Torvan::Server::PayoutResult Pay(const Torvan::Server::PayoutRequest& request) override {
        if (*_refuse) return Torvan::Server::PayoutResult::Refused("provider down");
        return Torvan::Server::PayoutResult::Paid("paid-" + std::to_string(request.payoutId));
    }
    // Keeps no record of payments, so a look-up gives the same answer whatever Pay returned
    // before.
    Torvan::Server::PayoutResult Find(const std::string&) override {
        return Torvan::Server::PayoutResult::NotFound();
    }

private:
    std::shared_ptr<std::atomic<bool>> _refuse;
};

// Supplies the settings and the payout provider through the virtual hooks of ServerFixture, then
// drives the server through client requests. The helpers build on one another: Body makes a
// request, Challenge and Prove send the two halves of a proof, and ProveWith joins them. Derived
// fixtures change the rules by overriding Overrides alone.
class Nft : public ServerFixture {
protected:
    std::function<std::unique_ptr<Torvan::Server::PayoutProvider>()> Payouts() const override {
        // The factory captures a copy of the shared pointer, not the fixture, so the providers it
        // makes read the same flag as the test and keep it alive.
        return [refuse = refusePayouts] { return std::make_unique<SwitchableProvider>(refuse); };
    }
    // Created with the fixture object, so the pointer is already set when SetUp runs and Payouts
    // copies it. False means that payouts succeed.
    std::shared_ptr<std::atomic<bool>> refusePayouts = std::make_shared<std::atomic<bool>>(false);

    std::string Overrides() const override {
        // The numbers make the sums easy to follow: 10 a win against a cap of 60 allows six wins a
        // day, and a cooldown of 0 lets them come back to back. The rook's owner is in mixed case,
        // to be matched regardless of case, and the unknown kind of "broken" makes the registry
        // drop that entry.
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 60, "withdrawMin": 20,
                   "zebedeeSupported": false,
                   "nftRegistry": [
                     {"id": "rook", "owner": "0x2C7536E3605D9C16a7a3D7b1898e529396a65c23", "kind": "personal",
                      "earningsMultiplier": 1.5, "image": "{base}/static/nft-rook.png"},
                     {"id": "king", "owner": "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23", "kind": "guild",
                      "earningsMultiplier": 2, "image": "{base}/static/nft-king.png", "partnerID": "knights",
                      "partnerName": "Knights Guild", "partnerSplit": 0.25},
                     {"id": "broken", "owner": "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23", "kind": "wizard",
                      "earningsMultiplier": 5}
                   ]})";
    }
    void SetUp() override {
        ServerFixture::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function alone, so
        // without this check NewClient would run with a fixture that is not ready.
        if (IsSkipped() || HasFatalFailure()) return;
        player = NewClient();
    }

    static json Body(const std::string& uid, const std::string& type, const std::string& address,
                     const std::string& nftId, json extra = json::object()) {
        json body = Payload(
            uid, {{"deviceInfo", "{}"}, {"walletAddress", address}, {"nftID", nftId}, {"requestType", type}});
        // Applied last, so a field in `extra` replaces one of the same name set above.
        for (auto& [key, value] : extra.items()) body[key] = value;
        return body;
    }

    // The challenge text the server gives this client.
    std::string Challenge(TestClient& client, const std::string& uid) {
        // The request names no address: a challenge is opened for the identity, and the address is
        // first named in the proof.
        Reply reply = client.Wallet(Body(uid, "nftChallenge", "", ""));
        EXPECT_EQ(reply.status, 200) << reply.body;
        // A reply without the field gives empty text instead of an exception, so the fault shows
        // up in the caller's own checks.
        return reply.Json().value("nftChallenge", "");
    }
    // Returns the reply unchecked because refused proofs are tested through it as well; callers
    // that need success assert status 200 themselves.
    Reply Prove(TestClient& client, const std::string& uid, const std::string& address,
                const std::string& signature) {
        return client.Wallet(Body(uid, "nftProve", address, "", {{"nftSignature", signature}}));
    }
    // A whole proof: challenge, signature by `key`, proof for `address`.
    Reply ProveWith(TestClient& client, const std::string& uid, const std::string& key,
                    const std::string& address) {
        // The challenge is fetched as part of the argument, so each call signs a new text. That is
        // needed because a successful proof uses its challenge up.
        return Prove(client, uid, address, Eth::PersonalSign(Challenge(client, uid), key));
    }
    // Reads the state without adding a win, so a test can look at the "nft" part between wins and
    // withdrawals.
    json Get(TestClient& client, const std::string& uid, const std::string& address,
             const std::string& nftId) {
        Reply reply = client.Wallet(Body(uid, "get", address, nftId));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.Json();
    }
    Reply Add(TestClient& client, const std::string& uid, const std::string& address,
              const std::string& nftId) {
        // The amount sent is the base of one win, 10, equal to amountPerWin. The bonus is never
        // sent; the server works it out from the NFT.
        return client.Wallet(Body(uid, "add", address, nftId, {{"amountToAdd", 10}}));
    }
    // Compares the stored balances with the ledger rows. The totals take in partner accounts too:
    // once the guild test has emptied the player's balance, the total is still 10, the guild's
    // share.
    void ExpectAuditExact() {
        auto audit = Players().RunAudit();
        EXPECT_EQ(audit.mismatched, 0);
        EXPECT_EQ(audit.ledgerTotal, audit.balanceTotal);
    }

    // Stays null until SetUp has got past its check; a test that needs a second identity makes its
    // own client beside this one.
    std::unique_ptr<TestClient> player;
};

// Puts a valid entry before each bad one, which shows both that the bad one is dropped with a
// single warning and that it does not take its neighbour with it.
TEST(NftRegistry, RefusesEntriesThatMakeNoSenseAndKeepsTheRest) {
    const std::string owner = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23";
    // Starts from a valid personal entry and changes just the named fields. merge_patch follows
    // JSON Merge Patch, where null removes a key: the case with a null kind therefore tests an
    // entry with no kind at all, while "wizard" replaces the value.
    auto entry = [&](json changes) {
        json base{{"id", "t"},       {"owner", owner},   {"kind", "personal"}, {"earningsMultiplier", 1.5},
                  {"partnerID", ""}, {"partnerSplit", 0}};
        base.merge_patch(changes);
        return base;
    };
    // `reason` is a fragment that must appear in the warning. Cases about a guild's split also set
    // a usable partnerID, so that the split is the one thing wrong: 0 and 1 are both refused,
    // which leaves the values between them.
    const struct {
        json entry;
        const char* reason;
    } refused[] = {
        {entry({{"kind", "wizard"}}), "unknown kind \"wizard\""},
        {entry({{"kind", nullptr}}), "unknown kind"},
        {entry({{"earningsMultiplier", 0.5}}), "below 1"},
        {entry({{"earningsMultiplier", -3}}), "below 1"},
        {entry({{"earningsMultiplier", 1e300}}), "above 100"},
        {entry({{"earningsMultiplier", "2"}}), "no earningsMultiplier"},
        {entry({{"owner", "0x1234"}}), "not an address"},
        {entry({{"id", ""}}), "no id"},
        {entry({{"partnerID", "g"}}), "personal but names a partner"},
        {entry({{"kind", "guild"}, {"partnerID", "g"}, {"partnerSplit", 0}}), "guild NFT whose partnerSplit"},
        {entry({{"kind", "guild"}, {"partnerID", "g"}, {"partnerSplit", 1}}), "guild NFT whose partnerSplit"},
        {entry({{"kind", "guild"}, {"partnerID", "../logo"}, {"partnerSplit", 0.5}}), "without a partnerID"},
        {entry({{"kind", "partner"}, {"partnerID", "p"}, {"partnerSplit", 0.3}}),
         "partner NFT with a partnerSplit"},
        {json("not an object"), "not an object"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> warnings;
        // The good entry comes first, so the bad one is reported as "entry 2": warnings count from
        // 1.
        json list = json::array({entry({{"id", "good"}}), c.entry});
        Torvan::Server::NftRegistry registry = Torvan::Server::ParseNftRegistry(list, warnings);
        // Fatal, because the next line reads entries[0], which must exist.
        ASSERT_EQ(registry.entries.size(), 1u) << c.entry.dump();
        EXPECT_EQ(registry.entries[0].id, "good");
        ASSERT_EQ(warnings.size(), 1u) << c.entry.dump();
        EXPECT_NE(warnings[0].find("entry 2"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.reason), std::string::npos) << warnings[0];
    }

    // The kept entries, their addresses in one form; a repeated id is left out.
    std::vector<std::string> warnings;
    json list =
        json::array({entry({{"id", "a"}, {"owner", "0x2C7536E3605D9C16A7A3D7B1898E529396A65C23"}}),
                     entry({{"id", "b"}, {"kind", "guild"}, {"partnerID", "g-1"}, {"partnerSplit", 0.2}}),
                     entry({{"id", "a"}})});
    // The same list wrapped in an object under "nfts": the parser takes this form as well as the
    // bare array used above.
    auto registry = Torvan::Server::ParseNftRegistry(json{{"nfts", list}}, warnings);
    ASSERT_EQ(registry.entries.size(), 2u);
    // Looked up in lower case, this finds "b" and also "a", whose owner was written in upper case,
    // so addresses must be brought to one form on loading. The second "a" does not count.
    EXPECT_EQ(registry.OwnedBy(owner).size(), 2u);
    EXPECT_EQ(registry.Find("b")->kind, Torvan::Server::NftKind::Guild);
    ASSERT_EQ(warnings.size(), 1u);
    // The first entry with an id wins. The warning names the repeat by its position, 3, and its
    // id.
    EXPECT_NE(warnings[0].find("entry 3 \"a\""), std::string::npos) << warnings[0];

    warnings.clear();
    // A value under "nfts" that is not a list gives an empty registry and one warning, not an
    // exception.
    EXPECT_TRUE(Torvan::Server::ParseNftRegistry(json{{"nfts", 3}}, warnings).entries.empty());
    EXPECT_EQ(warnings.size(), 1u);
}

// The demo registry, a settings file to opt into.
std::string DemoRegistry() {
    // A file that cannot be opened yields empty text here, not an error. The callers notice it
    // later, by the parse or by their check that the registry has entries.
    std::ifstream in(std::string(CHESSPUZZLE_ASSETS_DIR) + "/server/demo-nfts.json");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Follows each picture from the registry file to the running server, so an entry added to the demo
// file without its image, or a partner without a logo, fails here.
TEST_F(Nft, TheDemoRegistryLoadsWholeAndItsPicturesAreServed) {
    auto loaded = Torvan::Server::LoadDataPack("", DemoRegistry());
    // Must hold before the result is dereferenced below.
    ASSERT_EQ(loaded.Error(), "");
    Torvan::Server::DataPack data = std::move(*loaded);
    // A bad entry is dropped with a warning and the rest still load, so an empty warning list is
    // what shows that the file was taken whole.
    EXPECT_EQ(data.warnings, std::vector<std::string>{});
    ASSERT_FALSE(data.nfts.entries.empty());
    for (const auto& entry : data.nfts.entries) {
        // Keeps what follows the last slash: "{base}/static/nft-rook.png" gives "nft-rook.png".
        // Without a slash, rfind returns npos, adding 1 wraps to 0, and the whole string is kept.
        const std::string file = entry.image.substr(entry.image.rfind('/') + 1);
        Reply picture = player->Get("/static/" + file);
        EXPECT_EQ(picture.status, 200) << entry.id << " " << entry.image;
        // A PNG file starts with the byte 0x89 followed by the letters PNG, so the comparison
        // skips byte 0. It catches an error page served with status 200.
        EXPECT_EQ(picture.body.substr(1, 3), "PNG") << entry.id;
        // The game shows a partner's logo from the same folder, named by its partnerID.
        if (entry.partnerId.empty()) continue;
        Reply logo = player->Get("/static/" + entry.partnerId + ".png");
        EXPECT_EQ(logo.status, 200) << entry.id << " " << entry.partnerId;
        EXPECT_EQ(logo.body.substr(1, 3), "PNG") << entry.partnerId;
    }
}

// The shipped server knows no NFT: the demo tokens belong to keys that are published.
class NftShipped : public Nft {
protected:
    std::string Overrides() const override {
        // The same amounts as the Nft fixture but no nftRegistry, so a difference in the credit
        // can come only from the missing tokens.
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 60, "withdrawMin": 20,
                   "zebedeeSupported": false})";
    }
};

// Checks the default twice: in the loaded data pack, and through a running server where a proven
// address still earns no bonus.
TEST_F(NftShipped, TheTestKeysOwnNothingOnTheShippedServer) {
    auto loaded = Torvan::Server::LoadDataPack("", "");
    ASSERT_EQ(loaded.Error(), "");
    Torvan::Server::DataPack data = std::move(*loaded);
    EXPECT_TRUE(data.nfts.entries.empty());
    // The published key proves its address, but the demo king is no token here.
    ASSERT_EQ(ProveWith(*player, "p", kOwnerKey, kOwner).status, 200);
    // Naming an unknown token does not fail the win. The request succeeds and credits the plain
    // 10.
    Reply won = Add(*player, "p", kOwner, "king-0001");
    ASSERT_EQ(won.status, 200) << won.body;
    EXPECT_EQ(won.Json()["currentAmount"], 10.0) << "the base only";
    EXPECT_EQ(won.Json()["nft"]["validNFTConnected"], false);
    EXPECT_TRUE(won.Json()["nft"]["validNFTs"].empty());
}

// Needs no server: with nftImageBase set, the picture address is already complete when the data
// pack is loaded, so it does not depend on the port of a running server.
TEST(NftRegistry, AFixedImageBaseKeepsPictureAddressesStable) {
    json settings = json::parse(DemoRegistry());
    settings["nftImageBase"] = "https://cdn.example";
    auto loaded = Torvan::Server::LoadDataPack("", settings.dump());
    ASSERT_EQ(loaded.Error(), "");
    Torvan::Server::DataPack data = std::move(*loaded);
    ASSERT_FALSE(data.nfts.entries.empty());
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with this
    // prefix".
    EXPECT_EQ(data.nfts.entries[0].image.rfind("https://cdn.example/static/", 0), 0u)
        << data.nfts.entries[0].image;
}

TEST_F(Nft, ARightSignatureProvesTheAddressAndListsItsNfts) {
    // Before: no address gives no nft; a claimed address is not proven and lists nothing.
    EXPECT_TRUE(Get(*player, "p", "", "")["nft"].is_null());
    // The address is right and does own the rook, yet without a proof the reply must give away
    // neither the bonus nor the list of tokens.
    json unproven = Get(*player, "p", kOwner, "rook")["nft"];
    EXPECT_FALSE(unproven["addressProven"]);
    EXPECT_FALSE(unproven["validNFTConnected"]);
    EXPECT_TRUE(unproven["validNFTs"].empty());

    const std::string text = Challenge(*player, "p");
    EXPECT_NE(text.find("Chess Puzzle"), std::string::npos);
    // The newline is part of the check: it shows that the name ends after "p" and is not the start
    // of a longer one.
    EXPECT_NE(text.find("Player: p\n"), std::string::npos);
    EXPECT_NE(text.find("Nonce: "), std::string::npos);
    EXPECT_NE(Challenge(*player, "p"), text) << "each challenge has its own nonce";

    // The address may come in any case; the signature's v may be 27/28 or 0/1.
    std::string raw = Eth::FromHex(Eth::PersonalSign(Challenge(*player, "p"), kOwnerKey)).value();
    // The signature is 65 bytes, 32 for r, 32 for s and one for v, so v sits at index 64.
    // Subtracting 27 turns 27 or 28 into 0 or 1, the other form the server has to accept.
    raw[64] = static_cast<char>(raw[64] - 27);
    Reply proven = Prove(*player, "p", "0x2C7536E3605D9C16A7A3D7B1898E529396A65C23", "0x" + Eth::ToHex(raw));
    ASSERT_EQ(proven.status, 200) << proven.body;
    json nft = proven.Json()["nft"];
    EXPECT_TRUE(nft["addressProven"]);
    // Sent in upper case, returned in lower case: the server answers with its own form of the
    // address, not an echo.
    EXPECT_EQ(nft["walletID"], kOwner);
    // Three entries name this owner, and "broken" was dropped on loading. The assertion is fatal
    // because the lines below index the list.
    ASSERT_EQ(nft["validNFTs"].size(), 2u) << "the refused registry entry is not offered";
    EXPECT_EQ(nft["validNFTs"][0]["id"], "rook");
    EXPECT_EQ(nft["validNFTs"][0]["multiplier"], 1.5);
    // "{base}" in the registry is replaced with the address of the running server, whose port is
    // known only at run time.
    EXPECT_EQ(nft["validNFTs"][0]["image"],
              "http://127.0.0.1:" + std::to_string(server->Port()) + "/static/nft-rook.png");
    EXPECT_FALSE(nft["validNFTConnected"]) << "no NFT chosen yet";

    // Choosing one of them verifies it; one the address does not own does not.
    json guild = Get(*player, "p", kOwner, "king")["nft"];
    EXPECT_TRUE(guild["validNFTConnected"]);
    EXPECT_EQ(guild["partnerID"], "knights");
    EXPECT_EQ(guild["partnerName"], "Knights Guild");
    EXPECT_EQ(guild["earningsMultiplier"], 2.0);
    // The split is given in fractions that add up to 1: the guild's 0.25 leaves 1 - 0.25 = 0.75
    // for the player.
    EXPECT_EQ(guild["cashoutBreakdown"]["withdrawAmounts"]["split"]["partner"], 0.25);
    EXPECT_EQ(guild["cashoutBreakdown"]["withdrawAmounts"]["split"]["user"], 0.75);
    // An entry dropped on loading and an id that never existed look the same to a player: the
    // request succeeds, but no NFT is connected.
    EXPECT_FALSE(Get(*player, "p", kOwner, "broken")["nft"]["validNFTConnected"]);
    EXPECT_FALSE(Get(*player, "p", kOwner, "nope")["nft"]["validNFTConnected"]);
    // Reading with different NFTs adds no rows; the one row comes from the one successful proof.
    EXPECT_EQ(Players().CountRows("nft_addresses"), 1);
}

// The cases run in table order and share state, so their order matters. Identity "q" must have no
// challenge open in the second case and opens one in the third; the expiry case moves the clock
// and therefore comes last.
TEST_F(Nft, ProofsThatFailGiveAClearErrorAndNoBonus) {
    auto other = NewClient();
    // Shows that "q" is an active identity, so its refusals below are about the challenge and not
    // about the player.
    ASSERT_EQ(Get(*other, "q", "", "")["active"], true);
    // A text issued to "p" that "q" will present, signed with the right key for kOwner. The
    // signature is genuine; what is wrong is whose challenge it answers.
    const std::string mine = Challenge(*player, "p");
    const struct {
        const char* what;
        std::function<Reply()> attempt;
        const char* error;
    } cases[] = {
        {"a signature by another key",
         [&] { return Prove(*player, "p", kOwner, Eth::PersonalSign(Challenge(*player, "p"), kOtherKey)); },
         "not made by the key of walletAddress"},
        {"another identity's challenge, no challenge of its own",
         [&] { return Prove(*other, "q", kOwner, Eth::PersonalSign(mine, kOwnerKey)); },
         "No NFT challenge is open"},
        {"another identity's challenge beside its own",
         [&] {
             // With a challenge of its own open, "q" is checked against that text. A signature
             // over the text of "p" then does not lead back to kOwner, hence a different error
             // from the case before.
             Challenge(*other, "q");
             return Prove(*other, "q", kOwner, Eth::PersonalSign(mine, kOwnerKey));
         },
         "not made by the key"},
        {"garbage hex",
         [&] {
             // Opens a challenge first, so the refusal comes from the malformed signature and not
             // from a missing challenge.
             Challenge(*player, "p");
             return Prove(*player, "p", kOwner, "0xnot-hex");
         },
         "not hex"},
        {"a truncated signature",
         [&] {
             std::string signature = Eth::PersonalSign(Challenge(*player, "p"), kOwnerKey);
             // 100 characters hold at most 50 bytes. The count is even, so the text still decodes
             // as hex and it is the length check that refuses it.
             return Prove(*player, "p", kOwner, signature.substr(0, 100));
         },
         "65 bytes"},
        {"an address that is no address",
         [&] { return Prove(*player, "p", "0x1234", Eth::PersonalSign(Challenge(*player, "p"), kOwnerKey)); },
         "walletAddress is not an address"},
        {"an expired challenge",
         [&] {
             std::string text = Challenge(*player, "p");
             // Moves the fixture's clock on by 600,001 ms, one past ten minutes. It is not set
             // back, so the challenge signed after the loop is requested at the later time.
             now += 10 * 60 * 1000 + 1;
             return Prove(*player, "p", kOwner, Eth::PersonalSign(text, kOwnerKey));
         },
         "expired"},
    };
    for (const auto& c : cases) {
        Reply reply = c.attempt();
        // Not fatal, so a failing case does not hide the ones after it.
        EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body;
        EXPECT_NE(reply.Json().value("message", "").find(c.error), std::string::npos)
            << c.what << ": " << reply.body;
    }
    // A reused challenge: the first proof binds, the same signature again is refused.
    const std::string signature = Eth::PersonalSign(Challenge(*player, "p"), kOwnerKey);
    // Success closes the challenge. The signature itself stays mathematically valid, so the repeat
    // below can be refused only because nothing is open any more.
    ASSERT_EQ(Prove(*player, "p", kOwner, signature).status, 200);
    Reply again = Prove(*player, "p", kOwner, signature);
    EXPECT_EQ(again.status, 400);
    EXPECT_NE(again.body.find("No NFT challenge is open"), std::string::npos) << again.body;
    // Missing fields are named.
    EXPECT_EQ(player->Wallet(Body("p", "nftProve", kOwner, "")).status, 400);
    EXPECT_EQ(player->Wallet(Body("p", "nftProve", "", "", {{"nftSignature", signature}})).status, 400);

    // The other identity proved nothing: its claim of the owner's address earns no bonus.
    Reply forged = Add(*other, "q", kOwner, "rook");
    // Claiming an unproven address is not an error: the win is credited at its base of 10, and
    // just the bonus is withheld.
    ASSERT_EQ(forged.status, 200) << forged.body;
    EXPECT_EQ(forged.Json()["currentAmount"], 10.0);
    EXPECT_FALSE(forged.Json()["nft"]["validNFTConnected"]);
    EXPECT_EQ(Players().Balance("q"), 10);
    ExpectAuditExact();
}

// An address belongs to one identity at a time, and the latest valid proof decides which.
// Otherwise one wallet could earn the bonus for several players at once.
TEST_F(Nft, AProofByAnotherIdentityMovesTheAddress) {
    ASSERT_EQ(ProveWith(*player, "p", kOwnerKey, kOwner).status, 200);
    EXPECT_TRUE(Get(*player, "p", kOwner, "rook")["nft"]["validNFTConnected"]);
    auto other = NewClient();
    ASSERT_EQ(ProveWith(*other, "q", kOwnerKey, kOwner).status, 200);
    EXPECT_TRUE(Get(*other, "q", kOwner, "rook")["nft"]["validNFTConnected"]);
    // Asked again after "q" has proven the address: "p" loses the proof itself, not merely the
    // chosen NFT, without having made any request in between.
    json left = Get(*player, "p", kOwner, "rook")["nft"];
    EXPECT_FALSE(left["addressProven"]);
    EXPECT_FALSE(left["validNFTConnected"]);
    EXPECT_EQ(Add(*player, "p", kOwner, "rook").Json()["currentAmount"], 10.0);
    // A proven address without NFTs is proven and lists none.
    ASSERT_EQ(ProveWith(*player, "p", kOtherKey, kOther).status, 200);
    json empty = Get(*player, "p", kOther, "")["nft"];
    EXPECT_TRUE(empty["addressProven"]);
    EXPECT_TRUE(empty["validNFTs"].empty());
}

// Follows one balance through seven wins: 15, 25, 40, 55, 70, 85 and 85 again. Base and bonus are
// kept apart because the cap counts the base while the balance holds both.
TEST_F(Nft, AVerifiedNftMultipliesWinsAsItsOwnLedgerRowUnderTheBaseCap) {
    ASSERT_EQ(ProveWith(*player, "p", kOwnerKey, kOwner).status, 200);
    Reply first = Add(*player, "p", kOwner, "rook");
    ASSERT_EQ(first.status, 200) << first.body;
    json reply = first.Json();
    EXPECT_EQ(reply["currentAmount"], 15.0) << "base 10 and bonus 5";
    EXPECT_EQ(reply["nft"]["currentTotalAmount"], 15.0);
    EXPECT_EQ(reply["nft"]["currentBonusAmount"], 5.0);
    // The next win is announced with the multiplier included: 10 * 1.5 = 15.
    EXPECT_EQ(reply["nft"]["nextWin"], 15.0);
    json breakdown = reply["nft"]["cashoutBreakdown"];
    EXPECT_EQ(breakdown["nftConnectedEarnings"]["base"], 10);
    EXPECT_EQ(breakdown["nftConnectedEarnings"]["bonus"], 5.0);
    EXPECT_EQ(breakdown["nftDisconnectedAmount"], 0);
    EXPECT_EQ(breakdown["withdrawAmounts"]["partner"], 0) << "a personal NFT has no partner";

    // A win without the NFT chosen is the base only.
    EXPECT_EQ(Add(*player, "p", kOwner, "").Json()["currentAmount"], 25.0);
    // The day's cap (60) counts the base: four more base units of 10 fit, the bonus on top.
    EXPECT_EQ(Add(*player, "p", kOwner, "rook").Json()["currentAmount"], 40.0);
    EXPECT_EQ(Add(*player, "p", kOwner, "rook").Json()["currentAmount"], 55.0);
    EXPECT_EQ(Add(*player, "p", kOwner, "rook").Json()["currentAmount"], 70.0);
    // The sixth win brings the base to exactly 60 and is still paid in full. Its reply is kept
    // because the checks below read the totals from it.
    json capped = Add(*player, "p", kOwner, "rook").Json();
    EXPECT_EQ(capped["currentAmount"], 85.0);
    EXPECT_EQ(capped["winConfig"]["winnableAmount"], 0);
    EXPECT_EQ(Add(*player, "p", kOwner, "rook").Json()["currentAmount"], 85.0) << "over the cap: nothing";
    // Five of the six wins had the rook chosen, at 5 each; the sixth part of the base, 10, was
    // earned without it and is counted as disconnected.
    EXPECT_EQ(capped["nft"]["currentBonusAmount"], 25.0);
    EXPECT_EQ(capped["nft"]["cashoutBreakdown"]["nftDisconnectedAmount"], 10);
    EXPECT_EQ(capped["nft"]["cashoutBreakdown"]["totalBaseAmount"], 60);

    EXPECT_EQ(Players().Balance("p"), 85);
    // The seventh win leaves no row behind, neither for a base of 0 nor for a bonus.
    EXPECT_EQ(Players().CountRows("ledger"), 11) << "six wins, five bonus rows";
    ExpectAuditExact();
}

// Earnings are kept in pots by the NFT that earned them, and a withdrawal draws on the pots in
// proportion. The guild's quarter applies to the part from its own pot, so the player's 10 earned
// without an NFT stay whole.
TEST_F(Nft, AWithdrawalGivesTheGuildItsShareOfWhatItsNftEarned) {
    ASSERT_EQ(ProveWith(*player, "p", kOwnerKey, kOwner).status, 200);
    Add(*player, "p", kOwner, "");      // 10 earned without an NFT
    Add(*player, "p", kOwner, "king");  // 10 + 10 with the guild's NFT
    Add(*player, "p", kOwner, "king");  // 10 + 10
    // Taken before any withdrawal; its breakdown is what the failed payout must restore.
    json before = Get(*player, "p", kOwner, "king")["nft"];
    EXPECT_EQ(before["currentTotalAmount"], 50.0);
    EXPECT_EQ(before["cashoutBreakdown"]["nftDisconnectedAmount"], 10);
    EXPECT_EQ(before["cashoutBreakdown"]["nftConnectedEarnings"]["total"], 40.0);
    EXPECT_EQ(before["cashoutBreakdown"]["withdrawAmounts"]["partner"], 10) << "a quarter of 40";
    // The whole balance of 50 less the guild's 10.
    EXPECT_EQ(before["cashoutBreakdown"]["withdrawAmounts"]["user"], 40);
    EXPECT_EQ(before["currentWithdrawAmount"], 40);

    // A payout that fails gives everything back: balance, pots, and the guild's share.
    *refusePayouts = true;
    Reply failed =
        player->Wallet(Body("p", "withdraw", "", "", {{"amount", 50}, {"gamertag", "fan@wallet.example"}}));
    EXPECT_EQ(failed.status, 400) << failed.body;
    *refusePayouts = false;
    EXPECT_EQ(Players().Balance("p"), 50);
    // Comparing the entire breakdown catches a refund that restores the balance but puts the
    // amounts back into the wrong pots.
    EXPECT_EQ(Get(*player, "p", kOwner, "king")["nft"]["cashoutBreakdown"], before["cashoutBreakdown"]);
    ExpectAuditExact();
    // Had the guild kept its 10, the total would be 60 while the player's balance still looked
    // right.
    EXPECT_EQ(Players().RunAudit().balanceTotal, 50) << "the guild's share came back";

    // Part of the balance: each pot gives the same fraction (30 of 50: 24 of the NFT's 40, of
    // which the guild takes 6). The split holds with the NFT unlinked, too.
    Reply part =
        player->Wallet(Body("p", "withdraw", "", "", {{"amount", 30}, {"gamertag", "fan@wallet.example"}}));
    ASSERT_EQ(part.status, 200) << part.body;
    // The balance is debited by the full 30, but the amount reported is what the player is paid:
    // 30 - 6 = 24.
    EXPECT_EQ(part.Json()["withdrawalAmount"], 24);
    EXPECT_EQ(part.Json()["currentAmount"], 20.0);
    // The request named no address, so the reply has no "nft" part, although the guild's share was
    // taken.
    EXPECT_TRUE(part.Json()["nft"].is_null());
    json after = Get(*player, "p", kOwner, "king")["nft"];
    // 40 - 24 = 16 remain in the guild's pot, and a quarter of that is the 4 expected next.
    EXPECT_EQ(after["cashoutBreakdown"]["nftConnectedEarnings"]["total"], 16.0);
    EXPECT_EQ(after["cashoutBreakdown"]["withdrawAmounts"]["partner"], 4);

    // The rest: 20, of which the NFT's 16 give the guild 4.
    Reply rest = player->Wallet(
        Body("p", "withdraw", kOwner, "king", {{"amount", 20}, {"gamertag", "fan@wallet.example"}}));
    ASSERT_EQ(rest.status, 200) << rest.body;
    // 20 debited less the guild's 4. With the 24 from before, that makes the 40 paid out.
    EXPECT_EQ(rest.Json()["withdrawalAmount"], 16);
    EXPECT_EQ(rest.Json()["currentAmount"], 0.0);
    EXPECT_EQ(rest.Json()["nft"]["cashoutBreakdown"]["nftConnectedEarnings"]["total"], 0.0);

    EXPECT_EQ(Players().Balance("p"), 0);
    EXPECT_EQ(Players().CountRows("partner_ledger"), 4)
        << "the failed payout's share and its return, two shares";
    auto audit = Players().RunAudit();
    EXPECT_EQ(audit.mismatched, 0);
    // Four rows, but one account: they all belong to the same guild.
    EXPECT_EQ(audit.partnerAccounts, 1);
    EXPECT_EQ(audit.ledgerTotal, audit.balanceTotal);
    EXPECT_EQ(audit.balanceTotal, 10) << "the guild's 6 + 4; the player's 40 were paid out";
}

// A wallet holding one NFT needs no choice: a request that names none is verified with it, and
// its wins earn the bonus. A wallet with several still has to name one.
class NftOfOne : public Nft {
protected:
    std::string Overrides() const override {
        // Here both tokens of kOwner are personal and kOther holds a single one. The pawn is of
        // kind "partner", which names a partner but must have a split of 0, or the registry would
        // drop it.
        return R"({"amountPerWin": 10, "winCooldownMs": 0, "dailyCapBase": 60, "zebedeeSupported": false,
                   "nftRegistry": [
                     {"id": "rook", "owner": "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23", "kind": "personal",
                      "earningsMultiplier": 1.5, "image": "{base}/static/nft-rook.png"},
                     {"id": "king", "owner": "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23", "kind": "personal",
                      "earningsMultiplier": 2, "image": "{base}/static/nft-king.png"},
                     {"id": "pawn", "owner": "0x14791697260e4c9a71f18484c9f997b308e59325", "kind": "partner",
                      "earningsMultiplier": 1.5, "image": "{base}/static/nft-pawn.png",
                      "partnerID": "pawns", "partnerName": "Pawn Partners", "partnerSplit": 0}
                   ]})";
    }
};

// Crosses wallets of one and two tokens with a named and an unnamed choice, and checks both the
// reported state and the amount credited.
TEST_F(NftOfOne, TheOnlyNftIsVerifiedWithoutBeingNamed) {
    const struct {
        const char* what;
        const std::string& key;
        const std::string& address;
        const char* nftId;
        bool verified;
        // The balance after one win from zero: 10 * 1.5 = 15 with the pawn, 10 * 2 = 20 with the
        // king, 10 without an NFT.
        double afterWin;
    } cases[] = {
        {"the only NFT, not named", kOtherKey, kOther, "", true, 15},
        {"the only NFT, named", kOtherKey, kOther, "pawn", true, 15},
        {"one of two, not named", kOwnerKey, kOwner, "", false, 10},
        {"one of two, named", kOwnerKey, kOwner, "king", true, 20},
    };
    int player = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = NewClient();
        // A new identity for each case, so afterWin can be compared with the whole balance.
        // Proving the same address again takes it from the identity of the earlier case, whose
        // checks are done by then.
        const std::string uid = "p" + std::to_string(++player);
        ASSERT_EQ(ProveWith(*client, uid, c.key, c.address).status, 200);
        json nft = Get(*client, uid, c.address, c.nftId)["nft"];
        EXPECT_EQ(nft["validNFTConnected"], c.verified);
        Reply won = Add(*client, uid, c.address, c.nftId);
        ASSERT_EQ(won.status, 200) << won.body;
        EXPECT_EQ(won.Json()["currentAmount"], c.afterWin);
        // The partner details belong to the pawn, so they are checked just where kOther holds it;
        // the king in this registry has no partner.
        if (c.verified && c.address == kOther) {
            EXPECT_EQ(nft["partnerID"], "pawns");
            EXPECT_EQ(nft["nftImage"], "http://127.0.0.1:" + std::to_string(server->Port()) + "/static/nft-pawn.png");
        }
    }
    ExpectAuditExact();
}

// The daily limit counts what a withdrawal debits, the guild's share included, not only what
// the player is paid.
class NftDailyLimit : public Nft {
protected:
    std::string Overrides() const override {
        // Builds on the parent's settings, so the guild's NFT and its split of 0.25 stay the same
        // and the limit is the one difference.
        json rules = json::parse(Nft::Overrides());
        rules["withdrawDailyLimit"] = 40;
        return rules.dump();
    }
};

TEST_F(NftDailyLimit, TheGuildsShareCountsAgainstTheDay) {
    ASSERT_EQ(ProveWith(*player, "p", kOwnerKey, kOwner).status, 200);
    // Each win gives 10 and a bonus of 10, so three make 60, all of it from the guild's NFT. The
    // base of 30 stays under the daily cap.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Add(*player, "p", kOwner, "king").status, 200);
    ASSERT_EQ(Players().Balance("p"), 60);
    auto withdraw = [&](double amount) {
        return player->Wallet(
            Body("p", "withdraw", kOwner, "king", {{"amount", amount}, {"gamertag", "fan@wallet.example"}}));
    };
    // Asks for 60 but is cut to the limit instead of refused: 40 leave the balance, 10 go to the
    // guild and 30 to the player.
    Reply first = withdraw(60);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.Json()["withdrawalAmount"], 30) << "40 debited, the guild's quarter of it taken";
    EXPECT_EQ(Players().Balance("p"), 20);
    // Counted by the 30 paid, 10 of the limit would still be open; counted by the 40 debited, none
    // is. The message checked below ties the refusal to the daily limit.
    Reply second = withdraw(20);
    EXPECT_EQ(second.status, 400) << "the 40 debited today reach the limit, whatever the player was paid";
    EXPECT_NE(second.Json().value("message", "").find("come back tomorrow"), std::string::npos) << second.body;
    EXPECT_EQ(Players().Balance("p"), 20);
    ExpectAuditExact();
}

}  // namespace
