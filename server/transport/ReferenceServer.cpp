#include "server/transport/ReferenceServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "server/contract/Backend.h"
#include "server/transport/Metrics.h"

namespace Torvan::Server {

namespace {
constexpr size_t kMaxBody = 64 * 1024;

using SteadyClock = std::chrono::steady_clock;

// Set by a handler that leaves unread bytes of its request on the connection: the connection
// is closed after the answer instead of reading those bytes as the next request.
thread_local bool tCloseAfterReply = false;
// When the request being served arrived, for its latency in /metrics.
thread_local SteadyClock::time_point tRequestStart;

class LimitedStream;
// The connection this worker thread serves (for the checks that read the request as it came).
thread_local const LimitedStream* tStream = nullptr;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// What is wrong with how a request head says where its body ends, as the client sent it (before
// the HTTP library reads it, which takes the first of two lengths, reads "2abc" as 2 and skips
// lines it cannot parse): empty when nothing is. A request whose end is in doubt could be read
// one way by a proxy in front and another way here, the rest then taken as a request of its
// own, so each doubt is refused and the connection closed. `bodyless`: a method whose body
// the library would not read (GET, HEAD, OPTIONS), so one must not be sent.
std::string FramingError(std::string_view head, bool bodyless) {
    const size_t lineEnd = head.find('\n');
    if (lineEnd == std::string_view::npos) return {};
    const bool http10 = head.substr(0, lineEnd).find("HTTP/1.0") != std::string_view::npos;
    size_t lengths = 0, encodings = 0;
    std::string_view length, encoding;
    for (size_t at = lineEnd + 1; at < head.size();) {
        const size_t end = head.find('\n', at);
        if (end == std::string_view::npos) break;
        std::string_view line = head.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line.back() != '\r') return "a header line ends without CR LF";
        line.remove_suffix(1);
        if (line.empty()) break;  // the end of the head
        if (IsBlank(line.front())) return "a header line is folded onto the one before";
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return "a header line has no name";
        const std::string_view name = line.substr(0, colon);
        if (IsBlank(name.back())) return "a header name is followed by a blank";
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (EqualsIgnoringCase(name, "Content-Length")) {
            ++lengths;
            length = value;
        } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
            ++encodings;
            encoding = value;
        }
    }
    if (lengths > 1) return "more than one Content-Length";
    if (lengths == 1 && (length.empty() || length.find_first_not_of("0123456789") != std::string_view::npos))
        return "Content-Length is not a number";
    if (encodings > 0 && lengths > 0) return "both Content-Length and Transfer-Encoding";
    if (encodings > 1 || (encodings == 1 && !EqualsIgnoringCase(encoding, "chunked")))
        return "a Transfer-Encoding other than chunked";
    if (encodings > 0 && http10) return "Transfer-Encoding in an HTTP/1.0 request";
    if (bodyless &&
        (encodings > 0 || (lengths == 1 && length.find_first_not_of('0') != std::string_view::npos)))
        return "a body on a request that has none";
    return {};
}

int64_t SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string AddressText(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    return text;
}

// Waits until `fd` is ready for `events` or `wake` fires; false on timeout, wake or error.
bool WaitFor(int fd, short events, int wake, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, std::max(0, timeoutMs));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (fds[1].revents) return false;
        return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// The HTTP library's request handling over a connection of ours: every read is bounded in
// time (per read and per request) and the request head in bytes and lines, so a client
// that sends slowly or without end only holds its own connection, and only briefly.
class LimitedStream : public httplib::Stream {
public:
    LimitedStream(int fd, int wake, const ServerOptions& options, std::string peer, int peerPort)
        : _fd(fd), _wake(wake), _options(options), _peer(std::move(peer)), _peerPort(peerPort) {}

