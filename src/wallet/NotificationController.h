#pragma once
// Jackpot toasts: wallet replies carry a feed of recent jackpot wins of other players; the
// notification controller keeps the latest feed and shows its entries one at a time as small
// toasts (who won how much), biggest unseen win first, at most one started per
// minTimeBetweenToasts seconds and each after a random delay, as the game settings say.
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "framework/Record.h"
#include "runtime/Hub.h"
#include "runtime/Object.h"
#include "wallet/Event.h"
#include "wallet/WalletRecords.h"

namespace Runtime {
class Text;
}

namespace Torvan::Wallet::Notifications {

struct WheelOption {
    float weighting = 0;
    std::string type;
    int amount = 0;
    std::string spriteName;
    std::string id;
    TORVAN_RECORD(WheelOption, weighting, type, amount, spriteName, id)
};

struct ToastNotificationSettings {
    int minTimeBetweenToasts = 0;
    float showDelayMinTime = 0;
    float showDelayMaxTime = 0;
    TORVAN_RECORD(ToastNotificationSettings, minTimeBetweenToasts, showDelayMinTime, showDelayMaxTime)
};

// Read from the whole game settings text (its keys are top-level keys of that document).
struct JackpotWheelSettings {
    bool isActive = false;
    int segmentCount = 0;
    std::vector<std::string> order;
    std::vector<WheelOption> WheelOptions;
    std::optional<ToastNotificationSettings> toastNotificationSettings;
    TORVAN_RECORD(JackpotWheelSettings, isActive, segmentCount, order, WheelOptions,
                  toastNotificationSettings)
};

// Whether `feed` replaces `held`: nothing held yet, another length, or another player at some place.
bool IsNewFeed(const std::optional<std::vector<NotificationData>>& held,
               const std::vector<NotificationData>& feed);
// The next entry to show: the unseen one of that jackpot (any, for an empty name) with the largest
// amount, the earliest among equals; none when there is none.
std::optional<std::size_t> ChooseNotification(const std::vector<NotificationData>& feed,
                                              const std::string& jackpotName);
// The toast's texts: the body with {0} replaced by the player, the amount with thousands separators.
std::string NotificationBody(const NotificationData& notification);
std::string NotificationAmount(const NotificationData& notification);

// One toast: shows a notification and plays its animation, which ends in OnAnimFinished.
class NotificationDisplay : public Runtime::Component {
public:
    struct Parts {
        Runtime::Text* title = nullptr;
        Runtime::Text* body = nullptr;
        Runtime::Text* amount = nullptr;
    };
    explicit NotificationDisplay(Parts parts) : _parts(parts) {}

    void Show(const NotificationData& notification);
    // Called at the end of the toast's animation: removes the toast.
    void OnAnimFinished();

private:
    Parts _parts;
};

class NotificationController : public Runtime::Component {
public:
    // Tries to show a toast for a jackpot (empty: any); installed while the controller lives.
    static inline Runtime::Command<std::string> TryShowNotification{
        "NotificationController.TryShowNotification"};

    struct Options {
        Runtime::GameObject* notificationParent = nullptr;
        Runtime::Template<NotificationDisplay> notificationPrefab;
        bool tryShowNotifOnDataSet = true;
        // Keep trying, one toast per interval, while unseen entries remain (the feed's other
        // wins are shown too, not only its biggest).
        bool keepShowingFeed = true;
        // The screens a toast may drop in over (their band under the header is free); empty:
        // any. A toast also waits while a modal popup is open or coins fly into the wallet.
        std::vector<std::string> toastScreens;
    };
    explicit NotificationController(Options options) : _options(std::move(options)) {}

    const std::optional<std::vector<NotificationData>>& Feed() const { return _jackpotNotifications; }
    // Whether a toast may show now (see Options::toastScreens).
    bool ToastMayShow() const;
    // The random delays are drawn from this generator (tests seed it).
    void Seed(unsigned seed) { _random.seed(seed); }

protected:
    void Start() override;

private:
    void OnResponse(const OptResponse& response);
    void TryShow(const std::string& jackpotName);
    void ScheduleNextTry();

    Options _options;
    std::optional<JackpotWheelSettings> _jackpotWheelSettings;
    std::optional<std::vector<NotificationData>> _jackpotNotifications;
    double _nextShowNotifTime = 0;
    bool _retryScheduled = false;
    std::mt19937 _random{std::random_device{}()};
};

}  // namespace Torvan::Wallet::Notifications
