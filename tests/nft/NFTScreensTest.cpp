// The NFT screens' texts and states per link status, the wallet chooser, the NFT choice and the
// withdraw screen's NFT views, built as the game builds them.
#include <gtest/gtest.h>

#include "NFTFixture.h"
#include "nft/ConnectText.h"
#include "nft/Events.h"
#include "nft/NFTStatus.h"
#include "runtime/Ui.h"
#include "wallet/screens/WithdrawScreen.h"

namespace {

using NFTTest::NftReply;
using Torvan::Wallet::Event;
using Torvan::Wallet::NFT::ConnectText;
using Torvan::Wallet::NFT::Events;
using Status = Torvan::Wallet::NFT::NFTStatusKind;

// A null object counts as not shown, so EXPECT_FALSE(Shows(x)) also passes for a missing part;
// only EXPECT_TRUE proves that the part exists.
bool Shows(Runtime::GameObject* object) {
    return object && object->ActiveInHierarchy();
}
bool Shows(Runtime::Component* component) {
    return component && component->Object().ActiveInHierarchy();
}
// A missing text gives "(none)" instead of a crash, and stays distinct from an empty text, which
// one test below expects as "".
std::string TextOf(Runtime::Text* text) {
    return text ? text->GetText() : "(none)";
}

// What a test sets up for the start, such as settings, registry or withClient, has to be set
// before StartAll. OpenWalletScreen comes after it, and Screen() then gives the parts to look at.
class NFTScreens : public NFTTest::NFTScene {
protected:
    const Torvan::Wallet::NFT::WalletScreen::Parts& Screen() const { return nft.walletScreen->GetParts(); }
    // Returns void because ASSERT_TRUE needs that. A failure there leaves this helper only, and
    // the calling test runs on.
    void OpenWalletScreen() {
        Event::Transition::GoToNFTWallet();
        Tick();
        ASSERT_TRUE(Shows(nft.walletScreen));
    }
};

TEST_F(NFTScreens, TheWalletScreenSaysWhatTheLinkIs) {
    StartAll();
    OpenWalletScreen();
    EXPECT_EQ(TextOf(Screen().mainText), ConnectText::NotConnected());
    EXPECT_TRUE(Shows(Screen().disconnectedCTAState));
    EXPECT_FALSE(Shows(Screen().disconnectButton));
    EXPECT_EQ(TextOf(Screen().nftDisplay->GetParts().bottomText), "No NFT linked");
    EXPECT_EQ(TextOf(Screen().guildDisplay->GetParts().bottomText), "No guild");

    // The approval alone settles nothing: the link stays busy until ReplyNft answers, so the text
    // may not yet claim that there is no NFT.
    client->Approve("0x10");
    EXPECT_TRUE(Shows(Screen().loadingContainer)) << "busy while the wallet is asked";
    EXPECT_NE(TextOf(Screen().mainText), ConnectText::ConnectedButNoNFT()) << "not before the answer";
    ReplyNft({.verified = false});
    EXPECT_EQ(TextOf(Screen().mainText), ConnectText::ConnectedButNoNFT());
    EXPECT_TRUE(Shows(Screen().connectedCTAState));
    EXPECT_TRUE(Shows(Screen().walletName));
    EXPECT_FALSE(Shows(Screen().loadingContainer));

    // Verified without a chosen id (the backend verified the only NFT): no switch button.
    Event::RefreshWallet();
    ReplyNft({.verified = true, .multiplier = 1.5f});
    EXPECT_EQ(TextOf(Screen().mainText), ConnectText::ConnectedWithNFT());
    EXPECT_EQ(TextOf(Screen().nftDisplay->GetParts().bottomText), "1.5X Bonus");
    EXPECT_FALSE(Shows(Screen().switchNFTButton));
    EXPECT_FALSE(Shows(Screen().guildDisplay)) << "a personal NFT has no guild tile";

    // Choosing an id is what brings the switch button. The partner's split is 0 here, so the guild
    // tile depends on the partner and not on its cut; the withdraw views below do look at the cut.
    Events::NFTSelected("nft-1");
    ReplyNft({.verified = true, .partnerID = "p1", .partnerSplit = 0});
    EXPECT_TRUE(Shows(Screen().switchNFTButton));
    EXPECT_TRUE(Shows(Screen().guildDisplay)) << "a partner NFT shows the partner's tile";
    EXPECT_EQ(TextOf(Screen().guildDisplay->GetParts().bottomText), "Knights");
}

TEST_F(NFTScreens, TheBusyMarkShowsWhileTheAddressIsProvenAndGoesWithTheProof) {
    StartAll();
    OpenWalletScreen();
    client->Approve("0x16");
    // An answer with proven = false does not end the wait. Approval, unproven answer, challenge,
    // signature and proven answer have to come in this order, and the busy mark may go only at the
    // last.
    ReplyNft({.proven = false});
    EXPECT_TRUE(Shows(Screen().loadingContainer));
    EXPECT_EQ(TextOf(Screen().mainText), "") << "not \"not found\" while the address is proven";
    // The extra text is spliced into the reply's JSON behind other fields, hence its leading
    // comma. It brings the challenge that the client is then made to sign.
    server->Reply(WalletTest::WalletReply(50, 1'000'000, 0, 10, ",\"nftChallenge\":\"c\""));
    Tick();
    client->Sign(true, NFTTest::Signature());
    ReplyNft({.proven = true, .verified = true});
    EXPECT_FALSE(Shows(Screen().loadingContainer));
    EXPECT_EQ(TextOf(Screen().mainText), ConnectText::ConnectedWithNFT());
}

TEST_F(NFTScreens, WithoutAClientTheScreenSaysTheLinkIsUnavailable) {
    // The framework has already run SetUp with a client by now, so the scene is taken down and
    // built again without one. The framework's own TearDown later clears this second scene.
    TearDown();
    withClient = false;
    SetUp();
    StartAll();
    OpenWalletScreen();
    EXPECT_EQ(TextOf(Screen().mainText), ConnectText::Unavailable());
    EXPECT_FALSE(Screen().connectButton->Interactable());
}

TEST_F(NFTScreens, TheChooserOffersTheSettingsWalletsInOrderAndConnectsTheOneChosen) {
    // The settings list wallets by name while the registry is keyed by id, so the match goes
    // through the entry's name. The registry has MetaMask's id first, yet Exodus must come first,
    // because the settings give the order.
    settings = "{\"availableWallets\":[\"Exodus\",\"Unknown Wallet\",\"MetaMask\"]}";
    client->registry = {{"id-mm", {"id-mm", "MetaMask", ""}}, {"id-ex", {"id-ex", "Exodus", ""}}};
    StartAll();
    OpenWalletScreen();
    Screen().connectButton->Press();
    Tick();
    auto* chooser = Screen().chooseWalletPopup;
    ASSERT_TRUE(Shows(chooser));
    ASSERT_EQ(chooser->Items().size(), 2u) << "a name without a registry entry is left out";
    EXPECT_EQ(chooser->Items()[0]->Name(), "Exodus");
    EXPECT_EQ(chooser->Items()[1]->Name(), "MetaMask");
    EXPECT_EQ(chooser->Items()[0]->GetParts().logo->Sprite(), "wallet_exodus");

    // The second choice replaces the first. Connect must therefore open Exodus alone, which the
    // one-element list of opened apps proves.
    chooser->Items()[1]->Select();
    chooser->Items()[0]->Select();
    EXPECT_FALSE(chooser->Items()[1]->IsSelected());
    chooser->Connect();
    EXPECT_EQ(client->opened, std::vector<std::string>{"Exodus"});
    EXPECT_FALSE(Shows(chooser));
    EXPECT_TRUE(Shows(Screen().loadingContainer));

    // Not approved: the next chooser has the app chosen last time selected.
    Screen().connectButton->Press();
    // There is no Tick after this press, so the list and its earlier selection must be ready as
    // soon as the button has been handled.
    ASSERT_EQ(chooser->Items().size(), 2u);
    EXPECT_TRUE(chooser->Items()[0]->IsSelected());
    EXPECT_FALSE(chooser->Items()[1]->IsSelected());
    EXPECT_EQ(chooser->Selected(), chooser->Items()[0]);
}

TEST_F(NFTScreens, AnUnloadableRegistryShowsTheConnectionError) {
    StartAll();
    OpenWalletScreen();
    Screen().connectButton->Press();
    // The client keeps the callback of each registry load for the test to call, here with false
    // for a failed load. The size is asserted first because the next line indexes the list.
    ASSERT_EQ(client->registryLoads.size(), 1u);
    client->registryLoads[0](false);
    Tick();
    EXPECT_FALSE(Shows(Screen().chooseWalletPopup));
    EXPECT_TRUE(Shows(Screen().connectionErrorPopup));
}

TEST_F(NFTScreens, SelectingASecondNFTMovesTheOutlineAndFadesTheOthers) {
    StartAll();
    client->Approve("0x11");
    // Unverified with three valid NFTs leads to the choice, whereas the unverified answer in the
    // first test leads to the text for no NFT.
    ReplyNft({.verified = false, .validNFTs = 3});
    ASSERT_TRUE(Shows(nft.selectScreen));
    const auto& items = nft.selectScreen->Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(TextOf(items[0]->GetParts().bonusText), "1.5X BONUS");
    items[0]->Select();
    items[1]->Select();
    // The fades take time, so the alphas are read only after half a second. Item 0 was chosen
    // first and has to go to 0.5 again, item 1 ends at full alpha, and item 2 fades though it was
    // never touched.
    Run(0.5);
    EXPECT_FALSE(Shows(items[0]->GetParts().outline));
    EXPECT_TRUE(Shows(items[1]->GetParts().outline));
    EXPECT_NEAR(items[0]->GetParts().canvasGroup->Alpha(), 0.5f, 1e-3);
    EXPECT_NEAR(items[2]->GetParts().canvasGroup->Alpha(), 0.5f, 1e-3);
    EXPECT_NEAR(items[1]->GetParts().canvasGroup->Alpha(), 1.0f, 1e-3);

    nft.selectScreen->Apply();
    // Index 1 is the second NFT, "nft-2". Apply must both store the id in the link and send it to
    // the server with the latest request.
    EXPECT_EQ(Link().NFT_ID(), "nft-2");
    EXPECT_EQ(server->requests.back().body["nftID"], "nft-2");
    EXPECT_FALSE(Shows(nft.selectScreen));
}

TEST_F(NFTScreens, TheWithdrawViewsUseTheGuildLayoutOnlyForAGuild) {
    // The guild flag is the expected layout. The partner case differs from the guild case only in
    // its split, 0 against 0.25, so the pair pins the rule that a partner without a cut gets the
    // personal layout.
    struct Case {
        const char* what;
        NftReply reply;
        bool guild;
    };
    const Case cases[] = {{"personal", {.verified = true}, false},
                          {"partner", {.verified = true, .partnerID = "p1", .partnerSplit = 0}, false},
                          {"guild", {.verified = true, .partnerID = "p1", .partnerSplit = 0.25f}, true}};
    StartAll();
    client->Approve("0x12");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer must be in before the withdraw screen opens, since its views are built from
        // it. Each pass closes the breakdown and hides the screen again, so the next case starts
        // from the same state.
        Event::RefreshWallet();
        ReplyNft(c.reply);
        Event::Transition::GoToWithdraw();
        Tick();
        const auto& context = nft.withdrawContext->GetParts();
        ASSERT_TRUE(Shows(nft.withdrawContext));
        // The two elements exclude each other: exactly one of them shows in each case, while the
        // total stays 110 in all three. The split of 0.25 appears as -25% in the label.
        EXPECT_EQ(Shows(context.guildTakeElement), c.guild);
        EXPECT_EQ(Shows(context.baseEarningsElement), !c.guild);
        EXPECT_EQ(TextOf(context.totalText), "<sprite=coin> 110");
        if (c.guild) {
            EXPECT_EQ(TextOf(context.guildTakeLabel), "Knights Take (-25%)");
            EXPECT_EQ(TextOf(context.guildTakeText), "20");
        } else {
            EXPECT_EQ(TextOf(context.baseEarningsText), "100");
            EXPECT_EQ(TextOf(context.nftEarningsText), "30");
        }

        parts.withdrawScreen->GetParts().breakdownInfoButton->Press();
        Tick();
        const auto& breakdown = nft.breakdown->GetParts();
        ASSERT_TRUE(Shows(nft.breakdown));
        EXPECT_EQ(Shows(breakdown.guildPanel), c.guild);
        EXPECT_TRUE(Shows(breakdown.additionalEarningsPanel)) << "40 earned before the NFT";
        if (c.guild) {
            EXPECT_EQ(TextOf(breakdown.guildCut->Value()), "25%");
        }
        EXPECT_EQ(TextOf(breakdown.totalUserTake->Value()), "<sprite=coin> 110");
        breakdown.acceptButton->Press();
        // Checked without a Tick: the accept button has to close the breakdown at once.
        EXPECT_FALSE(Shows(nft.breakdown));
        Event::Transition::HideWithdraw();
        Tick();
    }
}