    // A new request starts: its clock and head budget start again.
    void NextRequest() {
        _deadline = SteadyClock::now() + std::chrono::milliseconds(_options.requestTimeoutMs);
        _inHead = true;
        _head.clear();
        _headBytes = 0;
        _headLines = 0;
        _match = 0;
    }

    bool is_readable() const override { return _start != _end || WaitFor(_fd, POLLIN, _wake, ReadWaitMs()); }
    bool is_writable() const override { return WaitFor(_fd, POLLOUT, -1, _options.readTimeoutMs); }

    // The library reads a request head one byte at a time: bytes come from a buffer filled
    // by one receive, not from one system call each.
    ssize_t read(char* ptr, size_t size) override {
        if (_start == _end) {
            // What was written must reach the client before waiting for it (an interim
            // "100 Continue", say).
            if (!Flush()) return Failed();
            ssize_t n;
            for (;;) {
                n = ::recv(_fd, _buffer, sizeof _buffer, MSG_DONTWAIT);
                if (n >= 0 || errno == EINTR) {
                    if (n >= 0) break;
                    continue;
                }
                if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(_fd, POLLIN, _wake, ReadWaitMs())) {
                    return Failed();
                }
            }
            if (n == 0) return Failed();
            _start = 0;
            _end = static_cast<size_t>(n);
        }
        size_t count = std::min(size, _end - _start);
        std::memcpy(ptr, _buffer + _start, count);
        _start += count;
        if (_inHead && !CountHead(ptr, count)) return Failed();
        return static_cast<ssize_t>(count);
    }

    bool Buffered() const { return _start != _end; }

    // The current request's head as it came: the request line and the header lines.
    std::string_view Head() const { return _head; }

    // A read timed out, went past a limit or found the connection closed: whatever the
    // library answers, the connection ends after it.
    bool failed() const { return _failed; }

    // The library writes a reply's head and body separately: both are collected and sent
    // together when the reply is done (or before the next read).
    ssize_t write(const char* ptr, size_t size) override {
        if (_out.size() + size > kMaxPendingOutput && !Flush()) return -1;
        _out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    bool Flush() {
        size_t sent = 0;
        while (sent < _out.size()) {
            ssize_t n = ::send(_fd, _out.data() + sent, _out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                       WaitFor(_fd, POLLOUT, -1, _options.readTimeoutMs)) {
                continue;
            } else {
                _out.clear();
                _failed = true;
                return false;
            }
        }
        _out.clear();
        return true;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = _peer;
        port = _peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        port = 0;
        ip.clear();
        if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            ip = AddressText(address, port);
        }
    }
    socket_t socket() const override { return _fd; }

private:
    int ReadWaitMs() const {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - SteadyClock::now()).count();
        return static_cast<int>(std::min<int64_t>(left, _options.readTimeoutMs));
    }

    ssize_t Failed() {
        _failed = true;
        return -1;
    }

    // Counts the head's bytes and lines up to the empty line that ends it.
    bool CountHead(const char* data, size_t size) {
        static constexpr char kEnd[] = "\r\n\r\n";
        for (size_t i = 0; i < size && _inHead; ++i) {
            ++_headBytes;
            _head += data[i];
            if (data[i] == '\n') ++_headLines;
            _match = data[i] == kEnd[_match] ? _match + 1 : (data[i] == '\r' ? 1 : 0);
            if (_match == 4) _inHead = false;
        }
        return _headBytes <= _options.maxHeaderBytes && _headLines <= _options.maxHeaderLines + 1;
    }

    int _fd;
    int _wake;
    const ServerOptions& _options;
    std::string _peer;
    int _peerPort;
    SteadyClock::time_point _deadline = SteadyClock::now();
    bool _inHead = true;
    std::string _head;
    int _headBytes = 0;
    int _headLines = 0;
    int _match = 0;
    bool _failed = false;
    static constexpr size_t kMaxPendingOutput = 256 * 1024;
    std::string _out;
    char _buffer[4096];
    size_t _start = 0;
    size_t _end = 0;
};

