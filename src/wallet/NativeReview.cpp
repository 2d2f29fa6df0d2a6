/*
 * Connects the wallet's withdrawal events to the platform's review service. Opening the screen
 * requests a ReviewInfo, a withdrawal reply sets or clears the flag, and closing the screen uses
 * up both in one launch. The request is asynchronous, so the dialog can come up only if an answer
 * has arrived by closing time.
 */
#include "wallet/NativeReview.h"

#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "wallet/Event.h"

namespace Torvan::Wallet {

void NativeReview::Start() {
    Listen(Event::Transition::GoToWithdraw, [this] { LoadNativeReview(); });
    Listen(Event::OnWithdrawResponse, [this](bool success, std::string error, float newAmount) {
        SetWithdrawResponse(success, error, newAmount);
    });
    Listen(Event::Transition::HideWithdraw, [this] { CheckShowReview(); });
    _reviewManager = &Platform::GetReviewService();
}

void NativeReview::LoadNativeReview() {
    _shouldShowReview = false;
    if (!_reviewManager) return;
    _reviewManager->RequestReviewFlow(
        Guard([this](std::optional<Platform::ReviewInfo> info, Platform::ReviewErrorCode error) {
            if (error == Platform::ReviewErrorCode::NoError && info) _playReviewInfo = std::move(info);
        }));
}

void NativeReview::SetWithdrawResponse(bool success, const std::string&, float) {
    _shouldShowReview = success && !Prefs::GetBool(HasReviewedKey, false);
}

void NativeReview::CheckShowReview() {
    if (!_shouldShowReview) return;
    _shouldShowReview = false;
    if (!_playReviewInfo || !_reviewManager) return;
    // Copied out and cleared before the launch, so each obtained info is launched at most once and
    // the next launch needs another request.
    Platform::ReviewInfo info = *_playReviewInfo;
    _playReviewInfo.reset();
    _reviewManager->LaunchReviewFlow(
        info, Guard([](Platform::ReviewErrorCode error) {
            if (error != Platform::ReviewErrorCode::NoError) {
                Debug::Log("error displaying review: " + Platform::ReviewErrorName(error), LogLevel::Error);
                return;
            }
            Prefs::SetBool(HasReviewedKey, true);
        }));
}

}  // namespace Torvan::Wallet