TEST_F(NFTScreens, ABreakdownWithNothingEarnedBeforeTheNFTHidesThatPanel) {
    StartAll();
    client->Approve("0x13");
    std::string reply = NftReply{.verified = true}.Json();
    // The 26 characters replaced are the quoted key of 23, the colon and the two digits of 40.
    // Should the fixture's default amount change, find gives npos and replace throws, so the test
    // cannot pass on an unaltered reply.
    reply.replace(reply.find("\"nftDisconnectedAmount\":40"), 26, "\"nftDisconnectedAmount\":0");
    server->Reply(WalletTest::WalletReply(50, 1'000'000, 0, 10, reply));
    Tick();
    // The breakdown is filled directly and never opened, so the check after it asks for the
    // panel's own state with ActiveSelf and not for its visibility on screen.
    nft.breakdown->UpdateUI(Torvan::Wallet::TorvanWalletController::LastNFTResponse);
    EXPECT_FALSE(nft.breakdown->GetParts().additionalEarningsPanel->ActiveSelf());
}

TEST_F(NFTScreens, TheStatusBadgeShowsTheStatusAndGivesTheBonusStartOnlyWhenVerified) {
    StartAll();
    auto* badge =
        parts.controller->Display()->Object().GetComponentInChildren<Torvan::Wallet::NFT::NFTStatus>(true);
    ASSERT_NE(badge, nullptr);
    Torvan::TorvanCommon::SetGameConfig("{\"metamaskEnabled\":true}");
    // Collects each active state instead of looking for one, so comparing with a one-element list
    // also proves that no second state is left on.
    auto shown = [&] {
        std::vector<Status> out;
        for (const auto& state : badge->GetParts().displayStates)
            if (state.state->ActiveSelf()) out.push_back(state.status);
        return out;
    };
    std::vector<bool> starts;  // whether each start position given is a place (not none)
    // The pointer turns into a bool: null is recorded as false, a place as true. The expected
    // false then true means that the approval took the start position away and the verified answer
    // gave one.
    Runtime::Connection watch = Event::SetWalletJuiceStartPosition_NFT.Connect(
        [&](Runtime::UiRect* rect) { starts.push_back(rect); });
    EXPECT_EQ(shown(), std::vector<Status>{Status::None});
    client->Approve("0x14");
    EXPECT_EQ(shown(), std::vector<Status>{Status::Disconnected});
    ReplyNft({.verified = true});
    EXPECT_EQ(shown(), std::vector<Status>{Status::Connected});
    EXPECT_EQ(starts, (std::vector<bool>{false, true}));
}

