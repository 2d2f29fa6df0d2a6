// The NFT screens painted headless in their states (linked without an NFT, a verified guild
// NFT, the wallet chooser, the NFT choice, the withdraw screen's NFT view and breakdown):
// checks that their parts stay inside the frame and clear of each other, and leaves nft_*.png
// in the build folder for people to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "NFTFixture.h"
#include "platform/QtTestApp.h"
#include "platform/qt/Renderer.h"
#include "wallet/screens/WithdrawScreen.h"

namespace {

using NFTTest::NftReply;
using Torvan::Wallet::Event;

constexpr int kWidth = 540, kHeight = 960;

class NFTLook : public NFTTest::NFTScene {
protected:
    void SetUp() override {
        // Qt needs its application object before any text is painted.
        TestApp();
        NFTTest::NFTScene::SetUp();
        scene->MakeCurrent();
        // The same size as the image and the viewport in Paint, so ScreenBounds are pixels of the
        // saved picture and InFrame can compare them with kWidth and kHeight.
        scene->SetScreenSize(kWidth, kHeight);
        // The chooser test below counts on exactly these four entries.
        client->registry = {{"a", {"a", "MetaMask", ""}},
                            {"b", {"b", "Trust Wallet", ""}},
                            {"c", {"c", "Crypto.com | DeFi Wallet", ""}},
                            {"d", {"d", "Exodus", ""}}};
        StartAll();
    }
    void Paint(const char* name) {
        // Gives moves and fades 0.6 seconds to settle. Bounds read after a Paint are therefore
        // those of the layout at rest, the one in the picture.
        Run(0.6);
        QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so whatever the scene leaves unpainted needs a
        // colour first.
        frame.fill(Qt::black);
        QPainter painter(&frame);
        renderer.Paint(painter, *scene, QRectF(0, 0, kWidth, kHeight));
        painter.end();
        frame.save(QString(CHESSPUZZLE_BUILD_DIR) + "/nft_" + name + ".png");
    }
    // The component's object must carry a UiRect; the pointer is used without a check, here and in
    // the overload below.
    static Runtime::Rect Bounds(Runtime::Component* c) {
        return c->Object().GetComponent<Runtime::UiRect>()->ScreenBounds();
    }
    static Runtime::Rect Bounds(Runtime::GameObject* o) {
        return o->GetComponent<Runtime::UiRect>()->ScreenBounds();
    }
    // Touching edges count as apart: boxes from x 0 to 100 and from x 100 to 200 share a width of
    // 0. An overlap needs both a width and a height above 0.
    static bool Apart(const Runtime::Rect& a, const Runtime::Rect& b) {
        Runtime::Rect both = a.Intersect(b);
        return both.width <= 0 || both.height <= 0;
    }
    // Edges may lie on the frame's border. A width of 0 fails, so an element that got no width
    // cannot pass by lying inside.
    static bool InFrame(const Runtime::Rect& r) {
        return r.x >= 0 && r.y >= 0 && r.XMax() <= kWidth && r.YMax() <= kHeight && r.width > 0;
    }

