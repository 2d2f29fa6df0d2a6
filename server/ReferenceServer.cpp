/*
 * Runs an httplib server on a background thread and hands requests of the five registered methods
 * to Backend in the program's own request type. Start() builds the pieces in dependency order
 * (data, players, backend), then binds the socket and launches the thread; Stop() ends the listen
 * loop and joins it. The handlers and the thread work through a reference to one heap-allocated
 * Impl, so that object must outlive the thread, which is why the destructor calls Stop().
 */
#include "server/ReferenceServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/Backend.h"

namespace Torvan::Server {

namespace {
// 65536 bytes. The 413 text in the error handler spells this limit out, so change both together.
constexpr size_t kMaxBody = 64 * 1024;

int64_t SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Members are destroyed in reverse order, so backend goes before players, and players before data.
// PlayerService keeps a reference to data, so data must stay declared ahead of it.
struct ReferenceServer::Impl {
    ServerOptions options;
    DataPack data;
    std::unique_ptr<PlayerService> players;
    std::unique_ptr<Backend> backend;
    httplib::Server http;
    std::thread thread;
    std::atomic<int> port{0};
    std::atomic<bool> running{false};
    std::atomic<bool> listenDone{false};

    void Log(const std::string& line) {
        if (options.log) options.log(line);
    }

    void Serve(const httplib::Request& req, httplib::Response& res) {
        HttpRequest request;
        request.method = req.method;
        request.path = req.path;
        // Pairs are appended one by one, so a parameter name that occurs twice in the query stays
        // as two entries.
        for (const auto& [name, value] : req.params) request.query.emplace_back(name, value);
        for (const auto& [name, value] : req.headers) {
            // httplib adds these itself on the server side; they were not sent by the client.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT")
                continue;
            request.headers.emplace_back(name, value);
        }
        request.body = req.body;
        request.remoteAddr = req.remote_addr;
        HttpResponse response = backend->Handle(request);
        res.status = response.status;
        for (const auto& [name, value] : response.headers) res.set_header(name, value);
        res.set_content(response.body, response.contentType);
    }
};

ReferenceServer::ReferenceServer(ServerOptions options) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
}

ReferenceServer::~ReferenceServer() {
    Stop();
}

// Returns an empty string on success, otherwise the reason for the failure. running is set only
// after the bind succeeds, so a failed call leaves it false.
std::string ReferenceServer::Start() {
    Impl& s = *_impl;
    if (s.running) return "already running";
    if (!s.options.clock) s.options.clock = SystemNowMs;
    std::string error = LoadDataPack(s.options.dataDir, s.options.settingsOverrideJson, s.data);
    if (!error.empty()) return error;
    s.players = std::make_unique<PlayerService>(s.data, nullptr);
    s.players->SetLog([&s](const std::string& line) { s.Log(line); });
    std::string store = s.options.store.empty() ? s.options.databasePath : s.options.store;
    error = s.players->Open(store, s.options.storeConnections);
    if (!error.empty()) return error;
    s.backend = std::make_unique<Backend>(s.data, *s.players, s.options.clock);

    // A setting of 0 or less still gives one worker, since a pool without threads would never
    // answer a request.
    int threads = std::max(1, s.options.workerThreads);
    s.http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    s.http.set_payload_max_length(kMaxBody);
    s.http.set_keep_alive_max_count(1000);
    s.http.set_tcp_nodelay(true);
    auto handler = [&s](const httplib::Request& req, httplib::Response& res) { s.Serve(req, res); };
    s.http.Get(".*", handler);
    s.http.Post(".*", handler);
    s.http.Put(".*", handler);
    s.http.Delete(".*", handler);
    s.http.Patch(".*", handler);
    // Fills in a JSON body only where none was set, so error bodies written by the backend reach
    // the client unchanged. For example, an empty 500 becomes the message "HTTP error 500".
    s.http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            std::string message = res.status == 413   ? "Request body larger than 64 KiB"
                                  : res.status == 404 ? "Not found"
                                                      : "HTTP error " + std::to_string(res.status);
            res.set_content(nlohmann::json{{"message", message}}.dump(), "application/json");
        }
    });
    s.http.set_logger([&s](const httplib::Request& req, const httplib::Response& res) {
        if (s.options.log) {
            s.options.log(req.remote_addr + " " + req.method + " " + req.path + " " +
                          std::to_string(res.status) + " " + std::to_string(res.body.size()));
        }
    });

    // httplib listens with a backlog of 5, which drops connections when many clients connect
    // at once; listen() again on the same socket raises it.
    int listenFd = -1;
    // httplib runs this while creating the socket in the bind call below, which lets a local
    // variable receive the descriptor. A custom callback replaces the default one, so the default
    // options are applied explicitly.
    s.http.set_socket_options([&listenFd](socket_t sock) {
        httplib::default_socket_options(sock);
        listenFd = sock;
    });
    // Port 0 lets the system pick a free port and yields the number chosen; a failed bind gives -1
    // on either path.
    int port = s.options.port == 0
                   ? s.http.bind_to_any_port(s.options.bindAddress)
                   : (s.http.bind_to_port(s.options.bindAddress, s.options.port) ? s.options.port : -1);
    if (port <= 0) return "cannot bind " + s.options.bindAddress + ":" + std::to_string(s.options.port);
    if (listenFd >= 0) ::listen(listenFd, SOMAXCONN);
    s.port = port;
    s.running = true;
    s.listenDone = false;
    s.thread = std::thread([&s] {
        s.http.listen_after_bind();
        // Also reached when listening fails at once, which frees Start() from its wait loop.
        s.listenDone = true;
    });
    // Serving before returning, so an early Stop() cannot miss the listen loop.
    while (!s.http.is_running() && !s.listenDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.Log("chesspuzzle-server listening on " + s.options.bindAddress + ":" + std::to_string(port) +
          (store.empty() ? " (in-memory database)" : " (" + s.players->Storage().Engine() + " store)"));
    return {};
}

void ReferenceServer::Stop() {
    Impl& s = *_impl;
    // The exchange lets one caller do the shutdown; later calls, or one before a successful
    // Start(), return here.
    if (!s.running.exchange(false)) return;
    s.http.stop();
    if (s.thread.joinable()) s.thread.join();
    s.Log("chesspuzzle-server stopped");
}

// Call only after Start() has created the service, as the pointer is null until then.
PlayerService& ReferenceServer::Players() {
    return *_impl->players;
}

bool ReferenceServer::Running() const {
    return _impl->running;
}
int ReferenceServer::Port() const {
    return _impl->port;
}
// The wildcard address can be bound but is no destination for a client, so loopback stands in for
// it.
std::string ReferenceServer::BaseUrl() const {
    std::string host = _impl->options.bindAddress == "0.0.0.0" ? "127.0.0.1" : _impl->options.bindAddress;
    return "http://" + host + ":" + std::to_string(_impl->port.load());
}

}  // namespace Torvan::Server
