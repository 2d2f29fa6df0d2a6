// The NFT link against the reference backend in this process, with a wallet that signs with a
// real key: the address is proven, the wallet's two NFTs are offered, the chosen guild NFT
// multiplies the next win and splits the cash-out; a signature by another key gets no bonus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "NFTFixture.h"
#include "framework/Account.h"
#include "framework/BackendConfig.h"
#include "framework/FrameworkStartup.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "framework/support/LoopbackBackend.h"
#include "platform/KeyValueStore.h"
#include "platform/eth/Eth.h"
#include "server/domain/PlayerService.h"
#include "server/transport/ReferenceServer.h"

using namespace Torvan;
using namespace Torvan::Wallet;

namespace {

// The shipped registry's test key: it owns a personal rook (x1.5) and a guild king (x2, 20 %).
const std::string kOwnerKeyHex = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
// Another valid 32-byte key, whose address differs from the owner's.
const std::string kOtherKeyHex = "0123456789012345678901234567890123456789012345678901234567890123";

// Dereferences the parsed value without a check, so pass well-formed hex.
std::string Key(const std::string& hex) {
    return *Eth::FromHex(hex);
}

// A wallet app that approves at once and signs with its key (or, forging, with another).
class SigningWallet final : public Platform::WalletConnectClient {
public:
    // Equal keys make an honest wallet. With different ones it claims the address of the first and
    // signs with the second, which the server's proof must notice.
    SigningWallet(std::string key, std::string signingKey)
        : _key(std::move(key)), _signingKey(std::move(signingKey)) {}
    bool Connected() const override { return _connected; }
    // The address comes from _key even when forging, and the list stays empty until the wallet has
    // connected.
    std::vector<std::string> Accounts() const override {
        return _connected ? std::vector<std::string>{Eth::AddressFromPrivateKey(_key)}
                          : std::vector<std::string>{};
    }
    void LoadWalletRegistry(std::function<void(bool)> done) override { done(true); }
    // Exactly one entry, which Link relies on when it expects a single item in the chooser.
    std::map<std::string, Platform::WalletAppEntry> SupportedWallets() const override {
        return {{"mm", {"mm", "MetaMask", ""}}};
    }
    void SetSelectedWallet(const Platform::WalletAppEntry&) override {}
    void OpenDeepLink(const Platform::WalletAppEntry&) override {
        // Set before the callback, because Accounts() would otherwise hand an empty list to the
        // new session.
        _connected = true;
        if (onConnected) onConnected(Platform::WalletSession{"Signing Wallet", Accounts(), 1});
    }
    void Disconnect() override {}
    bool HasSavedSession() const override { return false; }
    void ResumeSavedSession() override {}
    // Answers inside the call, so a caller must be ready for done to run before PersonalSign
    // returns.
    void PersonalSign(const std::string& message, const std::string&, SignCallback done) override {
        done(true, Eth::PersonalSign(message, _signingKey));
    }

private:
    std::string _key, _signingKey;
    bool _connected = false;
};

// Runs the real client scene and the reference server together in one process. SetUp starts the
// server on prepared data, StartGame builds the client against it, and the tests then drive frames
// until the server's answers have arrived.
class NFTBackend : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped data with the link switched on in the game configuration.
        const std::filesystem::path dir = backend.MakeDir("nft");
        // The data is copied to a directory of its own because the configuration is edited below,
        // and the shipped files must stay as they are.
        std::filesystem::copy(std::string(CHESSPUZZLE_ASSETS_DIR) + "/server", dir / "server",
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(std::string(CHESSPUZZLE_ASSETS_DIR) + "/levels.json", dir / "levels.json");
        for (const auto& entry : std::filesystem::directory_iterator(dir / "server" / "config")) {
            // rfind with position 0 matches at the start alone, so this skips files whose names do
            // not begin with "config".
            if (entry.path().filename().string().rfind("config", 0) != 0) continue;
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Closed before the same path is opened for writing further down.
            in.close();
            const std::string off = "\"metamaskEnabled\": false";
            // Replaces the first exact match, spacing included. A file without that text is
            // written back unchanged, so a reformatted configuration would leave the link switched
            // off.
            if (const size_t at = text.find(off); at != std::string::npos)
                text.replace(at, off.size(), "\"metamaskEnabled\": true");
            std::ofstream(entry.path()) << text;
        }
        Server::ServerOptions options;
        options.dataDir = dir.string();
        // The lambda holds its own share of the counter and not the fixture. The server's time
        // stands still at the value stored here until a test stores another, and the atomic lets a
        // server thread read it meanwhile.
        auto now = serverNow;
        serverNow->store(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
        options.clock = [now] { return now->load(); };
        // The demo NFT registry (the shipped server has none), and wins that come from no game:
        // credited without a proof, as for clients from before them.
        std::ifstream demo(std::string(CHESSPUZZLE_ASSETS_DIR) + "/server/demo-nfts.json");
        nlohmann::json settings = nlohmann::json::parse(demo);
        settings["requireWinProof"] = false;
        options.settingsOverrideJson = settings.dump();
        // Start reports failure as text; an empty string means the server is running.
        ASSERT_EQ(backend.Start("nft", options), "");
    }
    void TearDown() override {
        // The scene goes first, so its components are gone before the framework state, the wallet
        // client and the server are taken away from under them.
        scene.reset();
        TestSupport::ResetAll();
        Platform::SetWalletConnect(nullptr);
        backend.Stop();
    }
    // One turn of the game: Qt events run first, so answers that have arrived are seen by the tick
    // that follows. Game time moves by a fixed 1/60 s, however long the turn really took.
    void Frame() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.Advance(1.0 / 60);
        scene->Tick();
    }
    // The deadline is real time, since server answers take real time. The condition is checked
    // after a frame, so at least one frame runs even when it already holds.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    // Builds a fresh client. signingKey is hex and decides whether the wallet is honest, while the
    // claimed address stays the owner's. It returns void because the ASSERT macros need that.
    void StartGame(const std::string& signingKey) {
        TestSupport::ResetAll();
        Platform::SetWalletConnect(std::make_shared<SigningWallet>(Key(kOwnerKeyHex), Key(signingKey)));
        // An empty store in memory, so nothing saved by an earlier run can affect the start.
        LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
        BackendConfig::Current() = BackendConfig{};
        ASSERT_EQ(ConfigureBackend({{"backend", backend.server->BaseUrl()}}).Error(), "");
        scene = std::make_unique<Runtime::Scene>(clock.AsClock());
        AddCloudClient(*scene);
        Runtime::GameObject* canvas = scene->CreateObject("Canvas");
        canvas->AddComponent<Runtime::UiRect>();
        canvas->AddComponent<Runtime::Canvas>();
        NFT::NFTSceneValues nftValues;
        WalletSceneValues walletValues;
        // The badge is given both sets of values before they are passed on, and the wallet is
        // built before the NFT part, which needs its withdraw screen.
        NFT::AddStatusBadge(walletValues, nftValues);
        wallet = AddWallet(*scene, canvas, walletValues);
        nft = NFT::AddNFT(*scene, canvas, nftValues, wallet.withdrawScreen);
        source = scene->CreateObject("Board", canvas)->AddComponent<Runtime::UiRect>();
        auto* loading = AddLoadingPipeline(*scene);
        // Waits for the pipeline to leave Running, whatever the outcome, and for the first wallet
        // to arrive, because WinLevel measures differences from that amount.
        ASSERT_TRUE(RunUntil([&] {
            return loading->GetOutcome() != TorvanLoading::Outcome::Running &&
                   TorvanWalletController::GotInitialWallet;
        })) << TorvanLoading::CurrentStatus;
    }
    // Links the wallet from the NFT wallet screen's chooser.
    void Link() {
        // The screen change gets a frame of its own before the chooser is opened on it. The
        // server's check of the signature takes longer than this method, so callers go on with
        // RunUntil.
        Event::Transition::GoToNFTWallet();
        Frame();
        nft.walletScreen->TryShowChooser();
        auto* chooser = nft.walletScreen->GetParts().chooseWalletPopup;
        ASSERT_EQ(chooser->Items().size(), 1u);
        chooser->Items()[0]->Select();
        chooser->Connect();
    }
    // Returns how much the shown amount grew. It is read again after the server has answered and
    // the juice has ended, so the difference covers the whole win. A refused win also counts as
    // answered and shows up as a wrong difference.
    float WinLevel() {
        const float before = Shown();
        bool answered = false;
        Event::SetWalletJuiceStartPosition(source, -1);
        Event::TryAddNextWinToWallet([&](const std::string&, const OptResponse&) { answered = true; },
                                     nullptr);
        EXPECT_TRUE(RunUntil([&] { return answered; }));
        EXPECT_TRUE(RunUntil([&] { return !wallet.controller->DoingJuice(); }));
        return Shown() - before;
    }
    float Shown() const { return Event::GetWalletAmount.AskOr(-1.0f); }