// The HTTP library's routing and request parsing, driven by our own connection loop.
class Transport : public httplib::Server {
public:
    bool Process(httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
        return process_request(stream, closeConnection, connectionClosed, [](httplib::Request&) {});
    }
};

}  // namespace

struct ReferenceServer::Impl {
    ServerOptions options;
    DataPack data;
    std::unique_ptr<PlayerService> players;
    std::unique_ptr<Backend> backend;
    Transport http;
    std::atomic<int> port{0};
    std::atomic<bool> running{false};

    int listenFd = -1;
    int wakeFd = -1;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex mutex;  // the connection bookkeeping below; never held while serving
    std::condition_variable queued;
    std::deque<std::pair<int, std::string>> waiting;  // accepted, not yet served
    std::unordered_map<std::string, int> perAddress;
    std::set<int> open;
    std::set<std::string> exempt;  // trusted proxies, normalised
    bool stopping = false;
    // The payout recovery pass: at start, then every payoutRecoveryIntervalMs until Stop().
    std::thread recovery;
    std::mutex recoveryMutex;
    std::condition_variable recoveryWake;
    bool recoveryStop = false;

    void RecoveryLoop() {
        const auto interval =
            std::chrono::milliseconds(std::max<int64_t>(1, data.rules.payoutRecoveryIntervalMs));
        std::unique_lock lock(recoveryMutex);
        while (!recoveryStop) {
            lock.unlock();
            players->Wallet().RecoverPayouts(options.clock(), [this] {
                std::lock_guard stopping(recoveryMutex);
                return !recoveryStop;
            });
            players->Sweep(options.clock());
            lock.lock();
            recoveryWake.wait_for(lock, interval, [&] { return recoveryStop; });
        }
    }

    void Log(const std::string& line) {
        if (options.log) options.log(line);
    }

    // The operator's view (see Metrics.h): the store's reachability, asked at most every
    // 200 ms however often the balancers ask; the last audit, run every auditIntervalMs.
    std::atomic<bool> draining{false};
    std::mutex healthMutex;
    SteadyClock::time_point healthCheckedAt;
    std::string healthError = "not checked yet";
    OperatorGauges gauges;
    std::thread auditor;
    std::mutex auditMutex;
    std::condition_variable auditWake;
    bool auditStop = false;

    std::string StoreHealth() {
        std::lock_guard lock(healthMutex);
        auto now = SteadyClock::now();
        if (now - healthCheckedAt >= std::chrono::milliseconds(200)) {
            std::string error = players->Storage().Ping().Error();
            if (!error.empty() && error != healthError) Log("health: the store cannot take writes: " + error);
            healthError = std::move(error);
            healthCheckedAt = SteadyClock::now();
        }
        return healthError;
    }

    void AuditLoop() {
        std::unique_lock lock(auditMutex);
        while (!auditStop) {
            lock.unlock();
            gauges.Audited(players->RunAudit(), options.clock());
            lock.lock();
            auditWake.wait_for(lock, std::chrono::milliseconds(options.auditIntervalMs),
                               [&] { return auditStop; });
        }
    }

