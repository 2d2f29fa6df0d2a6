/*
 * Holds HTTP traffic back so that a test decides when replies arrive. Send copies a request into a
 * lasting record and queues it with its callback; Pump passes queued requests through the
 * responder and then runs the callbacks, while Answer serves the oldest one by hand. The object
 * installs itself as the platform HTTP for its lifetime.
 */
#include "framework/support/FakeHttp.h"

namespace TestSupport {

FakeHttp::FakeHttp() : _previous(Platform::GetHttp()) { Platform::SetHttp(this); }

FakeHttp::~FakeHttp() {
    // Restores the earlier transport only if this one is still installed, so a later replacement
    // is kept.
    if (Platform::GetHttp() == this) Platform::SetHttp(_previous);
}

void FakeHttp::Send(Platform::HttpRequest request, Platform::HttpCallback done) {
    _requests.push_back(request);
    _unanswered.push_back({std::move(request), std::move(done)});
}

int FakeHttp::Pump() {
    int delivered = 0;
    // The limit stops a callback that sends a new request every time from looping forever.
    for (int round = 0; round < 100; ++round) {
        if (_responder) {
            while (!_unanswered.empty()) {
                Pending pending = std::move(_unanswered.front());
                _unanswered.pop_front();
                _ready.emplace_back(_responder(pending.request), std::move(pending.done));
            }
        }
        if (_ready.empty()) break;
        // Taken out first, because a callback may call Send or Pump while the batch is being
        // walked.
        auto batch = std::move(_ready);
        _ready.clear();
        for (auto& [response, done] : batch) {
            if (done) done(response);
            ++delivered;
        }
    }
    return delivered;
}

void FakeHttp::Answer(const Platform::HttpResponse& response) {
    if (_unanswered.empty()) return;
    Pending pending = std::move(_unanswered.front());
    _unanswered.pop_front();
    if (pending.done) pending.done(response);
}

std::vector<Platform::HttpRequest> FakeHttp::RequestsTo(const std::string& part) const {
    std::vector<Platform::HttpRequest> out;
    for (const auto& r : _requests) {
        if (r.url.find(part) != std::string::npos) out.push_back(r);
    }
    return out;
}

Platform::HttpResponse FakeHttp::Reply(int status, std::string body, Platform::HttpHeaders headers) {
    Platform::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

Platform::HttpResponse FakeHttp::TransportFailure(std::string error) {
    Platform::HttpResponse response;
    response.transportFailed = true;
    response.error = std::move(error);
    return response;
}

}  // namespace TestSupport
