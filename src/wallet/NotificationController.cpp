/*
 * Keeps the latest jackpot feed from the wallet replies and turns its unseen entries into delayed
 * toasts. A new feed, a command or a timed retry leads to TryShow, which picks an entry, reserves
 * the next time slot, starts a waiting routine and marks the entry seen. ScheduleNextTry then
 * calls TryShow again later, so the two form a chain that runs until no unseen entry is left.
 * Nothing is shown until both the feed and the game settings have arrived.
 */
#include "wallet/NotificationController.h"

#include <algorithm>
#include <cmath>

#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "runtime/Routine.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/GameScreen.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"
#include "wallet/Juice.h"
#include "wallet/NumberFormat.h"

namespace Torvan::Wallet::Notifications {

namespace {
constexpr const char* kTag = "[Notifications] ";
}

// Only the length and the player names, place by place, are compared; a change in amounts or texts
// alone does not count as a new feed.
bool IsNewFeed(const std::optional<std::vector<NotificationData>>& held,
               const std::vector<NotificationData>& feed) {
    if (!held || held->size() != feed.size()) return true;
    for (std::size_t i = 0; i < feed.size(); ++i) {
        if ((*held)[i].playerName != feed[i].playerName) return true;
    }
    return false;
}

std::optional<std::size_t> ChooseNotification(const std::vector<NotificationData>& feed,
                                              const std::string& jackpotName) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < feed.size(); ++i) {
        const NotificationData& n = feed[i];
        if (n.Seen || (!jackpotName.empty() && n.jackpotName != jackpotName)) continue;
        // The strict comparison keeps the earliest of equal amounts. For unseen amounts 50, 200,
        // 200 the picks are index 1, then 2, then 0 as each is marked seen.
        if (!best || n.amount > feed[*best].amount) best = i;
    }
    return best;
}

std::string NotificationBody(const NotificationData& notification) {
    std::string body = notification.body;
    for (std::size_t at = body.find("{0}"); at != std::string::npos; at = body.find("{0}", at)) {
        body.replace(at, 3, notification.playerName);
        // Skips past the inserted name, so a name that itself contains {0} is not expanded again
        // and cannot loop forever. With "{0} won" and "Ann" the search resumes at 3.
        at += notification.playerName.size();
    }
    return body;
}

std::string NotificationAmount(const NotificationData& notification) {
    return FormatNumber("{0:#,##0}", notification.amount);
}

void NotificationDisplay::Show(const NotificationData& notification) {
    if (_parts.title) _parts.title->SetText(notification.title);
    if (_parts.body) _parts.body->SetText(NotificationBody(notification));
    if (_parts.amount) _parts.amount->SetText(NotificationAmount(notification));
}

void NotificationDisplay::OnAnimFinished() {
    Object().Destroy();
}

void NotificationController::Start() {
    TorvanCommon::GetGameSettings(
        Guard([this](const std::string& text) {
            auto parsed = Json::Parse<JackpotWheelSettings>(text);
            if (!parsed.Ok() || !*parsed) {
                Debug::Log(std::string(kTag) + "jackpot settings could not be read: " + parsed.Error(),
                           LogLevel::Warning);
                // Settings that cannot be read stay empty, which makes TryShow return early.
                return;
            }
            _jackpotWheelSettings = **parsed;
        }),
        this);
    Listen(Event::OnServerResponse,
           [this](const OptResponse& response, const std::string&) { OnResponse(response); });
    Listen(TryShowNotification, [this](std::string jackpotName) { TryShow(jackpotName); });
}

void NotificationController::OnResponse(const OptResponse& response) {
    if (!response || !response->jackpotNotifications) return;
    const std::vector<NotificationData>& feed = *response->jackpotNotifications;
    // An unchanged feed is dropped so that the held copy keeps its Seen marks; storing it again
    // could repeat toasts.
    if (!IsNewFeed(_jackpotNotifications, feed)) return;
    _jackpotNotifications = feed;
    if (_options.tryShowNotifOnDataSet) TryShow({});
}

