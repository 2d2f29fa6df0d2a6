/*
 * Runs the earnings wallet on the client. Start-up goes from the game settings to a wallet
 * request, whose reply shows or withholds the badge and completes initialization. Later requests
 * go out through Send, and their accepted wallet data is raised as events; the controller's own
 * listener feeds those into UpdateData, which checks the balance, stores the reply and the server
 * time, and lets BalanceAnimation show the increase. The last reply and the server clock are
 * static state, so order matters: callers that need the balance before a reply must read it before
 * that reply is raised.
 */
#include "wallet/TorvanWalletController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "framework/BackendConfig.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "platform/Device.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "wallet/Juice.h"
#include "wallet/RewardWallet.h"
#include "wallet/screens/NFTScreenSlots.h"
#include "wallet/screens/WithdrawScreen.h"
#include "wallet/screens/TorvanScreen.h"

namespace Torvan::Wallet {

namespace {

constexpr const char* kTag = "[Wallet] ";

// Whether the NFT bonus counted as verified when the previous reply had been applied.
bool g_nftVerified = false;

// The largest balance taken as money: the wallet's other amounts on the wire are 32-bit
// integers, so a balance beyond them cannot be credited or paid out consistently.
constexpr double kMaxBalance = 2147483647.0;

// The comparison is made in double because the limit has no exact float: it would round up to
// 2147483648 and let that value through. As it stands, 2147483520 is the largest float accepted.
// NaN and infinities fail the first test.
bool IsMoney(float amount) {
    return std::isfinite(amount) && amount >= 0 && static_cast<double>(amount) <= kMaxBalance;
}

// Why the reply's balance cannot be shown as money (negative, not finite, enormous); empty
// when it can.
std::string BalanceProblem(const BaseResponse& response) {
    if (!IsMoney(response.currentAmount)) return "currentAmount " + std::to_string(response.currentAmount);
    if (response.nft) {
        const NFTServerInfo& nft = *response.nft;
        // A total of 0 or less is not used as the balance; anything above it is.
        if (nft.currentTotalAmount > 0 && !IsMoney(nft.currentTotalAmount))
            return "nft.currentTotalAmount " + std::to_string(nft.currentTotalAmount);
        // Unlike the balances, the bonus may be negative; only its size is limited.
        if (!std::isfinite(nft.currentBonusAmount) || std::fabs(nft.currentBonusAmount) > kMaxBalance)
            return "nft.currentBonusAmount " + std::to_string(nft.currentBonusAmount);
    }
    return {};
}

// Reads a wallet reply. One whose balance is not money is refused like an unreadable one, so
// the badge keeps the last good balance.
template <class T>
std::optional<T> ReadReply(const std::string& text, const char* what) {
    // There are two levels of emptiness here: the parse can fail, which is logged, or it can
    // succeed and hold no value, which is passed on as an empty result without a log line. Callers
    // see the same nullopt for both and for a refused balance.
    auto parsed = Json::Parse<T>(text);
    if (!parsed.Ok()) {
        Debug::Log(std::string(kTag) + what + " reply could not be read: " + parsed.Error(), LogLevel::Error);
        return std::nullopt;
    }
    if (*parsed) {
        if (std::string problem = BalanceProblem(**parsed); !problem.empty()) {
            Debug::Log(std::string(kTag) + what +
                           " reply refused, its balance is not an amount of money: " + problem,
                       LogLevel::Error);
            return std::nullopt;
        }
    }
    return std::move(*parsed);
}

// What a win came to, for the level flow. Read before the reply is applied, so the last
// applied reply (or else the shown balance) is the balance before the win.
Chess::Game::RewardOutcome WinOutcome(const std::string& error, const OptResponse& response,
                                      const std::optional<WinConfig>& config, float shown) {
    // If the last applied total was 120 and the reply says 150, earned is 30; a lower total gives
    // 0, not a loss. With an error earned stays 0, but the wait is still worked out from the known
    // config, which is how "Win Not Ready" can tell the player how long is left.
    Chess::Game::RewardOutcome outcome;
    outcome.error = error;
    EpochMs now = TorvanWalletController::ServerTime();
    EpochMs nextWin = config ? config->NextWinTime() : 0;
    if (response && error.empty()) {
        const OptResponse& last = TorvanWalletController::LastResponse;
        outcome.earned = std::max(0.0f, response->TotalAmount() - (last ? last->TotalAmount() : shown));
        // The reply's own clock replaces the extrapolated one, so that the wait is measured
        // between two times of the same reply. A next win at 65,000 ms against a server time of
        // 60,000 ms gives 5 seconds.
        now = response->ServerTime();
        if (response->winConfig) nextWin = response->winConfig->NextWinTime();
    }
    if (nextWin > now) outcome.secondsToNextWin = static_cast<double>(nextWin - now) / 1000.0;
    return outcome;
}

}  // namespace

TorvanWalletController::TorvanWalletController() : TorvanWalletController(Options()) {}

TorvanWalletController::TorvanWalletController(Options options, Torvan::InitializationTime time)
    : TorvanPackageController(time), _options(std::move(options)), _balance(BalanceContext()) {}

// The constructor calls this before there is a wallet or a badge, so those are passed as functions
// that look them up when the animation needs them. The spawner and the sprite are taken from the
// options right away.
BalanceAnimation::Context TorvanWalletController::BalanceContext() {
    BalanceAnimation::Context context;
    context.spawner = _options.juiceSpawner;
    context.coinSprite = _options.juiceSprite;
    context.wallet = [this] { return _wallet.get(); };
    context.target = [this] { return _walletDisplay ? _walletDisplay->IconRectTransform() : nullptr; };
    context.nftVerified = [this] { return IsNFTVerified(); };
    context.lastNftBonus = [] {
        return LastNFTResponse ? std::optional<float>(LastNFTResponse->currentBonusAmount) : std::nullopt;
    };
    context.startRoutine = [this](Runtime::Routine routine) { StartRoutine(std::move(routine)); };
    context.life = LifeToken();
    return context;
}

// Carries the last server time forward by the scene clock, so the device's own date plays no part.
// A reply of 1,000,000 ms taken at second 12.0 reads as 1,002,500 ms at second 14.5.
EpochMs TorvanWalletController::ServerTime() {
    double now = _clock ? _clock->TimeSinceStart() : 0.0;
    const EpochMs elapsed = static_cast<EpochMs>(std::llround((now - _secondsSinceServerTimeSet) * 1000.0));
    // A server clock at an end of the range stays there rather than wrapping around.
    constexpr EpochMs kLatest = std::numeric_limits<EpochMs>::max();
    constexpr EpochMs kEarliest = std::numeric_limits<EpochMs>::min();
    // The limit is tested by subtracting from the end of the range, because the sum itself could
    // overflow, which is undefined for signed integers.
    if (elapsed > 0 && _lastServerTime > kLatest - elapsed) return kLatest;
    if (elapsed < 0 && _lastServerTime < kEarliest - elapsed) return kEarliest;
    return _lastServerTime + elapsed;
}

// Any new static member or file-level variable that carries wallet state has to be cleared here
// too, or it leaks from one test into the next.
void TorvanWalletController::ResetForTests() {
    WalletEnabled = false;
    GotInitialWallet = false;
    LastResponse.reset();
    LastNFTResponse.reset();
    _lastServerTime = 0;
    _secondsSinceServerTimeSet = 0;
    _clock = nullptr;
    g_nftVerified = false;
}

namespace {
// Tests start from the process-wide state of a fresh start (Runtime::ResetStaticState).
const Runtime::StaticStateReset g_stateReset{&TorvanWalletController::ResetForTests};
}  // namespace

// ---- start-up -----------------------------------------------------------------------------

void TorvanWalletController::Awake() {
    TorvanPackageController::Awake();
    // Screens are handed over at load time, whichever controller initialises first.
    Listen(Event::CacheUI,
           [this](Runtime::GameObject* object, Screens::ScreenType type) { CacheDisplay(object, type); });
}

void TorvanWalletController::Init() {
    // The clock is set before anything is requested, because UpdateData stamps each server time
    // with it and ServerTime counts from that stamp.
    _clock = &GetTime();
    // The rest of start-up hangs on this reply: ParseSettings ends by asking for the wallet, and
    // the answer to that completes the initialization.
    TorvanCommon::GetGameSettings(Guard([this](const std::string& text) { ParseSettings(text); }), this);

    Listen(Event::OnLobbyReady, [this] { OnLobbyReady(); });
    Listen(Event::SetWalletJuiceStartPosition,
           [this](Runtime::UiRect* rect, float expected) { _balance.AddStartPosition(rect, expected); });
    Listen(Event::SetWalletJuiceStartPosition_NFT,
           [this](Runtime::UiRect* rect) { _balance.SetNftStartPosition(rect); });
    Listen(Event::GetWalletBalanceFromServer,
           [this](Runtime::UiRect* rect) { GetWalletBalanceFromServer(rect); });
    Listen(Event::OnRVWatched, [this](double r) { PostAdEvent("RV_Watched", r); });
    Listen(Event::OnInterWatched, [this](double r) { PostAdEvent("Inter_Watched", r); });
    Listen(Event::OnBannerShown, [this](double r) { PostAdEvent("Banner_Shown", r); });
    Listen(Event::RefreshWallet, [this] { RefreshWallet(); });
    Listen(Event::TryAddToWallet_NoCallback,
           [this](float amount) { TryAddToWallet(amount, nullptr, nullptr); });
    Listen(Event::TryAddNextWinToWallet_NoCallback, [this] { TryAddNextWinToWallet(nullptr, nullptr); });
    Listen(Event::TryAddToWallet, [this](float amount, ReplyCallback reply, DoneCallback done) {
        TryAddToWallet(amount, reply, done);
    });
    Listen(Event::TryAddNextWinToWallet,
           [this](ReplyCallback reply, DoneCallback done) { TryAddNextWinToWallet(reply, done); });
    Listen(Event::AttemptWithdraw,
           [this](float amount, std::string account) { AttemptWithdraw(amount, account); });
    Listen(Event::OnJackpotClaimStart, [this](ClaimJackpotPayload payload) { OnJackpotClaimStart(payload); });
    Listen(Event::GetNFTChallenge, [this](ChallengeCallback done) { GetNFTChallenge(std::move(done)); });
    Listen(Event::ProveNFTAddress, [this](std::string signature, ProveCallback done) {
        ProveNFTAddress(signature, std::move(done));
    });
    Listen(Event::SetWalletDisplayActive, [this](bool on) { SetWalletDisplayActive(on); });
    Listen(Event::SetWalletClickable, [this](bool on) { SetWalletClickable(on); });
    Listen(Event::SetWalletIncrementable, [this](bool on) { SetWalletIncrementable(on); });
    Listen(Event::OnServerResponse,
           [this](OptResponse response, std::string context) { UpdateData(response, context); });
    Listen(Event::GetWinConfig, [this] { return _config; });
    Listen(Event::GetWithdrawParticles, [this] { return _options.withdrawParticleSystem; });
    // Counts as unsupported until a first reply has been applied.
    Listen(Event::ZebedeeSupported, [] { return LastResponse ? LastResponse->zebedeeSupported : false; });

    using T = Event::Transition;
    Listen(T::HideWelcome, [this] { TryHideDisplay(_welcomeScreen); });
    Listen(T::ShowMoreInfo, [this] { OpenLink(false); });
    Listen(T::GoToInfo, [this] {
        if (!TorvanCommon::InReview()) TryShowDisplay(_infoScreen, _options.infoScreenTemplate);
    });
    Listen(T::HideInfo, [this] { TryHideDisplay(_infoScreen); });
    // Withdrawing does not open while a balance animation is running, since the amount on show is
    // still changing then. The badge is hidden for as long as the screen is up, and HideWithdraw
    // brings it back.
    Listen(T::GoToWithdraw, [this] {
        if (TorvanCommon::InReview() || _balance.Running()) return;
        SetWalletDisplayActive(false);
        TryShowDisplay(_withdrawScreen, _options.withdrawScreenTemplate);
    });
    Listen(T::HideWithdraw, [this] {
        SetWalletDisplayActive(true);
        TryHideDisplay(_withdrawScreen);
    });
    Listen(T::OpenZebedee, [this] { OpenLink(false); });
    Listen(T::OpenLightningWallet, [this] { OpenLink(true); });
    Listen(T::GoToNFTWallet, [this] {
        if (!TorvanCommon::InReview()) TryShowDisplay(_nftWalletScreen, _options.nftWalletScreenTemplate);
    });
    Listen(T::HideNFTWallet, [this] { TryHideDisplay(_nftWalletScreen); });
    Listen(T::GoToNFTSelect, [this](std::vector<ValidNFT> nfts) {
        if (TorvanCommon::InReview()) return;
        // The slot is filled by TryShowDisplay, so the list can be handed over only after that
        // call has succeeded.
        if (TryShowDisplay(_nftSelectScreen, _options.nftSelectScreenTemplate) && _nftSelectScreen)
            _nftSelectScreen->setInfo(nfts);
    });
    Listen(T::HideNFTSelect, [this] { TryHideDisplay(_nftSelectScreen); });

    Listen(TorvanCommon::OnWalletData, [this](const std::string& text) { TryParseWallet(text); });

    // The level flow's way to the wallet.
    using Chess::Game::RewardWallet;
    Listen(RewardWallet::SetWalletJuiceStartPosition,
           [](Runtime::UiRect* rect, float expected) { Event::SetWalletJuiceStartPosition(rect, expected); });
    Listen(
        RewardWallet::TryAddNextWinToWallet,
        [this](const RewardWallet::ReplyCallback& reply, const RewardWallet::DoneCallback& done) {
            // An absent reply callback is passed on as an empty one rather than wrapped, so that
            // the null checks further down still recognise it. The wrapper runs before the reply
            // is applied, which WinOutcome depends on.
            TryAddNextWinToWallet(
                reply ? ReplyCallback([this, reply](const std::string& error, const OptResponse& response) {
                    reply(WinOutcome(error, response, _config, Shown()));
                })
                      : ReplyCallback(),
                done);
        });
    // Kept until the next add request, which takes it whether or not that request is sent; a
    // second proof set before then replaces the first.
    Listen(RewardWallet::SetNextWinProof, [this](const Chess::Game::WinProof& proof) {
        _nextWinProof = WinProofRecord{proof.level, proof.moves};
    });
    Listen(RewardWallet::GetWalletAmount, [this] { return Shown(); });
    // Builds the answer from the last reply with only the balance changed. The NFT part is dropped
    // because a positive total in it would be used as the balance in place of the given amount.
    // The result takes the same event path as a real reply.
    Listen(RewardWallet::OnServerResponse, [](float amount) {
        BaseResponse response = LastResponse.value_or(BaseResponse{});
        response.currentAmount = amount;
        response.nft.reset();
        Event::OnServerResponse(response, std::string());
    });
    Listen(Event::OnWalletSetJuiceComplete,
           [](float before, float after) { RewardWallet::OnWalletSetJuiceComplete(before, after); });

    _withdrawValidation.Init(GetScene(), LifeToken());
}

// The clock pointer is static and may already belong to another controller's scene, so it is
// cleared only if it is still this one's. Left in place, it would point into a destroyed scene.
void TorvanWalletController::OnDestroy() {
    _wallet.reset();
    if (_clock == &GetTime()) _clock = nullptr;
}

// The same text is parsed three times for three independent groups of settings, so a mistake in
// one group costs only that group. The wallet is requested at the end in every case, since
// initialization waits for its reply.
void TorvanWalletController::ParseSettings(const std::string& settings) {
    auto toast = Json::Parse<UI::WalletDisplay::ToastSettingsWrapper>(settings);
    if (toast.Ok()) {
        _toastSettings = *toast;
    } else {
        Debug::Log(std::string(kTag) + "walletToastSettings could not be read: " + toast.Error(),
                   LogLevel::Warning);
    }
    auto links = Json::Parse<WalletLinks>(settings);
    if (links.Ok()) {
        _walletLinks = *links;
    } else {
        Debug::Log(std::string(kTag) + "wallet links could not be read: " + links.Error(), LogLevel::Warning);
    }
    // Applies the reminder settings to a badge that already exists; for one created later,
    // OnStartupReply does the same.
    if (_walletDisplay && !TorvanCommon::InReview() && _toastSettings && _toastSettings->walletToastSettings)
        _walletDisplay->SetReminderSettings(*_toastSettings->walletToastSettings);
    auto qualifiers = Json::Parse<QualifierWrapper>(settings);
    if (const auto read = qualifiers.ValueOr(std::nullopt)) {
        _overrideConfigQualifier = read->overrideConfigQualifier;
        // An empty qualifier in the settings is treated as none given.
        _awsQualifier = read->walletQualifier.empty() ? Qualifier{} : read->walletQualifier;
        _httpQualifier = read->walletHTTPQualifier.empty() ? Qualifier{} : read->walletHTTPQualifier;
    } else if (!qualifiers.Ok()) {
        Debug::Log(std::string(kTag) + "wallet qualifiers could not be read: " + qualifiers.Error(),
                   LogLevel::Warning);
    }
    GetWallet();
}

// The configured HTTP qualifier is used only when the settings ask for the override; otherwise the
// call goes out with a default one.
Qualifier TorvanWalletController::CallQualifier() const {
    return _overrideConfigQualifier ? _httpQualifier : Qualifier{};
}

std::string TorvanWalletController::Endpoint() const {
    return BackendConfig::Current().apiBase + "/{0}/wallet";
}

template <class P>
void TorvanWalletController::Send(const P& payload, RawCallback callback) {
    // All wallet requests share this path, so their reply handlers get the same wrapping: Guard
    // around the callback, and destruction deferred for as long as the handler runs. The scene is
    // captured by pointer so that the deferral does not have to go through the controller.
    Runtime::Scene* scene = &GetScene();
    RawCallback guarded =
        Guard([scene, callback = std::move(callback)](const std::string& error, const std::string& text) {
            // A reply handler may destroy objects and keep using them until it returns.
            Runtime::Scene::DeferDestruction guard(*scene);
            callback(error, text);
        });
    TorvanCommon::CallServer(ServerRequestType::HTTP, Endpoint(), payload, std::move(guarded),
                             CallQualifier());
}

void TorvanWalletController::GetWallet() {
    // Existing account information is left alone; only when there is none does the device's
    // identifier stand in for it.
    if (!TorvanEvents::GetAccountInfo())
        TorvanEvents::SetAccountInfo(Platform::GetDevice().UniqueId(), std::nullopt, std::nullopt);
    Send(GetWalletPayload(),
         [this](const std::string& error, const std::string& text) { OnStartupReply(error, text); });
}

void TorvanWalletController::OnStartupReply(const std::string& error, const std::string& text) {
    // The response stays empty after a failed request, an empty text or an unreadable reply, and
    // all of these end in the same branch as an inactive wallet: switched off, but with
    // initialization completed, so a dead backend does not hold up loading.
    OptResponse response;
    if (error.empty() && !text.empty()) {
        if (auto read = ReadReply<GetWalletResponse>(text, "wallet"))
            response = static_cast<BaseResponse>(*read);
    } else if (!error.empty()) {
        Debug::Log(std::string(kTag) + "wallet request failed: " + error, LogLevel::Warning);
    }
    if (response && response->active) {
        WalletEnabled = true;
        ShowWalletDisplay();
        // Passes the remembered setting to the badge just created, because SetWalletClickable may
        // have been called while there was no badge to receive it.
        SetWalletClickable(_walletClickable);
        if (_walletDisplay && _toastSettings && _toastSettings->walletToastSettings &&
            !TorvanCommon::InReview())
            _walletDisplay->SetReminderSettings(*_toastSettings->walletToastSettings);
        // The flags are set and OnWalletEnabled is raised before the data goes out, so whoever
        // listens for the reply already finds the wallet enabled.
        GotInitialWallet = true;
        OnWalletEnabled(true);
        RaiseApplied(text, response, std::string());
    } else {
        WalletEnabled = false;
        GotInitialWallet = false;
        OnWalletEnabled(false);
    }
    // Refreshes answer here too; loading is told only once.
    if (Status() != ControllerStatus::Initialized) CompleteInitialization();
}

void TorvanWalletController::RaiseApplied(const std::string& text, const OptResponse& response,
                                          const std::string& context) {
    // The raw text goes first, then the parsed reply. The second event is what updates this
    // controller, through its own listener set up in Init, so when this returns the data has been
    // through UpdateData.
    Event::OnRawServerResponse(text, context);
    Event::OnServerResponse(response, context);
}

// ---- applying data -------------------------------------------------------------------------

void TorvanWalletController::TryParseWallet(const std::string& text) {
    if (text.empty()) return;
    // Goes straight to UpdateData, so wallet data arriving this way does not raise the two
    // response events.
    if (auto response = ReadReply<BaseResponse>(text, "wallet data")) UpdateData(response, std::string());
}

void TorvanWalletController::UpdateData(const OptResponse& response, const std::string&) {
    if (!response) return;
    // Every source of wallet data comes through here, not only the replies read above.
    if (std::string problem = BalanceProblem(*response); !problem.empty()) {
        Debug::Log(
            std::string(kTag) + "wallet data ignored, its balance is not an amount of money: " + problem,
            LogLevel::Error);
        return;
    }
    Debug::Log(std::string("Got new data:\n") + Json::Write(*response), LogLevel::Info);
    // The stored reply, the NFT part and the server time are all replaced before the animation
    // starts, so anything it looks up belongs to the new reply. Only the verified flag is left for
    // the end of the method.
    LastResponse = response;
    LastNFTResponse = response->nft;
    _lastServerTime = response->ServerTime();
    // Paired with the server time above; the two must change together, or ServerTime would add the
    // wrong span.
    _secondsSinceServerTimeSet = _clock ? _clock->TimeSinceStart() : 0.0;
    if (_wallet) {
        _balance.ShowIncrease(*response);
    } else {
        // The first reply only creates the wallet at its amount; with no earlier balance there is
        // no increase to animate.
        _wallet = std::make_unique<Wallet>(response->currentAmount);
    }
    // A reply without a win config keeps the earlier one, so the win gate goes on working after
    // replies that say nothing about it.
    if (response->winConfig) _config = response->winConfig;
    // Updated after ShowIncrease, so that an animation begun there can still tell whether the
    // bonus was verified before this reply.
    g_nftVerified = response->nft && response->nft->validNFTConnected;
}

bool TorvanWalletController::IsNFTVerified() const {
    return g_nftVerified;
}

// ---- adding --------------------------------------------------------------------------------

void TorvanWalletController::TryAddNextWinToWallet(ReplyCallback onReply, DoneCallback onDone) {
    // The 0 used without a config is not sent: TryAddToWallet turns the request down in that case.
    TryAddToWallet(_config ? static_cast<float>(_config->amountPerWin) : 0.0f, std::move(onReply),
                   std::move(onDone));
}

void TorvanWalletController::TryAddToWallet(float amount, ReplyCallback onReply, DoneCallback onDone) {
    // A game proves one credit at most: this one, or none if this one is not sent.
    std::optional<WinProofRecord> proof = std::exchange(_nextWinProof, std::nullopt);
    // A win is held back until the server's next win time is reached: with that time at 10,000 ms,
    // 9,999 is too early and 10,000 passes. Without a config there is no known time, so nothing is
    // sent.
    if (!_config || _config->NextWinTime() > ServerTime()) {
        // No coins will fly for this win: its start point must not serve a later one.
        _balance.ClearStartPositions();
        // The last reply goes out again; its time says nothing new of the server's clock, which
        // has run on since. Taken again, it would set the clock back and keep the gate shut for
        // as long as the player keeps winning early.
        const EpochMs serverTime = _lastServerTime;
        const double serverTimeSetAt = _secondsSinceServerTimeSet;
        Event::OnRawServerResponse(std::string(), std::string());
        Event::OnServerResponse(LastResponse, std::string());
        // Raising the event has just made UpdateData overwrite both values, so they are put back
        // as a pair.
        _lastServerTime = serverTime;
        _secondsSinceServerTimeSet = serverTimeSetAt;
        // The caller still gets both callbacks, the outcome first, so the level flow can go on
        // without a credit.
        if (onReply) onReply("Win Not Ready", std::nullopt);
        if (onDone) onDone();
        return;
    }
    AddToWalletPayload payload;
    payload.amountToAdd = amount;
    payload.winProof = std::move(proof);
    Send(payload, [this, onReply, onDone](const std::string& error, const std::string& text) {
        OnAddReply(error, text, onReply, onDone);
    });
}

void TorvanWalletController::OnAddReply(const std::string& error, const std::string& text,
                                        ReplyCallback onReply, DoneCallback onDone) {
    OptResponse response;
    // The text is read even when there is an error, so the caller gets whatever the server sent
    // along with it.
    if (!text.empty()) response = ReadReply<BaseResponse>(text, "add");
    if (!error.empty()) Debug::Log(std::string(kTag) + "add request failed: " + error, LogLevel::Warning);
    // Must run before RaiseApplied below: the level flow's wrapper works out the earnings by
    // comparing this response with LastResponse, and once the reply is applied the two would be
    // equal and the win would come out as 0.
    if (onReply) onReply(error, response);
    bool valid = error.empty() && !text.empty() && response;
    // A failed add, or one the server answered without an increase (early, or over the day's
    // cap), flies no coins now or later: its start point must not serve a later increase.
    if (!valid || !_wallet || response->TotalAmount() <= _wallet->Amount()) _balance.ClearStartPositions();
    // Wait for the coins only when this reply will fly some: a lower or paused balance raises no
    // completion, and the done callback must still run.
    bool waitForCoins = valid && onDone && _wallet && !_balance.StartPositions().empty() &&
                        _balance.Incrementable() && response->TotalAmount() > _wallet->Amount();
    // For example, with 100 shown, a start position set and counting allowed, a reply of 130 makes
    // the done callback wait for the coins, while a reply of 100 lets it run at once. The hook is
    // added before the reply is applied because the animation starts from there and its end must
    // not be missed.
    if (waitForCoins) {
        // Shared by the copies of the handler, so the done callback runs at most once even if the
        // signal reaches it again.
        auto fired = std::make_shared<bool>(false);
        Event::OnWalletSetJuiceComplete.AddOnce([onDone, fired](float, float) {
            if (*fired) return;
            *fired = true;
            onDone();
        });
    }
    // Applying the add reply.
    if (valid) RaiseApplied(text, response, std::string());
    // Runs after the reply has been applied, so a caller that did not have to wait for coins
    // already sees the new balance.
    if (!waitForCoins && onDone) onDone();
}

// ---- other requests -------------------------------------------------------------------------

void TorvanWalletController::GetWalletBalanceFromServer(Runtime::UiRect* focus) {
    GetWalletPayload payload;
    TorvanCommon::ShowLoading();
    // The start position is set before the request goes out, so it is in place when the reply
    // raises the balance. The -1 stands for whatever amount the server answers.
    Event::SetWalletJuiceStartPosition(focus, -1.0f);
    Send(payload, [this](const std::string& error, const std::string& text) {
        // Comes before the early returns, so the loading display goes away on a failed or empty
        // reply too.
        TorvanCommon::HideLoading();
        if (!error.empty() || text.empty()) return;
        auto read = ReadReply<GetWalletResponse>(text, "balance");
        if (!read || !read->active) return;
        RaiseApplied(text, static_cast<BaseResponse>(*read), std::string());
    });
}

void TorvanWalletController::PostAdEvent(const std::string& name, double revenue) {
    PostEventDataPayload payload;
    payload.eventData.name = name;
    payload.eventData.adRevenue = revenue;
    // The reply is applied like any other wallet reply, so an ad that pays something shows up in
    // the balance without a further request.
    Send(payload, [this](const std::string& error, const std::string& text) {
        if (!error.empty() || text.empty()) return;
        if (auto read = ReadReply<BaseResponse>(text, "ad event")) RaiseApplied(text, read, std::string());
    });
}

void TorvanWalletController::OnJackpotClaimStart(const ClaimJackpotPayload& payload) {
    Runtime::LogInfo("claiming jackpot...");
    Send(payload, [this](const std::string& error, const std::string& text) {
        if (!error.empty()) {
            Debug::Log(std::string(kTag) + "jackpot claim failed: " + error, LogLevel::Error);
            return;
        }
        if (text.empty()) return;
        auto read = ReadReply<BaseResponse>(text, "jackpot");
        if (!read) return;
        // The text and the reply are passed as parameters, not captured, because a coroutine
        // copies its parameters into its own frame, while captures live in the lambda object,
        // which is gone after this statement. The routine goes on for many frames after the
        // handler has returned.
        StartRoutine([](std::string text, BaseResponse response) -> Runtime::Routine {
            // The new balance is held back until the jackpot animation reports its end, so the
            // badge does not give the result away early. With nobody assigned to answer the
            // question, there is no wait.
            while (Event::HasFinishedJackpotAnim.IsAssigned() && !Event::HasFinishedJackpotAnim.AskOr(true))
                co_await Runtime::NextFrame();
            Event::OnRawServerResponse(text, std::string());
            Event::OnServerResponse(response, std::string());
        }(text, *read));
    });
}

void TorvanWalletController::GetNFTChallenge(ChallengeCallback done) {
    Send(NFTChallengePayload(), [done = std::move(done)](const std::string& error, const std::string& text) {
        if (!done) return;
        if (!error.empty()) {
            done(error, {});
            return;
        }
        auto read = Json::Parse<NFTChallengeResponse>(text);
        const auto challenge = read.ValueOr(std::nullopt);
        // A missing or empty challenge is reported as an error, since there would be nothing to
        // sign. The parser's message is added only when the parse itself failed.
        if (!challenge || challenge->nftChallenge.empty()) {
            done("the backend gave no challenge" + (read.Ok() ? std::string() : ": " + read.Error()), {});
            return;
        }
        done({}, challenge->nftChallenge);
    });
}

void TorvanWalletController::ProveNFTAddress(const std::string& signature, ProveCallback done) {
    NFTProvePayload payload;
    payload.nftSignature = signature;
    Send(payload, [this, done = std::move(done)](const std::string& error, const std::string& text) {
        OptResponse response;
        if (error.empty() && !text.empty()) response = ReadReply<BaseResponse>(text, "nft proof");
        if (!error.empty()) Debug::Log(std::string(kTag) + "nft proof failed: " + error, LogLevel::Warning);
        // Applied before the caller hears of it, so the NFT state it reads is the new one.
        if (response) RaiseApplied(text, response, std::string());
        // The caller gets the request's error, or an empty string when the reply was applied, or
        // "unreadable reply" when there was no error but nothing usable came back, which includes
        // an empty text.
        if (done) done(!error.empty() ? error : response ? std::string() : std::string("unreadable reply"));
    });
}

void TorvanWalletController::AttemptWithdraw(float amount, const std::string& account) {
    // Checked before the loading display is shown, because only a reply takes that display down
    // again.
    if (_options.blockInput) return;
    TorvanCommon::ShowLoading();
    WithdrawWalletPayload payload;
    payload.amount = amount;
    payload.gamertag = account;
    Send(payload, [this](const std::string& error, const std::string& text) {
        bool success = error.empty();
        Debug::Log(std::string(kTag) + "withdraw reply: error '" + error + "', text '" + text + "'",
                   LogLevel::Info);
        std::optional<WithdrawResponse> read;
        // Parsed on failure as well, since a refusal may carry wallet data that is worth applying
        // below.
        if (!text.empty()) read = ReadReply<WithdrawResponse>(text, "withdraw");
        TorvanCommon::HideLoading();
        if (success) {
            TorvanEvents::RecordEventFromCurrentLocation(
                "Sat_Redemption", read ? static_cast<float>(read->withdrawalAmount) : 0.0f,
                read ? read->gamertag : std::string());
        } else {
            TorvanEvents::RecordEventFromCurrentLocation("Sat_Redemption_Failed", Shown(), error);
            // A refusal leaves the balance as it was, but a payout still being processed has
            // already taken it: the shown balance follows the server's either way.
            Send(GetWalletPayload(), [this](const std::string& getError, const std::string& getText) {
                if (!getError.empty() || getText.empty()) return;
                auto state = ReadReply<GetWalletResponse>(getText, "balance");
                if (state && state->active)
                    RaiseApplied(getText, static_cast<BaseResponse>(*state), std::string());
            });
        }
        // Takes the balance from the reply, or else the last one applied, or else 0 when no reply
        // has come yet.
        float newAmount = read ? read->currentAmount : (LastResponse ? LastResponse->currentAmount : 0.0f);
        // The outcome is announced before the data behind it. The "Withdraw" tag lets listeners
        // tell this reply from others; UpdateData itself ignores the tag.
        Event::OnWithdrawResponse(success, error, newAmount);
        Event::OnRawServerResponse(text, "Withdraw");
        if (read) Event::OnServerResponse(static_cast<BaseResponse>(*read), "Withdraw");
    });
}

// ---- display commands -----------------------------------------------------------------------

void TorvanWalletController::SetWalletClickable(bool clickable) {
    // The setting is remembered even without a badge and applied once one exists. In review mode
    // it is stored as false whatever the caller asked for.
    _walletClickable = clickable && !TorvanCommon::InReview();
    if (_walletDisplay) _walletDisplay->SetClickable(_walletClickable);
}

void TorvanWalletController::SetWalletDisplayActive(bool active) {
    // Acts only on a badge that was shown before. Creating it is left to OnStartupReply, so this
    // command cannot bring up the badge of a wallet the server has not reported as active.
    if (!_walletDisplay) return;
    if (active) {
        TryShowDisplay(_walletDisplay, _options.walletDisplayTemplate);
    } else {
        TryHideDisplay(_walletDisplay);
    }
}

void TorvanWalletController::OnLobbyReady() {
    // A missing key counts as a new player. The conditions are tested in this order so that the
    // welcome screen is opened only when the first two hold, and the info button is turned off
    // only if the screen really opened.
    if (Prefs::GetBool(NewPlayerKey, true) && !TorvanCommon::InReview() &&
        TryShowDisplay(_welcomeScreen, _options.welcomeScreenTemplate)) {
        Event::SetWalletInfoButtonActive(false);
    }
    // Cleared on every call, so only the first time the lobby is ready can bring up the welcome
    // screen.
    Prefs::SetBool(NewPlayerKey, false);
}

void TorvanWalletController::OpenLink(bool lightning) {
    if (_options.blockInput) return;
    std::string link;
    if (_walletLinks)
        link = lightning ? _walletLinks->lightningDownloadLink.Link() : _walletLinks->zebedeeDownloadLink;
    // The default link covers both settings that were not read and settings that leave the wanted
    // link empty.
    if (link.empty()) link = _options.defaultWalletLink;
    TorvanEvents::RecordEventFromCurrentLocation("Link_Clicked", std::nullopt, link);
    Platform::GetBrowser().OpenUrl(link);
}

// ---- screens --------------------------------------------------------------------------------

void TorvanWalletController::CacheDisplay(Runtime::GameObject* object, Screens::ScreenType type) {
    // The first object registered for a screen type stays; later ones for the same type are
    // ignored.
    if (!object || _cachedScreens.count(type)) return;
    _cachedScreens.emplace(type, Runtime::Ref<Runtime::GameObject>(object));
}

template <class T>
bool TorvanWalletController::TryShowDisplay(Runtime::Ref<T>& slot, const Runtime::Template<>& tmpl) {
    // Looks for the screen in three places in turn: the slot from an earlier call, the object
    // registered through CacheUI, and last a new instance of the template. Once found it is kept
    // in the slot, so repeated calls reuse one screen. False means that input is blocked or no
    // such screen could be had.
    if (_options.blockInput) return false;
    if (!slot) {
        Runtime::GameObject* object = nullptr;
        auto cached = _cachedScreens.find(Screens::ScreenTypeOf<T>());
        if (cached != _cachedScreens.end()) object = cached->second.Get();
        if (!object && tmpl) object = tmpl.Instantiate(GetScene(), _options.parent);
        T* screen = object ? object->GetComponentInChildren<T>(true) : nullptr;
        if (!screen) return false;
        slot = screen;
    }
    slot->Object().SetActive(true);
    return true;
}

template <class T>
bool TorvanWalletController::TryHideDisplay(Runtime::Ref<T>& slot) {
    // Searches like TryShowDisplay but leaves the template out, because creating a screen only to
    // hide it would serve nothing.
    if (_options.blockInput) return false;
    if (!slot) {
        // A screen registered by its proxy may have been opened through the screen stack
        // rather than by this controller: it is still the one to close.
        auto cached = _cachedScreens.find(Screens::ScreenTypeOf<T>());
        Runtime::GameObject* object = cached != _cachedScreens.end() ? cached->second.Get() : nullptr;
        T* screen = object ? object->GetComponentInChildren<T>(true) : nullptr;
        if (!screen) return false;
        slot = screen;
    }
    slot->Object().SetActive(false);
    return true;
}

void TorvanWalletController::ShowWalletDisplay() {
    TryShowDisplay(_walletDisplay, _options.walletDisplayTemplate);
}

// ---- the override -----------------------------------------------------------------------------

void WalletOverride::Init() {
    // This variant completes its initialization at once, without reading settings or asking the
    // server for a wallet, and makes the way to the info screen open the rules screen instead.
    CompleteInitialization();
    Event::Transition::GoToInfo.Assign([] { Screens::Screens::ShowScreen<Screens::RulesScreen>(); });
}

}  // namespace Torvan::Wallet
