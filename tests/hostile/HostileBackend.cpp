/*
 * Runs an HTTP server on a loopback port that stands between a client and the real backend. Start
 * binds it and runs the listener on its own thread; each request then reaches Serve, which either
 * relays it upstream or answers with the first armed fault that matches. Arm and Heal may be
 * called while requests are running, as the fault list and the request log share one mutex. The
 * stop flag is atomic because the slow faults poll it from the server's threads.
 */
#include "hostile/HostileBackend.h"

#include <chrono>
#include <optional>

namespace Hostile {

HostileBackend::HostileBackend(std::string upstreamBaseUrl) : _upstream(std::move(upstreamBaseUrl)) {}

HostileBackend::~HostileBackend() { Stop(); }

std::string HostileBackend::Start() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    _server.Get(".*", handler);
    _server.Post(".*", handler);
    _server.Put(".*", handler);
    _server.set_payload_max_length(1 << 20);
    _port = _server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) return "cannot bind a loopback port";
    _thread = std::thread([this] { _server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The listener starts on another thread, so Start returns only once a request or a Stop can
    // take effect.
    while (!_server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) return "the loopback server did not start listening";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

void HostileBackend::Stop() {
    // Set before the join: a fault still streaming or stalling ends only when it sees this flag. A
    // second call, as from the destructor, finds no thread to join.
    _stopping = true;
    _server.stop();
    if (_thread.joinable()) _thread.join();
}

void HostileBackend::Arm(Fault fault) {
    std::lock_guard lock(_mutex);
    // A fault stays armed and answers every match until Heal; when two match, the one armed first
    // wins.
    _faults.push_back(std::move(fault));
}

void HostileBackend::Heal() {
    std::lock_guard lock(_mutex);
    // A request that has already picked its fault keeps its own copy and plays it out. The count
    // of served faults is not reset.
    _faults.clear();
}

std::vector<std::string> HostileBackend::Seen() const {
    std::lock_guard lock(_mutex);
    return _seen;
}

void HostileBackend::Serve(const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.method + " " + req.path + " " + req.get_header_value("X-Amz-Target");
    std::optional<Fault> fault;
    {
        // Held only to log and pick, so a stalled reply blocks neither Heal nor other requests.
        std::lock_guard lock(_mutex);
        _seen.push_back(key);
        for (const auto& f : _faults) {
            if (key.find(f.pattern) != std::string::npos) {
                fault = f;
                break;
            }
        }
    }
    if (!fault) {
        httplib::Client client(_upstream);
        client.set_read_timeout(10, 0);
        // Bytes pass through as they came, compressed or not.
        client.set_decompress(false);
        // The Host header goes on unchanged: requests are signed over it.
        httplib::Headers headers;
        for (const auto& [name, value] : req.headers) {
            // The client call sets the body headers itself, and the address entries are added by
            // the receiving httplib server, not sent by the caller.
            if (name == "Content-Length" || name == "Content-Type" || name == "Accept-Encoding" || name == "REMOTE_ADDR" || name == "REMOTE_PORT" ||
                name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            headers.emplace(name, value);
        }
        // The target still carries the query string, which the path lacks.
        std::string target = req.target.empty() ? req.path : req.target;
        httplib::Result result =
            req.method == "GET"
                ? client.Get(target, headers)
                : client.Post(target, headers, req.body, req.get_header_value("Content-Type").c_str());
        if (!result) {
            res.status = 502;
            return;
        }
        res.status = result->status;
        for (const auto& [name, value] : result->headers) {
            // These describe the upstream connection; the reply is sent on whole, with its own
            // framing.
            if (name == "Content-Length" || name == "Transfer-Encoding" ||  name == "Connection" ||
                name == "Keep-Alive")
                continue;
            res.set_header(name, value);
        }
        res.body = result->body;
        return;
    }
    ++_faultsServed;
    switch (fault->kind) {
        case FaultKind::Body:
            res.status = fault->status;
            res.set_content(fault->body, "application/json");
            break;
        case FaultKind::EmptyStatus:
            res.status = fault->status;
            break;
        case FaultKind::Huge:
            res.status = 200;
            res.set_content(std::string(10 * 1024 * 1024, '['), "application/json");
            break;
        case FaultKind::Endless:
            res.status = 200;
            res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, ' ');
                if (_stopping) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return sink.write(chunk.data(), chunk.size());
            });
            break;
        case FaultKind::Trickle:
            // Declares a large body and sends it a byte at a time: never quite a stall.
            res.status = 200;
            // One byte per 20 ms is at most 50 a second, so 1,048,576 bytes take over five hours:
            // a limit on silence never trips, only one on the whole transfer.
            res.set_content_provider(1 << 20, "application/json",
                                     [this](size_t, size_t, httplib::DataSink& sink) {
                                         if (_stopping) return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         return sink.write(" ", 1);
                                     });
            break;
        case FaultKind::Stall:
            // Up to about 4 seconds in 10 ms steps, so Stop is not held up for long.
            for (int i = 0; i < 400 && !_stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.status = 504;
            break;
    }
}

}  // namespace Hostile