    // /health: the store can take writes; /ready: that, and not draining; /metrics.
    void ServeOperator(const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/metrics") {
            std::string page = Metrics::Process().Text();
            gauges.Append(page, players->Storage(), StoreHealth().empty(), draining);
            res.set_content(page, "text/plain; version=0.0.4; charset=utf-8");
            return;
        }
        std::string error = StoreHealth();
        const bool ready = req.path == "/health" || !draining;
        res.status = error.empty() && ready ? 200 : 503;
        nlohmann::json body = {{"status", res.status == 200 ? "ok" : "unavailable"},
                               {"store", error.empty() ? "ok" : "unreachable"}};
        if (req.path == "/ready") body["draining"] = draining.load();
        res.set_content(body.dump(), "application/json");
    }

    void Serve(const httplib::Request& req, httplib::Response& res, const std::string& body) {
        HttpRequest request;
        request.method = req.method;
        request.path = req.path;
        for (const auto& [name, value] : req.params) request.query.emplace_back(name, value);
        for (const auto& [name, value] : req.headers) {
            // httplib adds these itself on the server side; they were not sent by the client.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT")
                continue;
            request.headers.emplace_back(name, value);
        }
        request.body = body;
        request.remoteAddr = req.remote_addr;
        HttpResponse response = backend->Handle(request);
        if (options.beforeReply) options.beforeReply();
        res.status = response.status;
        for (const auto& [name, value] : response.headers) res.set_header(name, value);
        res.set_content(response.body, response.contentType);
    }

    // Reads the body through the library's reader, which decodes chunked and compressed
    // bodies; whatever the encoding, at most kMaxBody bytes are taken.
    void ServeWithBody(const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) {
        std::string body;
        bool tooLarge = false;
        if (req.has_header("Content-Length")) {
            const std::string& length = req.get_header_value("Content-Length");
            tooLarge = length.size() > 9 || std::strtoull(length.c_str(), nullptr, 10) > kMaxBody;
        }
        bool read = !tooLarge && reader([&](const char* data, size_t length) {
            if (body.size() + length > kMaxBody) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        if (tooLarge) {
            tCloseAfterReply = true;
            res.status = 413;
            res.set_header("Connection", "close");
            res.set_content(nlohmann::json{{"message", "Request body larger than 64 KiB"}}.dump(),
                            "application/json");
            return;
        }
        if (!read) {
            tCloseAfterReply = true;
            res.status = 400;
            res.set_content(nlohmann::json{{"message", "Request body could not be read"}}.dump(),
                            "application/json");
            return;
        }
        Serve(req, res, body);
    }

    void AcceptLoop() {
        for (;;) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || fds[1].revents) return;
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                continue;
            }
            int peerPort = 0;
            std::string peer = NormalAddress(AddressText(address, peerPort));
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard lock(mutex);
            size_t backlog = static_cast<size_t>(std::max(1, options.workerThreads)) * 4;
            bool overCap = !exempt.count(peer) && perAddress[peer] >= options.maxConnectionsPerAddress;
            if (stopping || overCap || waiting.size() >= backlog) {
                if (perAddress[peer] == 0) perAddress.erase(peer);
                ::close(fd);
                continue;
            }
            ++perAddress[peer];
            open.insert(fd);
            waiting.emplace_back(fd, peer + " " + std::to_string(peerPort));
            queued.notify_one();
        }
    }

    void WorkerLoop() {
        for (;;) {
            std::pair<int, std::string> next;
            {
                std::unique_lock lock(mutex);
                queued.wait(lock, [&] { return stopping || !waiting.empty(); });
                if (waiting.empty()) return;
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            int fd = next.first;
            std::string peer = next.second.substr(0, next.second.rfind(' '));
            int peerPort = std::atoi(next.second.c_str() + next.second.rfind(' ') + 1);
            ServeConnection(fd, peer, peerPort);
            std::lock_guard lock(mutex);
            open.erase(fd);
            if (--perAddress[peer] <= 0) perAddress.erase(peer);
            ::close(fd);
        }
    }

    // Refuses a request whose framing is in doubt (see FramingError), before its body is read;
    // true when it did.
    static bool RefuseFraming(const httplib::Request& req, httplib::Response& res) {
        if (!tStream) return false;
        const bool bodyless = req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS";
        const std::string error = FramingError(tStream->Head(), bodyless);
        if (error.empty()) return false;
        tCloseAfterReply = true;
        res.status = 400;
        res.set_header("Connection", "close");
        res.set_content(nlohmann::json{{"message", "Bad request framing: " + error}}.dump(),
                        "application/json");
        return true;
    }

    void ServeConnection(int fd, const std::string& peer, int peerPort) {
        LimitedStream stream(fd, wakeFd, options, peer, peerPort);
        tStream = &stream;
        struct Clear {
            ~Clear() { tStream = nullptr; }
        } clear;
        for (int served = 0; served < options.keepAliveMaxRequests; ++served) {
            // Idle: wait for the next request, or for Stop().
            if (!stream.Buffered() && !WaitFor(fd, POLLIN, wakeFd, options.keepAliveTimeoutMs)) return;
            stream.NextRequest();
            bool closed = false;
            bool last = served + 1 == options.keepAliveMaxRequests;
            tCloseAfterReply = false;
            tRequestStart = SteadyClock::now();
            bool ok = http.Process(stream, last, closed);
            if (!stream.Flush() || !ok || closed || tCloseAfterReply || stream.failed()) return;
        }
    }

    const std::string& StoreAddress() const {
        return options.store.empty() ? options.databasePath : options.store;
    }

    // The data folder, the player service on its store, and the contract over them.
    Common::Result<> OpenServices() {
        auto loaded = LoadDataPack(options.dataDir, options.settingsOverrideJson);
        if (!loaded) return Common::Fail(loaded.Error());
        data = std::move(*loaded);
        players = std::make_unique<PlayerService>(
            data, options.payoutProvider ? options.payoutProvider() : std::unique_ptr<PayoutProvider>());
        players->SetLog([this](const std::string& line) { Log(line); });
        for (const std::string& warning : data.warnings) Log(warning);
        if (auto opened = players->Open(StoreAddress(), options.storeConnections); !opened) return opened;
        backend = std::make_unique<Backend>(data, *players, options.clock, options.trustedProxies);
        exempt.clear();
        for (const std::string& proxy : options.trustedProxies) exempt.insert(NormalAddress(proxy));
        return {};
    }

    // The operator's pages, every other request to the contract, and the library's own answers.
    void InstallRoutes() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            Serve(req, res, req.body);
        };
        auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) { ServeWithBody(req, res, reader); };
        auto operatorPage = [this](const httplib::Request& req, httplib::Response& res) {
            ServeOperator(req, res);
        };
        http.Get("/health", operatorPage);
        http.Get("/ready", operatorPage);
        http.Get("/metrics", operatorPage);
        http.Get(".*", handler);
        http.Post(".*", withBody);
        http.Put(".*", withBody);
        http.Delete(".*", withBody);
        http.Patch(".*", withBody);
        http.set_payload_max_length(kMaxBody);
        // Before an interim "100 Continue" invites the body, and before any route reads it.
        http.set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
            return RefuseFraming(req, res) ? 400 : 100;
        });
        http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            return RefuseFraming(req, res) ? httplib::Server::HandlerResponse::Handled
                                           : httplib::Server::HandlerResponse::Unhandled;
        });
        http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) {
                std::string message = res.status == 413   ? "Request body larger than 64 KiB"
                                      : res.status == 404 ? "Not found"
                                                          : "HTTP error " + std::to_string(res.status);
                res.set_content(nlohmann::json{{"message", message}}.dump(), "application/json");
            }
        });
        http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            Metrics::Process().CountRequest(
                Metrics::Classify(req.method, req.path, req.has_header("X-Amz-Target")), res.status,
                std::chrono::duration<double>(SteadyClock::now() - tRequestStart).count());
            if (options.log) {
                options.log(req.remote_addr + " " + req.method + " " + req.path + " " +
                            std::to_string(res.status) + " " + std::to_string(res.body.size()));
            }
        });
    }

    // Binds and listens on the configured address, and makes the descriptor that wakes the
    // threads at Stop(); the bound port.
    Common::Result<int> Listen() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        std::string service = std::to_string(options.port);
        std::string where = options.bindAddress + ":" + service;
        if (::getaddrinfo(options.bindAddress.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
            return Common::Fail("cannot bind " + where + ": unknown address");
        }
        int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
        int one = 1;
        if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        bool bound =
            fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
        ::freeaddrinfo(found);
        if (!bound) {
            if (fd >= 0) ::close(fd);
            return Common::Fail("cannot bind " + where);
        }
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        int localPort = 0;
        AddressText(local, localPort);
        listenFd = fd;
        wakeFd = ::eventfd(0, EFD_CLOEXEC);
        if (wakeFd < 0) {
            ::close(fd);
            return Common::Fail("cannot create an event descriptor");
        }
        return localPort;
    }

    // The workers, the acceptor, the payout recovery pass and the auditor.
    void StartThreads(int boundPort) {
        stopping = false;
        port = boundPort;
        running = true;
        for (int i = 0; i < std::max(1, options.workerThreads); ++i)
            workers.emplace_back([this] { WorkerLoop(); });
        acceptor = std::thread([this] { AcceptLoop(); });
        recoveryStop = false;
        recovery = std::thread([this] { RecoveryLoop(); });
        draining = false;
        auditStop = false;
        if (options.auditIntervalMs > 0) auditor = std::thread([this] { AuditLoop(); });
    }
};