void NotificationController::TryShow(const std::string& jackpotName) {
    if (!_jackpotNotifications || !_jackpotWheelSettings ||
        !_jackpotWheelSettings->toastNotificationSettings || !_jackpotWheelSettings->isActive)
        return;
    const std::optional<std::size_t> chosen = ChooseNotification(*_jackpotNotifications, jackpotName);
    if (!chosen) return;
    const double now = GetTime().RealtimeSinceStartup();
    // Too early for another toast: the entry stays unseen and is left to the retry.
    if (now <= _nextShowNotifTime) {
        ScheduleNextTry();
        return;
    }
    const ToastNotificationSettings& timing = *_jackpotWheelSettings->toastNotificationSettings;
    // The interval runs from this point, not from when the toast appears. With now at 100 and a
    // minimum of 30, the next one may start after 130, even if this one waits longer.
    _nextShowNotifTime = now + timing.minTimeBetweenToasts;
    float low = timing.showDelayMinTime, high = timing.showDelayMaxTime;
    if (!(low >= 0)) low = 0;  // also a NaN
    // Negated like the test above, so a NaN or a maximum below the minimum collapses to the
    // minimum: 2 and 1 give 2 and 2.
    if (!(high >= low)) high = low;
    // The distribution excludes its upper bound, so the bound is moved up one float step to let
    // the maximum itself be drawn.
    const float delay = std::uniform_real_distribution<float>(low, std::nextafter(high, high + 1))(_random);
    NotificationData& entry = (*_jackpotNotifications)[*chosen];
    // The lambda captures nothing because the closure is gone before the coroutine resumes, while
    // parameters live in its frame. The notification is passed by value since a new feed may
    // replace the held one during the wait.
    StartRoutine([](NotificationController* self, NotificationData shown, float wait) -> Runtime::Routine {
        co_await Runtime::WaitRealSeconds(wait);
        co_await Runtime::WaitWhile([self] { return !self->ToastMayShow(); });
        NotificationDisplay* toast = self->_options.notificationPrefab.Instantiate(
            self->GetScene(), self->_options.notificationParent);
        if (toast) toast->Show(shown);
    }(this, entry, delay));
    // Marked when the toast is scheduled, not when it appears, so a try during the delay picks
    // another entry. It must precede ScheduleNextTry, which looks for unseen entries.
    entry.Seen = true;
    ScheduleNextTry();
}

bool NotificationController::ToastMayShow() const {
    const Runtime::Scene& scene = GetScene();
    if (Screens::Kit::Scrim::AnyShowing(scene)) return false;
    // Coins on their way into the wallet (a win's, a reward's) are what the player watches.
    if (scene.FindObjectOfType<UI::Juice::JuiceItem>()) return false;
    if (_options.toastScreens.empty()) return true;
    const Screens::GameScreen* current = Screens::Screens::Current();
    // With a list of screens set, having no current screen also holds the toast back.
    return current && std::find(_options.toastScreens.begin(), _options.toastScreens.end(),
                                current->ScreenName()) != _options.toastScreens.end();
}

// At most one retry is pending at a time, which the flag ensures.
void NotificationController::ScheduleNextTry() {
    if (!_options.keepShowingFeed || _retryScheduled || !_jackpotNotifications ||
        !ChooseNotification(*_jackpotNotifications, {}))
        return;
    _retryScheduled = true;
    // The extra 0.05 seconds carries the retry past the slot, since TryShow still refuses at the
    // exact time: from 100 with a slot at 130 it waits 30.05. A slot already past gives just 0.05.
    const double wait = std::max(0.0, _nextShowNotifTime - GetTime().RealtimeSinceStartup()) + 0.05;
    StartRoutine([](NotificationController* self, double seconds) -> Runtime::Routine {
        co_await Runtime::WaitRealSeconds(seconds);
        // Cleared before TryShow, which may schedule the next retry; with the flag still set that
        // request would be ignored and the chain would stop.
        self->_retryScheduled = false;
        self->TryShow({});
    }(this, wait));
}

}  // namespace Torvan::Wallet::Notifications