    TestSupport::LoopbackBackend backend;
    std::shared_ptr<std::atomic<int64_t>> serverNow = std::make_shared<std::atomic<int64_t>>(0);
    Runtime::ManualClock clock;
    std::unique_ptr<Runtime::Scene> scene;
    WalletSceneParts wallet;
    NFT::NFTSceneParts nft;
    // Owned by the scene, like the objects behind wallet and nft, so it is valid until the scene
    // is reset.
    Runtime::UiRect* source = nullptr;
    TestSupport::FrameworkState state;
};

TEST_F(NFTBackend, AProvenWalletPicksOneOfTwoNFTsAndTheGuildNFTDoublesTheWinAndSplitsTheCashOut) {
    StartGame(kOwnerKeyHex);
    Link();
    ASSERT_TRUE(RunUntil([&] { return nft.selectScreen->Object().ActiveInHierarchy(); }))
        << "the choice of the wallet's two NFTs";
    EXPECT_TRUE(TorvanWalletController::LastNFTResponse->addressProven);
    const auto& items = nft.selectScreen->Items();
    ASSERT_EQ(items.size(), 2u);
    // Looked up by ID, so the test does not depend on the order in which the server lists the two.
    auto king =
        std::find_if(items.begin(), items.end(), [](auto* item) { return item->nftID() == "king-0001"; });
    ASSERT_NE(king, items.end());
    (*king)->Select();
    nft.selectScreen->Apply();
    ASSERT_TRUE(RunUntil([&] { return nft.controller->NftStatus() == NFT::NFTStatusKind::Connected; }));
    EXPECT_EQ(nft.controller->GetNFTType(), NFT::NFT_Type::Guild);
    // The controller's multiplier reads 1 although the king counts double; the doubling shows in
    // the amount of the win, 10 x 2 = 20.
    EXPECT_FLOAT_EQ(nft.controller->Multiplier(), 1.0f);

    EXPECT_FLOAT_EQ(WinLevel(), 20) << "10 a win, doubled";
    // The amount on screen must match the total in the server's last response, so the bonus is not
    // a matter of display alone.
    EXPECT_FLOAT_EQ(Shown(), TorvanWalletController::LastResponse->TotalAmount());

    Event::Transition::GoToWithdraw();
    Frame();
    const auto& context = nft.withdrawContext->GetParts();
    EXPECT_TRUE(context.guildTakeElement->ActiveInHierarchy());
    EXPECT_EQ(context.guildTakeLabel->GetText(), "Knights Guild Take (-20%)");
}

TEST_F(NFTBackend, ASignatureByAnotherKeyIsRefusedAndTheWinPaysNoBonus) {
    StartGame(kOtherKeyHex);
    int errors = 0;
    // Listening starts before Link, so an error raised during linking is counted too. errors is
    // declared first and so outlives the connection that refers to it.
    Runtime::Connection watch = NFT::Events::ConnectError.Connect([&] { ++errors; });
    Link();
    ASSERT_TRUE(RunUntil([&] { return errors > 0; })) << "the refused proof is shown";
    EXPECT_EQ(nft.controller->NftStatus(), NFT::NFTStatusKind::Error);
    EXPECT_FALSE(nft.selectScreen->Object().ActiveInHierarchy());
    // Raises the choice directly, past the select screen that stayed closed: an unproven wallet
    // must not obtain the king this way either.
    NFT::Events::NFTSelected("king-0001");
    // The condition is never true, so this simply runs frames for half a second and gives a late
    // answer time to arrive.
    RunUntil([&] { return false; }, 0.5);
    EXPECT_FALSE(nft.controller->VerifiedNFT());
    // The plain 10, where the proven king would have made it 20.
    EXPECT_FLOAT_EQ(WinLevel(), 10);
}

}  // namespace