ReferenceServer::ReferenceServer(ServerOptions options) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
}

ReferenceServer::~ReferenceServer() {
    Stop();
}

Common::Result<> ReferenceServer::Start() {
    Impl& s = *_impl;
    if (s.running) return Common::Fail("already running");
    if (!s.options.clock) s.options.clock = SystemNowMs;
    if (auto opened = s.OpenServices(); !opened) return opened;
    s.InstallRoutes();
    auto port = s.Listen();
    if (!port) return Common::Fail(port.Error());
    s.StartThreads(*port);
    const std::string& store = s.StoreAddress();
    s.Log("chesspuzzle-server listening on " + s.options.bindAddress + ":" + std::to_string(*port) +
          (store.empty() ? " (in-memory database)" : " (" + s.players->Storage().Engine() + " store)"));
    return {};
}

void ReferenceServer::Stop() {
    Impl& s = *_impl;
    if (!s.running.exchange(false)) return;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        // Requests being read end now; answers being written still go out.
        for (int fd : s.open) ::shutdown(fd, SHUT_RD);
        for (auto& [fd, peer] : s.waiting) ::close(fd);
        for (auto& [fd, peer] : s.waiting) s.open.erase(fd);
        s.waiting.clear();
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(s.wakeFd, &one, sizeof one);
    s.queued.notify_all();
    {
        std::lock_guard lock(s.recoveryMutex);
        s.recoveryStop = true;
    }
    s.recoveryWake.notify_all();
    if (s.recovery.joinable()) s.recovery.join();
    {
        std::lock_guard lock(s.auditMutex);
        s.auditStop = true;
    }
    s.auditWake.notify_all();
    if (s.auditor.joinable()) s.auditor.join();
    if (s.acceptor.joinable()) s.acceptor.join();
    for (auto& worker : s.workers) worker.join();
    s.workers.clear();
    ::close(s.listenFd);
    ::close(s.wakeFd);
    s.listenFd = s.wakeFd = -1;
    s.perAddress.clear();
    s.Log("chesspuzzle-server stopped");
}

void ReferenceServer::Drain() {
    if (!_impl->draining.exchange(true)) _impl->Log("draining: /ready answers 503 from now on");
}

PlayerService& ReferenceServer::Players() {
    return *_impl->players;
}

bool ReferenceServer::Running() const {
    return _impl->running;
}
int ReferenceServer::Port() const {
    return _impl->port;
}
std::string ReferenceServer::BaseUrl() const {
    std::string host = _impl->options.bindAddress == "0.0.0.0" ? "127.0.0.1" : _impl->options.bindAddress;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(_impl->port.load());
}

}  // namespace Torvan::Server
