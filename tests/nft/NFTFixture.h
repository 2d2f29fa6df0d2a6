/*
 * Tests drive the link from its two far ends: a WalletConnect client whose approvals, failures and
 * signatures are raised by hand, and the scripted server, whose replies carry an "nft" object
 * built from a few fields. The scene fixture installs the client, builds the wallet scene with the
 * badge in it, then adds the NFT parts. A test calls StartAll and then alternates between
 * something that asks the wallet, such as Approve, and ReplyNft, which answers it. Registry loads,
 * signatures and server replies wait until the test gives them, so the states in between can be
 * checked.
 */
#pragma once
// The wallet and the NFT link in one scene, over the scripted wallet backend and a scripted
// WalletConnect client: the test approves, refuses and signs as the wallet app would.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../wallet/WalletFixture.h"
#include "framework/Prefs.h"
#include "nft/MetamaskController.h"
#include "nft/NFTScene.h"
#include "nft/NFTScreens.h"
#include "platform/Platform.h"
#include "platform/WalletConnect.h"

namespace NFTTest {

class FakeWalletConnect final : public Platform::WalletConnectClient {
public:
    bool Connected() const override { return connected; }
    std::vector<std::string> Accounts() const override {
        // The field keeps the last approved address after a disconnect; callers see it only while
        // connected.
        return connected ? accounts : std::vector<std::string>{};
    }
    void LoadWalletRegistry(std::function<void(bool)> done) override {
        // Kept, not run: the load stays open until the test calls the entry with true or false.
        registryLoads.push_back(std::move(done));
    }
    std::map<std::string, Platform::WalletAppEntry> SupportedWallets() const override { return registry; }
    void SetSelectedWallet(const Platform::WalletAppEntry& entry) override { selected = entry.name; }
    void OpenDeepLink(const Platform::WalletAppEntry& entry) override { opened.push_back(entry.name); }
    void Disconnect() override {
        ++disconnects;
        // A second call is still counted but raises nothing, since the event belongs to the change
        // from connected to not connected.
        if (!connected) return;
        connected = false;
        if (onDisconnected) onDisconnected(Platform::WalletSession{});
    }
    bool HasSavedSession() const override { return !savedAddress.empty(); }
    void ResumeSavedSession() override {
        ++resumes;
        // The approval happens inside this call, so onConnected has run before it returns. With no
        // saved address only the count rises.
        if (!savedAddress.empty()) Approve(savedAddress);
    }
    void PersonalSign(const std::string& message, const std::string& address, SignCallback done) override {
        signRequests.push_back({message, address, std::move(done)});
    }

    // The wallet app approves a session for `address`.
    void Approve(const std::string& address) {
        // Set before onConnected is raised, so a handler that asks Connected() or Accounts() sees
        // the new session.
        connected = true;
        accounts = {address};
        if (onConnected) onConnected(Platform::WalletSession{"Test Wallet", accounts, 1});
    }
    void Fail(const std::string& reason) {
        if (onConnectFailed) onConnectFailed(reason);
    }
    void Sign(bool ok, const std::string& signatureOrError) {
        // A failed ASSERT leaves only this function; the test that called Sign goes on with the
        // failure recorded.
        ASSERT_FALSE(signRequests.empty()) << "no signature was asked for";
        // Requests are answered oldest first. The request is moved out and erased before its
        // callback runs, because the callback may ask for another signature and so change the
        // vector.
        auto request = std::move(signRequests.front());
        signRequests.erase(signRequests.begin());
        request.done(ok, signatureOrError);
    }

    struct SignRequest {
        std::string message;
        std::string address;
        SignCallback done;
    };
    bool connected = false;
    std::vector<std::string> accounts;
    std::map<std::string, Platform::WalletAppEntry> registry;
    std::vector<std::function<void(bool)>> registryLoads;
    std::string selected;
    std::vector<std::string> opened;
    int disconnects = 0;
    int resumes = 0;
    std::string savedAddress;  // a session saved by an earlier run
    std::vector<SignRequest> signRequests;
};

// 132 characters: "0x" and 65 bytes.
inline std::string Signature() {
    return "0x" + std::string(130, 'a');
}

// The "nft" object of a wallet reply.
struct NftReply {
    // Tests name only the fields they need in designated initialisers, which must follow the order
    // of declaration here.
    bool proven = true;
    bool verified = false;
    std::string partnerID;
    // The partner's share as a fraction: 0.25 is written as 0.25 for the partner and 0.75 for the
    // user. The withdraw tests treat a partner with a share above 0 as a guild.
    float partnerSplit = 0;
    float multiplier = 1.5f;
    int validNFTs = 0;
    std::string image = "https://nft.example/a.png";
    float bonus = 0;  // currentBonusAmount
    float total = 0;  // currentTotalAmount: the balance shown when above 0