    PlatformQt::Renderer renderer{QString::fromStdString(std::string(CHESSPUZZLE_ASSETS_DIR) + "/sprites")};
};

TEST_F(NFTLook, TheWalletScreenInEachStateKeepsItsPartsApartAndInFrame) {
    Event::Transition::GoToNFTWallet();
    const auto& s = nft.walletScreen->GetParts();
    client->Approve("0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed");
    ReplyNft({.verified = false});
    Paint("wallet_linked_no_nft");
    // A new state needs a new request to answer. This reply's partner has a share above 0, which
    // makes it a guild.
    Event::RefreshWallet();
    ReplyNft({.verified = true, .partnerID = "knights", .partnerSplit = 0.25f, .multiplier = 1.5f});
    Paint("wallet_verified_guild");
    for (Runtime::Component* part : std::initializer_list<Runtime::Component*>{
             s.nftDisplay, s.guildDisplay, s.mainText, s.walletName, s.disconnectButton})
        EXPECT_TRUE(InFrame(Bounds(part))) << part->Object().Name();
    // The icon and the text belong to one element, so they are compared with each other and not
    // through the element's own bounds.
    EXPECT_TRUE(Apart(Bounds(s.walletName->GetImage()), Bounds(s.walletName->GetText())));
    EXPECT_TRUE(Apart(Bounds(s.nftDisplay), Bounds(s.guildDisplay)));
    EXPECT_TRUE(Apart(Bounds(s.nftDisplay), Bounds(s.mainText)));
    EXPECT_TRUE(Apart(Bounds(s.mainText), Bounds(s.disconnectButton)));
    // With a chosen NFT the switch button shows beside the disconnect button.
    Torvan::Wallet::NFT::Events::NFTSelected("nft-1");
    // The reply is the same as the one before; what brings up the switch button is the chosen id,
    // and choosing it made the request answered here.
    ReplyNft({.verified = true, .partnerID = "knights", .partnerSplit = 0.25f, .multiplier = 1.5f});
    Paint("wallet_verified_switch");
    EXPECT_TRUE(InFrame(Bounds(s.switchNFTButton)));
    EXPECT_TRUE(Apart(Bounds(s.switchNFTButton), Bounds(s.disconnectButton)));
}

TEST_F(NFTLook, TheChooserAndTheNFTChoiceShowEveryItem) {
    Event::Transition::GoToNFTWallet();
    nft.walletScreen->TryShowChooser();
    auto* chooser = nft.walletScreen->GetParts().chooseWalletPopup;
    // Must hold before the items are indexed below, so it ends the test when it fails.
    ASSERT_EQ(chooser->Items().size(), 4u);
    chooser->Items()[0]->Select();
    Paint("chooser");
    for (auto* item : chooser->Items()) EXPECT_TRUE(InFrame(Bounds(item))) << item->Name();
    Runtime::GameObject* title = chooser->Object().FindChild("Card/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(Apart(Bounds(title), Bounds(chooser->Items()[0])));
    EXPECT_TRUE(Apart(Bounds(chooser->Items()[0]), Bounds(chooser->Items()[1])));
    // Connecting closes the chooser. The wallet screen is then hidden too, so that the NFT choice
    // is painted without it.
    chooser->Connect();
    Event::Transition::HideNFTWallet();

    client->Approve("0x01");
    // Unverified with more than one valid NFT opens the choice by itself; no transition is called
    // for it.
    ReplyNft({.verified = false, .validNFTs = 2});
    ASSERT_EQ(nft.selectScreen->Items().size(), 2u);
    // With the second one selected the picture shows both looks, the outlined item and the faded
    // one.
    nft.selectScreen->Items()[1]->Select();
    Paint("select");
    EXPECT_TRUE(Apart(Bounds(nft.selectScreen->Items()[0]), Bounds(nft.selectScreen->Items()[1])));
    for (auto* item : nft.selectScreen->Items()) EXPECT_TRUE(InFrame(Bounds(item))) << item->nftID();
    Runtime::GameObject* subtitle = nft.selectScreen->Object().FindChild("Card/Subtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_TRUE(Apart(Bounds(subtitle), Bounds(nft.selectScreen->Items()[0])));
}

TEST_F(NFTLook, TheWithdrawScreensNFTViewFitsBetweenItsButtons) {
    client->Approve("0x01");
    // The share of 0.25 selects the guild layout, which has the guild's take in place of the base
    // earnings.
    ReplyNft({.verified = true, .partnerID = "knights", .partnerSplit = 0.25f});
    Event::Transition::GoToWithdraw();
    Paint("withdraw_guild");
    const auto& w = parts.withdrawScreen->GetParts();
    EXPECT_TRUE(Apart(Bounds(nft.withdrawContext), Bounds(w.downloadButton)));
    EXPECT_TRUE(Apart(Bounds(nft.withdrawContext), Bounds(w.submitButton)));
    // The breakdown is reached through the withdraw screen's own button, so that screen has to be
    // open first.
    w.breakdownInfoButton->Press();
    Paint("breakdown_guild");
    EXPECT_TRUE(InFrame(Bounds(nft.breakdown->GetParts().acceptButton)));
}

}  // namespace
