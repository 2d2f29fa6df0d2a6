/*
 * Names the review error codes and holds the process-wide review service, which starts as one that
 * only logs. A flow is requested first, and the ReviewInfo it yields is then passed to the launch.
 */
#include "platform/Review.h"

#include <iostream>

namespace Platform {

std::string ReviewErrorName(ReviewErrorCode code) {
    switch (code) {
        case ReviewErrorCode::NoError:
            return "NoError";
        case ReviewErrorCode::PlayStoreNotFound:
            return "PlayStoreNotFound";
        case ReviewErrorCode::InvalidRequest:
            return "InvalidRequest";
        case ReviewErrorCode::InternalError:
            return "InternalError";
        case ReviewErrorCode::ServiceUnavailable:
            return "ServiceUnavailable";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Unknown";
}

namespace {
std::shared_ptr<ReviewService>& Installed() {
    static std::shared_ptr<ReviewService> service = std::make_shared<LoggedReviewService>();
    return service;
}
}  // namespace

ReviewService& GetReviewService() {
    return *Installed();
}

void SetReviewService(std::shared_ptr<ReviewService> service) {
    // Null installs a new logging service with its counters back at zero.
    Installed() = service ? std::move(service) : std::make_shared<LoggedReviewService>();
}

void LoggedReviewService::RequestReviewFlow(RequestCallback done) {
    // Counted before the checks below, so failed requests use up numbers too: after one failure,
    // the next success gets "review-2".
    ++_requests;
    if (!done) return;
    if (requestError != ReviewErrorCode::NoError) {
        done(std::nullopt, requestError);
        return;
    }
    done(ReviewInfo{"review-" + std::to_string(_requests)}, ReviewErrorCode::NoError);
}

void LoggedReviewService::LaunchReviewFlow(const ReviewInfo& info, LaunchCallback done) {
    ++_launches;
    const std::string line =
        "[Review] the store's review dialog would show now: \"Enjoying the game? Rate it\" (" + info.id + ")";
    // Without a log function the line goes to std::clog, so a launch still leaves a trace.
    if (_log) {
        _log(line);
    } else {
        std::clog << line << "\n";
    }
    if (done) done(ReviewErrorCode::NoError);
}

}  // namespace Platform
