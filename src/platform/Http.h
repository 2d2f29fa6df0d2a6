#pragma once
// The platform's HTTP client: one request in, one reply (or transport failure) out, delivered
// later on the main thread. Implementations: Qt's network access manager in the game, fakes in
// tests. The layers above never time a request out; an implementation gives up on a transfer
// that has stalled (no bytes moving) for a while and reports that as a transport failure, so
// no screen waits forever on a dead connection.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first header of that name, compared without regard to case; empty when absent.
inline std::string FindHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i) {
            char a = key[i], b = name[i];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
            same = a == b;
        }
        if (same) return value;
    }
    return {};
}

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // absolute http:// or https:// address
    HttpHeaders headers;
    std::string body;  // raw bytes (UTF-8 text for JSON)

    std::string Header(std::string_view name) const { return FindHeader(headers, name); }
};

struct HttpResponse {
    // True when no HTTP reply came back at all (no connection, name resolution, TLS failure,
    // stalled transfer, aborted); `error` then describes why and `status` is 0.
    bool transportFailed = false;
    std::string error;
    int status = 0;
    HttpHeaders headers;
    std::string body;

    std::string Header(std::string_view name) const { return FindHeader(headers, name); }
};

using HttpCallback = std::function<void(const HttpResponse&)>;

class IHttp {
public:
    virtual ~IHttp() = default;
    // Starts the request. `done` runs exactly once, on the main thread, and never from inside
    // Send itself.
    virtual void Send(HttpRequest request, HttpCallback done) = 0;
};

// The process-wide transport, set by the app (or a test) at start; null until then.
inline IHttp*& HttpSlot() {
    static IHttp* http = nullptr;
    return http;
}
inline IHttp* GetHttp() { return HttpSlot(); }
inline void SetHttp(IHttp* http) { HttpSlot() = http; }

}  // namespace Platform