TEST_F(NFTScreens, AWinsBonusFliesFromTheVerifiedBadgeWithItsGlow) {
    StartAll();
    auto* badge =
        parts.controller->Display()->Object().GetComponentInChildren<Torvan::Wallet::NFT::NFTStatus>(true);
    ASSERT_NE(badge, nullptr);
    client->Approve("0x15");
    // Both answers give a total of 50 without a bonus, so the win below starts from a verified
    // link and a known amount.
    ReplyNft({.verified = true, .bonus = 0, .total = 50});
    Event::RefreshWallet();
    ReplyNft({.verified = true, .bonus = 0, .total = 50});
    std::vector<std::pair<float, float>> nftStarts;
    Runtime::Connection watch = Event::OnWalletSetJuiceStart_NFT.Connect(
        [&](float before, float after) { nftStarts.emplace_back(before, after); });

    Event::SetWalletJuiceStartPosition(source, -1);
    Event::TryAddNextWinToWallet(nullptr, nullptr);
    ASSERT_EQ(server->LastType(), "add");
    // The win raises the total from 50 to 65, and 5 of these 15 are the bonus. The base coins
    // therefore bring the wallet to 65 - 5 = 60, the amount expected when the bonus flight starts.
    ReplyNft({.verified = true, .bonus = 5, .total = 65});
    Runtime::GameObject* glow = badge->GetParts().juiceEffectGameObject;
    float widest = 1;
    bool glowed = false;
    // Glow and scale are sampled in each frame because both are back at rest by the end. The limit
    // of 1200 frames makes a count that never reaches 65 fail below instead of looping forever.
    for (int frame = 0; frame < 60 * 20 && Shown() < 65; ++frame) {
        Tick();
        glowed = glowed || glow->ActiveSelf();
        widest = std::max(widest, badge->GetTransform().localScale.x);
    }
    ASSERT_EQ(nftStarts.size(), 1u) << "one bonus flight";
    EXPECT_FLOAT_EQ(nftStarts[0].second, 60) << "the base coins land first, then the bonus";
    EXPECT_TRUE(glowed);
    EXPECT_GT(widest, 1.1f);
    EXPECT_FLOAT_EQ(Shown(), 65);
    // Half a second more lets the badge shrink back to scale 1 and the glow go out.
    Run(0.5);
    EXPECT_FALSE(glow->ActiveSelf());
    EXPECT_NEAR(badge->GetTransform().localScale.x, 1.0f, 1e-3);
}

}  // namespace
