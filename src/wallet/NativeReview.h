#pragma once
// Asks the store's in-app review service for its rating dialog right after a successful
// withdrawal: each opening of the withdraw screen obtains a fresh review flow and disarms the
// prompt, a successful withdrawal arms it, closing the screen fires it once. Once a review
// flow has been launched without error "HasReviewed" is set and the prompt stays quiet.
#include <optional>
#include <string>

#include "platform/Review.h"
#include "runtime/Object.h"

namespace Torvan::Wallet {

class NativeReview : public Runtime::Component {
public:
    static constexpr const char* HasReviewedKey = "HasReviewed";

    bool ShouldShowReview() const { return _shouldShowReview; }
    bool HasReviewInfo() const { return _playReviewInfo.has_value(); }

    void LoadNativeReview();
    void SetWithdrawResponse(bool success, const std::string& error, float newAmount);
    void CheckShowReview();

protected:
    void Start() override;

private:
    bool _shouldShowReview = false;
    Platform::ReviewService* _reviewManager = nullptr;
    std::optional<Platform::ReviewInfo> _playReviewInfo;
};

}  // namespace Torvan::Wallet
