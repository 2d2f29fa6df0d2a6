/*
 * Asks the backend for referral rewards and redeems codes that arrive through links. Both requests
 * wait until the game has loaded, and both lead to ShowPopup when the reply carries a reward. From
 * there the reward is held back from the badge until the popup is collected, when OnClose passes
 * the reply on to the wallet. A counter of held rewards ties these steps together: each ShowPopup
 * adds one, and one ReleaseHeldReward must follow for it, or the badge stays held.
 */
#include "wallet/WalletReferralsController.h"

#include <algorithm>

#include "framework/Debug.h"
#include "framework/Json.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "platform/Device.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/ModalTurns.h"
#include "wallet/Event.h"

namespace Torvan::Wallet {

namespace {
constexpr const char* kTag = "[Referrals] ";
// Codes that wait for loading: a handful of links before the lobby is plenty; more are dropped.
constexpr std::size_t kMaxWaitingCodes = 8;

// A fresh process knows no code of its own yet (tests).
const Runtime::StaticStateReset kResetCode([] { WalletReferralsController::ReferralCode.clear(); });

// The reply read as a referral record; none (logged) when it is an error or cannot be read.
template <class T>
std::optional<T> ReadReferralReply(const std::string& error, const std::string& text, const char* what) {
    // Three cases end in none: the request failed, the text did not parse, or it parsed but held
    // no record. Callers therefore need just one test and do no logging of their own.
    if (!error.empty()) {
        Debug::Log(std::string(kTag) + what + " failed: " + error, LogLevel::Error);
        return std::nullopt;
    }
    auto parsed = Json::Parse<T>(text);
    if (!parsed.Ok() || !*parsed) {
        Debug::Log(std::string(kTag) + what + " reply could not be read: " +
                       (parsed.Ok() ? std::string("empty reply") : parsed.Error()),
                   LogLevel::Error);
        return std::nullopt;
    }
    // Moved out rather than copied, since the parse result is a local that ends here.
    return std::move(*parsed);
}
}  // namespace

void WalletReferralsController::Awake() {
    TorvanCommon::GetGameLoaded(Guard([this](bool) {
        // Set before anything else, so a code detected from now on goes straight to Redeem instead
        // of joining a list that has already been emptied.
        _loaded = true;
        CheckPendingReward();
        // The list is taken over into a local, so the loop does not depend on the member while
        // requests go out. The clear() gives the moved-from vector a definite empty state, and a
        // further run of this callback would not redeem the same codes again.
        std::vector<std::string> waiting = std::move(_waitingCodes);
        _waitingCodes.clear();
        for (const std::string& code : waiting) Redeem(code);
    }));
    Listen(TorvanCommon::OnReferralDetected, [this](const std::string& code) {
        // Before loading, a code is stored once: links A, B, A leave A and B waiting. With eight
        // codes stored, a ninth is dropped without a log line.
        if (_loaded) {
            Redeem(code);
        } else if (_waitingCodes.size() < kMaxWaitingCodes &&
                   std::find(_waitingCodes.begin(), _waitingCodes.end(), code) == _waitingCodes.end()) {
            _waitingCodes.push_back(code);
        }
    });
}

void WalletReferralsController::CheckPendingReward() {
    // Without account info, the device's unique id stands in. This comes before the payload is
    // built and the request goes out.
    if (!TorvanEvents::GetAccountInfo())
        TorvanEvents::SetAccountInfo(Platform::GetDevice().UniqueId(), std::nullopt, std::nullopt);
    Debug::Log(std::string(kTag) + "Checking for unclaimed referral rewards", LogLevel::Info);
    Runtime::Scene* scene = &GetScene();
    TorvanCommon::CallServer(
        ServerRequestType::AWS, FunctionName, GetReferralCodePayload(),
        RawCallback(Guard([this, scene](const std::string& error, const std::string& text) {
            // Declared first and therefore released last, after the reply has been used and
            // ShowPopup has returned.
            Runtime::Scene::DeferDestruction guard(*scene);
            auto reply = ReadReferralReply<GetReferralCodeResponse>(error, text, "referral check");
            if (!reply) return;
            // Stored before the signal is raised, so a listener that reads the static member sees
            // the new code. This happens even when the reward is 0 and no popup follows.
            ReferralCode = reply->code;
            OnReferralCode(ReferralCode);
            Debug::Log(std::string(kTag) + Json::Write(*reply), LogLevel::Info);
            if (reply->referralReward > 0) ShowPopup(*reply, ReferralReplyKind::Get);
        })));
}

void WalletReferralsController::Redeem(const std::string& code) {
    UseReferralCodePayload payload;
    payload.code = code;
    Runtime::Scene* scene = &GetScene();
    TorvanCommon::CallServer(
        ServerRequestType::AWS, FunctionName, payload,
        RawCallback(Guard([this, scene](const std::string& error, const std::string& text) {
            Runtime::Scene::DeferDestruction guard(*scene);
            auto reply = ReadReferralReply<UseReferralCodeResponse>(error, text, "referral code");
            // A reply without a reward ends here with no popup, and the badge has not been held
            // back at this point.
            if (!reply || reply->referralReward <= 0) return;
            Debug::Log(std::string(kTag) + "total" + reply->context +
                           "awarded: " + std::to_string(reply->referralReward),
                       LogLevel::Message);
            ShowPopup(*reply, ReferralReplyKind::Use);
        })));
}

void WalletReferralsController::ShowPopup(const ReferralBaseResponse& reply, ReferralReplyKind kind) {
    // The backend has credited the reward already: it stays off the badge until it is collected
    // (any wallet reply meanwhile would show it at once), and then flies in from the popup.
    ++_heldRewards;
    // Repeated for a second reward while the first is still held; the counter, not this call,
    // remembers how many are open.
    Event::SetWalletIncrementable(false);
    // The popup waits its turn behind whatever else is open (the welcome, a message).
    Screens::ModalTurns::Request(*this, [this, reply, kind] {
        // The reply was captured by value because the turn may come after the server callback, and
        // its local reply, have ended. If no popup can be made, nobody can collect, so the hold is
        // given back at once.
        ReferralPopup_Crypto* popup = _claimReferralPopup.Instantiate(GetScene(), _popupParent.Get());
        if (!popup) {
            ReleaseHeldReward();
            return;
        }
        _popup = popup;
        popup->Setup(reply, kind,
                     Guard([this, kind](Runtime::UiRect* juiceStart, const ReferralBaseResponse& r) {
                         OnClose(juiceStart, r, kind);
                     }));
    });
}

void WalletReferralsController::ReleaseHeldReward() {
    // With two popups open, the first release goes from 2 to 1 and changes nothing; the second
    // reaches 0 and lets the badge rise again. The test for more than 0 keeps an extra call from
    // driving the count negative.
    if (_heldRewards > 0 && --_heldRewards == 0) Event::SetWalletIncrementable(true);
}

void WalletReferralsController::OnClose(Runtime::UiRect* juiceStart, const ReferralBaseResponse& reply,
                                        ReferralReplyKind kind) {
    // The order matters: the start position is in place before the reply reaches the wallet, the
    // hold is lifted after that, and listeners hear of the reward last. The reply is passed on as
    // its BaseResponse part, which holds the balance.
    Event::SetWalletJuiceStartPosition(juiceStart, -1);
    Event::OnServerResponse(OptResponse(static_cast<const BaseResponse&>(reply)),
                            kind == ReferralReplyKind::Get ? "Referral" : "Referred");
    ReleaseHeldReward();
    ReferralRewardAdded();
}

}  // namespace Torvan::Wallet
