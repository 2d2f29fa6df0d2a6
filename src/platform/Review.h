#pragma once
// The app store's in-app review service: request a review flow in advance, then launch it.
// Both answer asynchronously, on the main thread. On a phone the store's service answers; on
// the desktop a small "rate this game" dialog stands in (headless: the launch is logged).
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// The store's error codes.
enum class ReviewErrorCode {
    NoError = 0,
    PlayStoreNotFound,
    InvalidRequest,
    InternalError,
    ServiceUnavailable,
};
std::string ReviewErrorName(ReviewErrorCode code);

// A review flow obtained from the service, to be launched once.
struct ReviewInfo {
    std::string id;
};

class ReviewService {
public:
    using RequestCallback = std::function<void(std::optional<ReviewInfo> info, ReviewErrorCode error)>;
    using LaunchCallback = std::function<void(ReviewErrorCode error)>;
    virtual ~ReviewService() = default;
    virtual void RequestReviewFlow(RequestCallback done) = 0;
    // Whether the store shows its dialog is its own decision; done is called either way.
    virtual void LaunchReviewFlow(const ReviewInfo& info, LaunchCallback done) = 0;
};

// The installed service (never null: the logging stand-in until the app installs another).
ReviewService& GetReviewService();
void SetReviewService(std::shared_ptr<ReviewService> service);

// The headless stand-in: every request gives a flow; a launch is logged through `log` (the
// app's log) and succeeds. `failRequests` makes every request fail (for tests and trials).
class LoggedReviewService final : public ReviewService {
public:
    explicit LoggedReviewService(std::function<void(const std::string&)> log = {}) : _log(std::move(log)) {}
    void RequestReviewFlow(RequestCallback done) override;
    void LaunchReviewFlow(const ReviewInfo& info, LaunchCallback done) override;
    ReviewErrorCode requestError = ReviewErrorCode::NoError;
    int Launches() const { return _launches; }

private:
    std::function<void(const std::string&)> _log;
    int _requests = 0;
    int _launches = 0;
};

}  // namespace Platform