    // Returns a fragment that begins with a comma, to be spliced into a wallet reply after its
    // other members. The cashout amounts are fixed and agree with each other: 60 + 30 = 90 with
    // the NFT, plus 40 without it is 130, less 20 for the partner leaves 110. They do not follow
    // partnerSplit. Strings go in unescaped, so they must hold no quotes.
    std::string Json() const {
        std::string nfts;
        // Ids count from 1: two NFTs give nft-1 and nft-2 with one comma between them, and none
        // gives an empty array.
        for (int i = 0; i < validNFTs; ++i)
            nfts += std::string(i ? "," : "") + "{\"id\":\"nft-" + std::to_string(i + 1) +
                    "\",\"image\":\"https://nft.example/" + std::to_string(i + 1) +
                    ".png\",\"multiplier\":1.5}";
        return ",\"nft\":{\"addressProven\":" + std::string(proven ? "true" : "false") +
               ",\"validNFTConnected\":" + (verified ? "true" : "false") + ",\"partnerID\":\"" + partnerID +
               "\",\"partnerName\":\"Knights\",\"nftImage\":\"" + image +
               "\",\"earningsMultiplier\":" + std::to_string(multiplier) +
               ",\"currentBonusAmount\":" + std::to_string(bonus) +
               ",\"currentTotalAmount\":" + std::to_string(total) +
               ",\"cashoutBreakdown\":{\"nftDisconnectedAmount\":40,"
               "\"totalBaseAmount\":"
               "100,\"nftConnectedEarnings\":{\"base\":60,\"bonus\":30,\"total\":90},\"withdrawAmounts\":{"
               "\"partner\":20,\"user\":110,\"split\":{\"user\":" +
               std::to_string(1 - partnerSplit) + ",\"partner\":" + std::to_string(partnerSplit) +
               "}}},\"validNFTs\":[" + nfts + "]}";
    }
};

class NFTScene : public WalletTest::WalletScene {
protected:
    void SetUp() override {
        client = std::make_shared<FakeWalletConnect>();
        if (withClient) Platform::SetWalletConnect(client);
        Torvan::Wallet::NFT::NFTSceneValues values;
        values.fakeAddress = fakeAddress;
        values.guildLogosURL = "https://logos.example/";
        Torvan::Wallet::NFT::AddStatusBadge(sceneValues, values);
        WalletTest::WalletScene::SetUp();
        // Needs the scene, the canvas and the withdraw screen, so it follows the base SetUp, while
        // the badge goes into the scene values before it.
        nft = Torvan::Wallet::NFT::AddNFT(*scene, canvas, values, parts.withdrawScreen);
        Tick();
    }
    void TearDown() override {
        WalletTest::WalletScene::TearDown();
        // The client goes after the scene is torn down, and must go, or the next test would start
        // with this one's client.
        Platform::SetWalletConnect(nullptr);
    }
    // Starts the wallet and the link controller (configuration with the link on or off), loading
    // complete, the wallet's first reply answered with `reply`.
    void StartAll(const std::string& reply = WalletTest::WalletReply(50), bool enabled = true) {
        nft.controller->InitializeController();
        Torvan::TorvanCommon::SetGameConfig(enabled ? "{\"metamaskEnabled\":true}"
                                                    : "{\"metamaskEnabled\":false}");
        Start(reply);
        Torvan::TorvanCommon::SetLoadingComplete(true);
        Tick();
    }
    Torvan::Wallet::NFT::MetamaskController& Link() { return *nft.controller; }
    Torvan::Wallet::NFT::NFTStatusKind LinkStatus() const { return nft.controller->NftStatus(); }

    // Answers the oldest waiting wallet request with a reply of balance 50 and this NFT part.
    void ReplyNft(const NftReply& part) {
        // One call answers one request, so something must have asked first: Approve, RefreshWallet
        // or NFTSelected, for example.
        server->Reply(WalletTest::WalletReply(50, 1'000'000, 0, 10, part.Json()));
        Tick();
    }

    // Read only in SetUp, like fakeAddress. A test that needs another value has to tear down,
    // change it and set up again.
    bool withClient = true;
    std::string fakeAddress;
    std::shared_ptr<FakeWalletConnect> client;
    Torvan::Wallet::NFT::NFTSceneParts nft;
};

}  // namespace NFTTest
