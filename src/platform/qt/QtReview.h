#pragma once
// The desktop stand-in for the store's in-app review: a request gives a flow at once; a launch
// shows a small "rate this game" dialog over the game's window (five stars and "Not now"). The
// store reports nothing about the choice, so neither does this: the launch just completes when
// the dialog closes.
#include <QPointer>

#include "platform/Review.h"

class QDialog;

namespace PlatformQt {

class QtReviewService final : public Platform::ReviewService {
public:
    void RequestReviewFlow(RequestCallback done) override;
    void LaunchReviewFlow(const Platform::ReviewInfo& info, LaunchCallback done) override;

private:
    QPointer<QDialog> _dialog;
    int _requests = 0;
};

}  // namespace PlatformQt
