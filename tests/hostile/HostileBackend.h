#pragma once
// A backend that answers badly on demand: it forwards every request to the reference backend
// unless a fault is armed for it, and then answers with that fault instead. A fault matches a
// request when its pattern occurs in "METHOD PATH TARGET" (TARGET: the X-Amz-Target header,
// for the Cognito calls).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace Hostile {

enum class FaultKind {
    Body,          // the given status and body
    Huge,          // 10 MB of junk with status 200
    Endless,       // a chunked body that never ends
    Trickle,       // a large body sent one byte at a time: never quite a stall
    Stall,         // headers never come; the connection stays open
    EmptyStatus,   // the given status with no body
};

struct Fault {
    std::string pattern;
    FaultKind kind = FaultKind::Body;
    int status = 200;
    std::string body;
};

class HostileBackend {
public:
    explicit HostileBackend(std::string upstreamBaseUrl);
    ~HostileBackend();

    // "" on success.
    std::string Start();
    void Stop();
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

    void Arm(Fault fault);
    void Heal();
    // "METHOD PATH TARGET" of every request seen, in arrival order.
    std::vector<std::string> Seen() const;
    int FaultsServed() const { return _faultsServed; }

private:
    void Serve(const httplib::Request& req, httplib::Response& res);

    std::string _upstream;
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::vector<Fault> _faults;
    std::vector<std::string> _seen;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _faultsServed{0};
};

}  // namespace Hostile
