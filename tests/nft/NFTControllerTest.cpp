// The NFT link controller's state table against a scripted WalletConnect client and wallet
// backend: linking, the return from the wallet app, unlinking, the NFT kinds and the choice of
// NFT, and the proof of the address before any bonus.
#include <gtest/gtest.h>

#include "NFTFixture.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "nft/Events.h"

namespace {

using NFTTest::NftReply;
using Torvan::Prefs;
using Torvan::Wallet::Event;
using Torvan::Wallet::NFT::Events;
using Torvan::Wallet::NFT::MetamaskController;
using Torvan::Wallet::NFT::NFT_Type;
using Status = Torvan::Wallet::NFT::NFTStatusKind;

class NFTController : public NFTTest::NFTScene {};

TEST_F(NFTController, LinkingGoesFromNoneThroughPendingToVerifiedAndEveryRequestCarriesTheAddress) {
    StartAll();
    EXPECT_EQ(LinkStatus(), Status::None) << "nothing linked: not the verified state before any reply";
    std::vector<Status> raised;
    Runtime::Connection watch = Events::OnNFTStatusUpdated.Connect([&](Status s) { raised.push_back(s); });

    // Mixed case on purpose: the controller lowers the address before it stores and sends it, so
    // one wallet does not appear under two spellings.
    client->Approve("0xABCdef0000000000000000000000000000000001");
    EXPECT_TRUE(Link().Connected());
    EXPECT_EQ(Torvan::Wallet::NFT::Wallet::MetamaskWalletAddress,
              "0xabcdef0000000000000000000000000000000001");
    // Disconnected is the state between the approval and the first reply about the address; None
    // means that no wallet is linked.
    EXPECT_EQ(LinkStatus(), Status::Disconnected) << "verification pending";
    ASSERT_EQ(server->LastType(), "get");
    EXPECT_EQ(server->requests.back().body["walletAddress"], "0xabcdef0000000000000000000000000000000001");

    ReplyNft({.verified = true, .multiplier = 1.5f});
    EXPECT_EQ(LinkStatus(), Status::Connected);
    // The backend sends the whole factor and Multiplier() keeps the part above 1: 1.5 - 1 = 0.5.
    EXPECT_FLOAT_EQ(Link().Multiplier(), 0.5f);
    EXPECT_EQ(Link().GetNFTType(), NFT_Type::Personal);
    EXPECT_EQ(raised, (std::vector<Status>{Status::Disconnected, Status::Connected}));
}

// The kind follows from the partner fields: no partner gives Personal, a partner with split 0
// gives Partner, and a split above 0, such as 0.25, gives Guild. The unverified replies end in
// Error however many NFTs were found, and the choice opens for two but not for one.
TEST_F(NFTController, RepliesDecideKindStatusAndWhetherTheChoiceOpens) {
    struct Case {
        const char* what;
        NftReply reply;
        Status status;
        NFT_Type type;
        bool selectOpens;
    };
    const Case cases[] = {
        {"personal", {.verified = true}, Status::Connected, NFT_Type::Personal, false},
        {"partner with no split",
         {.verified = true, .partnerID = "p1", .partnerSplit = 0},
         Status::Connected,
         NFT_Type::Partner,
         false},
        {"guild",
         {.verified = true, .partnerID = "p1", .partnerSplit = 0.25f},
         Status::Connected,
         NFT_Type::Guild,
         false},
        {"none found", {.verified = false}, Status::Error, NFT_Type::Personal, false},
        {"one found, not chosen",
         {.verified = false, .validNFTs = 1},
         Status::Error,
         NFT_Type::Personal,
         false},
        {"two found", {.verified = false, .validNFTs = 2}, Status::Error, NFT_Type::Personal, true},
    };
    // The cases share one link, so a reply must replace what the one before it left. "None found"
    // comes after the guild case and must be Personal again.
    StartAll();
    client->Approve("0x01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int opened = 0;
        Runtime::Connection watch = Event::Transition::GoToNFTSelect.Connect(
            [&](std::vector<Torvan::Wallet::ValidNFT>) { ++opened; });
        Event::RefreshWallet();
        ReplyNft(c.reply);
        EXPECT_EQ(LinkStatus(), c.status);
        EXPECT_EQ(Link().GetNFTType(), c.type);
        EXPECT_EQ(opened, c.selectOpens ? 1 : 0);
    }
    // A reply without an NFT part clears the flags: an error while linked.
    Event::RefreshWallet();
    server->Reply(WalletTest::WalletReply(50));
    Tick();
    EXPECT_EQ(LinkStatus(), Status::Error);
    EXPECT_FALSE(Link().VerifiedNFT());
}

TEST_F(NFTController, NoApprovalTwoRealSecondsAfterTheReturnFromTheWalletAppIsAConnectionError) {
    StartAll();
    client->registry = {{"mm", {"mm", "MetaMask", ""}}};
    int errors = 0;
    Runtime::Connection watch = Events::ConnectError.Connect([&] { ++errors; });

    Events::ConnectWallet(Platform::WalletAppEntry{"mm", "MetaMask", ""});
    EXPECT_EQ(client->opened, std::vector<std::string>{"MetaMask"});
    EXPECT_EQ(Prefs::GetString(MetamaskController::SelectedWalletKey), "MetaMask");
    EXPECT_EQ(Prefs::GetString(MetamaskController::SelectedWalletIDKey), "mm");
    // Pausing and resuming stands for the trip to the wallet app. The wait for an approval is
    // measured from the return, so 1.9 s is still quiet and 1.9 + 0.2 = 2.1 s is past the limit of
    // 2 s.
    scene->SetApplicationPaused(true);
    scene->SetApplicationPaused(false);
    Run(1.9);
    EXPECT_EQ(errors, 0);
    Run(0.2);
    EXPECT_EQ(errors, 1);

    // A later approval still links; a return after an approval is no error.
    client->Approve("0x02");
    EXPECT_TRUE(Link().Connected());
    Events::ConnectWallet(Platform::WalletAppEntry{"mm", "MetaMask", ""});
    scene->SetApplicationPaused(true);
    scene->SetApplicationPaused(false);
    // Longer than the 2 s limit: with a session in place the return raises no error, and the count
    // stays at the 1 from before.
    Run(3);
    EXPECT_EQ(errors, 1);
}

TEST_F(NFTController, ARequestThatEndsWithoutASessionIsAConnectionErrorOnlyWhenTheGameAskedForIt) {
    StartAll();
    int errors = 0;
    Runtime::Connection watch = Events::ConnectError.Connect([&] { ++errors; });
    // ConnectWallet has not been raised yet, so the failure stays silent and does not trouble a
    // player who asked for nothing. After ConnectWallet below, a failure counts as an error.
    client->Fail("the saved session could not be resumed");
    EXPECT_EQ(errors, 0);
    Events::ConnectWallet(Platform::WalletAppEntry{"mm", "MetaMask", ""});
    client->Fail("the wallet rejected the connection");
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(Link().ConnectingToWallet());
    EXPECT_EQ(LinkStatus(), Status::None);
}

TEST_F(NFTController, UnlinkingForgetsTheNFTTheWalletAppAndTheAddress) {
    StartAll();
    Events::ConnectWallet(Platform::WalletAppEntry{"mm", "MetaMask", ""});
    client->Approve("0x03");
    // Choosing an NFT does two things at once: it stores the id in Prefs and sends it to the
    // backend in a new request.
    Events::NFTSelected("nft-2");
    EXPECT_EQ(Prefs::GetString(MetamaskController::NFTIDKey), "nft-2");
    EXPECT_EQ(server->requests.back().body["nftID"], "nft-2");
    bool disconnected = false;
    Events::DisconnectWallet([&](bool ok) { disconnected = ok; });
    EXPECT_TRUE(disconnected);
    EXPECT_EQ(LinkStatus(), Status::None);
    for (const char* key : {MetamaskController::NFTIDKey, MetamaskController::SelectedWalletKey,
                            MetamaskController::SelectedWalletIDKey})
        EXPECT_FALSE(Prefs::HasKey(key)) << key;
    EXPECT_EQ(Torvan::Wallet::NFT::Wallet::MetamaskWalletAddress, "");
    // The address has to be cleared before this request is built, or the request would still carry
    // it.
    EXPECT_EQ(server->LastType(), "get") << "the wallet is asked again, without the address";
    EXPECT_EQ(server->requests.back().body["walletAddress"], "");
}

TEST_F(NFTController, SwitchingNFTClearsTheChoiceOnlyWhenThereIsOne) {
    StartAll();
    client->Approve("0x04");
    const size_t before = server->requests.size();
    Events::SwitchNFT();
    EXPECT_EQ(server->requests.size(), before) << "nothing chosen: nothing happens";
    Events::NFTSelected("nft-1");
    // Now an id is stored, so switching clears it and asks the backend again with an empty nftID.
    Events::SwitchNFT();
    EXPECT_EQ(Link().NFT_ID(), "");
    EXPECT_EQ(server->requests.back().body["nftID"], "");
}

TEST_F(NFTController, AnApprovalBeforeTheConfigurationWaitsForItAndADisabledLinkIsIgnored) {
    // StartAll is not used here, so the controller runs before the configuration is set. The
    // approval has to be held back: linking at once would ignore a switch that then turns out to
    // be off.
    nft.controller->InitializeController();
    client->Approve("0x05");
    EXPECT_FALSE(Link().Connected());
    Torvan::TorvanCommon::SetGameConfig("{\"metamaskEnabled\":false}");
    Run(0.1);
    EXPECT_FALSE(Link().Connected()) << "the configuration says the link is off";
}

TEST_F(NFTController, AResumedSessionSendsTheStoredNFTAgainAndItStaysVerified) {
    Prefs::SetString(MetamaskController::NFTIDKey, "nft-3");
    client->savedAddress = "0x0A";
    StartAll();
    // The app resumes the saved session once loading is complete.
    client->ResumeSavedSession();
    EXPECT_TRUE(Link().Connected());
    // Resuming leads to the same request as a new approval. It carries the lower-case address and
    // the stored id together, so the player need not choose again.
    ASSERT_EQ(server->LastType(), "get");
    EXPECT_EQ(server->requests.back().body["walletAddress"], "0x0a");
    EXPECT_EQ(server->requests.back().body["nftID"], "nft-3");
    ReplyNft({.verified = true});
    EXPECT_EQ(LinkStatus(), Status::Connected);
}

TEST_F(NFTController, TheStoredNFTChoiceIsSentBeforeTheSessionIsBack) {
    Prefs::SetString(MetamaskController::NFTIDKey, "nft-9");
    StartAll();
    // The id is loaded from Prefs at the start, without waiting for a session; otherwise the first
    // request after the approval would go out without it.
    EXPECT_EQ(Torvan::Wallet::NFT::Wallet::NFT_ID, "nft-9");
    client->Approve("0x06");
    EXPECT_EQ(server->requests.back().body["nftID"], "nft-9");
}

class NFTFakeAddress : public NFTTest::NFTScene {
protected:
    void SetUp() override {
        fakeAddress = "0xFACE";
        NFTTest::NFTScene::SetUp();
    }
};

TEST_F(NFTFakeAddress, TheOverrideIsTheLinkedAddressInLowerCaseWithoutASession) {
    StartAll();
    EXPECT_EQ(Link().GetWalletAddress(), "0xface");
    EXPECT_EQ(Torvan::Wallet::NFT::Wallet::MetamaskWalletAddress, "0xface");
}

// ---- the address proof ----------------------------------------------------------------------

class NFTProof : public NFTTest::NFTScene {
protected:
    // Links 0x07 and answers its first wallet reply: the address is not proven yet.
    void LinkUnproven() {
        // Leaves the controller waiting for a challenge: the reply names two NFTs but has proven =
        // false, so the proof starts before a choice is offered. The tests answer the pending
        // challenge request next.
        StartAll();
        client->Approve("0x07");
        ReplyNft({.proven = false, .verified = false, .validNFTs = 2});
    }
};

TEST_F(NFTProof, AnUnprovenAddressSignsTheBackendsChallengeAndTheProvenReplyGivesTheBonus) {
    int opened = 0;
    Runtime::Connection watch =
        Event::Transition::GoToNFTSelect.Connect([&](std::vector<Torvan::Wallet::ValidNFT>) { ++opened; });
    LinkUnproven();
    EXPECT_EQ(opened, 0) << "no NFT choice before the address is proven";
    EXPECT_EQ(LinkStatus(), Status::Disconnected) << "pending while the proof runs";
    ASSERT_EQ(server->LastType(), "nftChallenge");
    EXPECT_EQ(server->requests.back().body["walletAddress"], "0x07");
    // The challenge arrives as an extra field of an ordinary wallet reply. Its text must reach the
    // wallet unchanged, since the signature covers exactly these characters.
    server->Reply(WalletTest::WalletReply(50, 1'000'000, 0, 10, ",\"nftChallenge\":\"Sign me: 42\""));
    Tick();
    ASSERT_EQ(client->signRequests.size(), 1u);
    EXPECT_EQ(client->signRequests[0].message, "Sign me: 42");
    EXPECT_EQ(client->signRequests[0].address, "0x07");

    client->Sign(true, NFTTest::Signature());
    // A signature from the wallet is not yet a proof: it goes to the backend with the address, and
    // the status turns to Connected on the backend's proven and verified reply.
    ASSERT_EQ(server->LastType(), "nftProve");
    EXPECT_EQ(server->requests.back().body["nftSignature"], NFTTest::Signature());
    EXPECT_EQ(server->requests.back().body["walletAddress"], "0x07");
    ReplyNft({.proven = true, .verified = true});
    EXPECT_EQ(LinkStatus(), Status::Connected);
    EXPECT_FALSE(Link().ProofRunning());
}

TEST_F(NFTProof, ProvenWithSeveralNFTsOpensTheChoiceOnceTheProofIsDone) {
    int opened = 0;
    Runtime::Connection watch =
        Event::Transition::GoToNFTSelect.Connect([&](std::vector<Torvan::Wallet::ValidNFT>) { ++opened; });
    LinkUnproven();
    server->Reply(WalletTest::WalletReply(50, 1'000'000, 0, 10, ",\"nftChallenge\":\"c\""));
    Tick();
    client->Sign(true, NFTTest::Signature());
    ReplyNft({.proven = true, .verified = false, .validNFTs = 2});
    // The unproven reply also named two NFTs, so a count of 1 shows that it was held back and that
    // the proven one opened the choice.
    EXPECT_EQ(opened, 1);
    // Error here means linked and proven but without a verified NFT, as the player has not chosen
    // yet.
    EXPECT_EQ(LinkStatus(), Status::Error);
}

TEST_F(NFTProof, ARefusedOrForgedSignatureIsAConnectionErrorAndIsNotTriedAgain) {
    struct Case {
        const char* what;
        std::function<void()> fail;
    };
    // The failures come from different stages: the wallet's answer, the form of the signature, the
    // backend's verdict and the request itself. The malformed "0x1234" is 2 bytes where a
    // signature has 65, and its error must come without a reply from the backend.
    const Case cases[] = {
        {"refused", [this] { client->Sign(false, "User rejected"); }},
        {"malformed", [this] { client->Sign(true, "0x1234"); }},
        {"not accepted",
         [this] {
             client->Sign(true, NFTTest::Signature());
             ReplyNft({.proven = false, .verified = false});
         }},
        {"proof request failed",
         [this] {
             client->Sign(true, NFTTest::Signature());
             server->Fail("HTTP 500");
             Tick();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused address is not tried again, so each case needs a new controller. The watch is
        // connected after the new SetUp and is gone before the next TearDown.
        TearDown();
        SetUp();
        int errors = 0;
        Runtime::Connection watch = Events::ConnectError.Connect([&] { ++errors; });
        LinkUnproven();
        server->Reply(WalletTest::WalletReply(50, 1'000'000, 0, 10, ",\"nftChallenge\":\"c\""));
        Tick();
        c.fail();
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(LinkStatus(), Status::Error);
        EXPECT_FALSE(Link().VerifiedNFT());
        // The next reply of the same unproven address starts no new proof.
        Event::RefreshWallet();
        ReplyNft({.proven = false, .verified = false});
        // A new attempt would show as an nftChallenge request after this reply. With "get" still
        // the last type and nothing pending, the player is not asked to sign again on a refresh.
        EXPECT_EQ(server->LastType(), "get");
        EXPECT_TRUE(server->pending.empty());
    }
}

TEST_F(NFTProof, AWalletThatNeverSignsTimesOut) {
    int errors = 0;
    Runtime::Connection watch = Events::ConnectError.Connect([&] { ++errors; });
    LinkUnproven();
    server->Reply(WalletTest::WalletReply(50, 1'000'000, 0, 10, ",\"nftChallenge\":\"c\""));
    Tick();
    // Nobody answers the sign request. After 121 s the wait must have ended in an error, so the
    // proof cannot stay pending for good.
    Run(121);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(LinkStatus(), Status::Error);
    // Its answer after the time-out is not sent.
    client->Sign(true, NFTTest::Signature());
    // The late signature is the same one that other tests send on, so what stops it is the ended
    // proof and not its form.
    EXPECT_NE(server->LastType(), "nftProve");
}

}  // namespace
