#pragma once
// A scripted platform HTTP for tests: requests are recorded; replies come from a responder
// (or are queued by hand) and are delivered only when the test pumps, as the main thread
// would deliver them in a later frame.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Http.h"

namespace TestSupport {

class FakeHttp final : public Platform::IHttp {
public:
    using Responder = std::function<Platform::HttpResponse(const Platform::HttpRequest&)>;

    FakeHttp();
    ~FakeHttp() override;

    void Send(Platform::HttpRequest request, Platform::HttpCallback done) override;

    // Answers every request through this function (at the next Pump).
    void SetResponder(Responder responder) { _responder = std::move(responder); }
    // Delivers pending replies (also replies to requests sent while pumping); returns how many.
    int Pump();
    // Requests not answered yet (no responder): answer the oldest by hand.
    size_t Waiting() const { return _unanswered.size(); }
    void Answer(const Platform::HttpResponse& response);

    const std::vector<Platform::HttpRequest>& Requests() const { return _requests; }
    // Requests whose address contains `part`.
    std::vector<Platform::HttpRequest> RequestsTo(const std::string& part) const;
    void ClearRequests() { _requests.clear(); }

    static Platform::HttpResponse Reply(int status, std::string body,
                                        Platform::HttpHeaders headers = {});
    static Platform::HttpResponse TransportFailure(std::string error);

private:
    struct Pending {
        Platform::HttpRequest request;
        Platform::HttpCallback done;
    };
    Responder _responder;
    std::vector<Platform::HttpRequest> _requests;
    std::deque<Pending> _unanswered;
    std::deque<std::pair<Platform::HttpResponse, Platform::HttpCallback>> _ready;
    Platform::IHttp* _previous = nullptr;
};

}  // namespace TestSupport
