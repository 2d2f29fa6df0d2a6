// chesspuzzle-payout: a stand-in for the payment service that pays withdrawals, as a separate
// process speaking HTTP in the shape of a payment API:
//   POST /v1/payments  Idempotency-Key: K  {"account", "kind": "gamertag"|"lightning", "amount"}
//        201 {"id", "status": "completed", ...}  paid now
//        200 the first answer for K again (the same key never pays twice)
//        402 / 422 {"status": "refused", "reason"}  refused (also kept, and given again for K)
//        400 a request it cannot read; 409 K is being paid, or was used for another payment
//   GET  /v1/payments?idempotencyKey=K  ->  200 the payment, 404 none, 409 being paid
// Every answer about a payment is appended to the record file and synced to disk before it is
// sent, so what was answered survives this process; the record is read back at start.
// Switches make it slow, refuse, never answer, or die after paying and before answering.
#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

using nlohmann::json;

struct Options {
    std::string bind = "127.0.0.1";
    int port = 0;
    std::string record = "chesspuzzle-payout.jsonl";
    int latencyMs = 0;
    double refuseRate = 0;
    std::vector<std::string> refuseAccounts;
    double timeoutRate = 0;
    bool dieAfterPaid = false;
    int threads = 64;
};

// One payment as it is kept and answered.
struct Payment {
    bool done = false;        // false while it is being paid
    int status = 0;           // the HTTP status of the first answer
    json body;                // the first answer
    std::string fingerprint;  // account, kind and amount: a key is for one payment only
};

class PaymentBook {
public:
    PaymentBook(const Options& options) : _options(options), _random(std::random_device{}()) {}

    // Reads the record and opens it for appending; a line cut short by a crash is dropped (it
    // was never answered, since answers wait for the sync).
    std::string Open() {
        std::string text;
        {
            std::ifstream in(_options.record, std::ios::binary);
            if (in) text.assign(std::istreambuf_iterator<char>(in), {});
        }
        size_t complete = text.rfind('\n');
        complete = complete == std::string::npos ? 0 : complete + 1;
        for (size_t at = 0; at < complete;) {
            size_t end = text.find('\n', at);
            json line = json::parse(text.substr(at, end - at), nullptr, false);
            at = end + 1;
            if (!line.is_object() || !line.contains("key")) continue;
            Payment payment;
            payment.done = true;
            payment.status = line.value("httpStatus", 200);
            payment.body = line["answer"];
            payment.fingerprint = line.value("fingerprint", "");
            _payments[line["key"].get<std::string>()] = std::move(payment);
        }
        _fd = ::open(_options.record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (_fd < 0) return "cannot open the record " + _options.record;
        if (complete != text.size() && ::ftruncate(_fd, static_cast<off_t>(complete)) != 0) {
            return "cannot cut the torn end of the record " + _options.record;
        }
        return {};
    }

    void Pay(const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.get_header_value("Idempotency-Key");
        if (key.empty() || key.size() > 200 || !Printable(key)) {
            return Answer(res, 400,
                          {{"status", "invalid"}, {"reason", "Idempotency-Key header missing or invalid"}});
        }
        json request = json::parse(req.body, nullptr, false);
        std::string problem = Check(request);
        if (!problem.empty()) return Answer(res, 400, {{"status", "invalid"}, {"reason", problem}});
        const std::string fingerprint = request["account"].get<std::string>() + "\n" +
                                        request["kind"].get<std::string>() + "\n" +
                                        std::to_string(request["amount"].get<int64_t>());
        {
            std::unique_lock lock(_mutex);
            for (;;) {
                auto it = _payments.find(key);
                if (it == _payments.end()) break;
                if (it->second.fingerprint != fingerprint) {
                    return Answer(res, 409,
                                  {{"status", "conflict"},
                                   {"reason", "this Idempotency-Key was used for another payment"}});
                }
                if (it->second.done) {
                    // The same key again: the first answer, a completed payment as 200.
                    return Answer(res, it->second.status == 201 ? 200 : it->second.status, it->second.body);
                }
                _changed.wait(lock);
            }
            Payment& started = _payments[key];
            started.fingerprint = fingerprint;
        }
        if (_options.latencyMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(_options.latencyMs));
        if (Draw() < _options.timeoutRate) {
            // Never answers and never pays: the caller sees a timeout; the key stays unused.
            Forget(key);
            while (!_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return;
        }
        const std::string& account = request["account"].get_ref<const std::string&>();
        int status = 201;
        json answer;
        if (std::find(_options.refuseAccounts.begin(), _options.refuseAccounts.end(), account) !=
            _options.refuseAccounts.end()) {
            status = 422;
            answer = {{"status", "refused"}, {"reason", "no such account"}};
        } else if (Draw() < _options.refuseRate) {
            status = 402;
            answer = {{"status", "refused"}, {"reason", "no route to the account"}};
        } else {
            answer = {{"id", "pay_" + std::to_string(++_paidCount) + "_" + std::to_string(::getpid())},
                      {"status", "completed"}};
        }
        answer["idempotencyKey"] = key;
        answer["account"] = account;
        answer["kind"] = request["kind"];
        answer["amount"] = request["amount"];
        if (!Append(key, status, answer, fingerprint)) {
            Forget(key);
            return Answer(res, 500, {{"status", "error"}, {"reason", "the record could not be written"}});
        }
        if (status == 201 && _options.dieAfterPaid) {
            std::cerr << "chesspuzzle-payout: paid " << key << ", dying before the answer" << std::endl;
            ::_exit(3);
        }
        {
            std::lock_guard lock(_mutex);
            Payment& payment = _payments[key];
            payment.done = true;
            payment.status = status;
            payment.body = answer;
        }
        _changed.notify_all();
        Answer(res, status, answer);
    }

    void Find(const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.get_param_value("idempotencyKey");
        if (key.empty())
            return Answer(res, 400, {{"status", "invalid"}, {"reason", "idempotencyKey missing"}});
        std::lock_guard lock(_mutex);
        auto it = _payments.find(key);
        if (it == _payments.end()) return Answer(res, 404, {{"status", "not_found"}});
        if (!it->second.done) return Answer(res, 409, {{"status", "processing"}});
        Answer(res, 200, it->second.body);
    }

    void Stop() {
        _stopping = true;
        _changed.notify_all();
    }

private:
    static bool Printable(const std::string& text) {
        for (unsigned char c : text) {
            if (c <= 0x20 || c >= 0x7f) return false;
        }
        return true;
    }

    static std::string Check(const json& request) {
        if (!request.is_object()) return "the body must be a JSON object";
        if (!request.contains("account") || !request["account"].is_string() ||
            request["account"].get_ref<const std::string&>().empty() ||
            request["account"].get_ref<const std::string&>().size() > 320) {
            return "account must be a text of 1 to 320 characters";
        }
        if (!request.contains("kind") || !request["kind"].is_string() ||
            (request["kind"] != "gamertag" && request["kind"] != "lightning")) {
            return "kind must be \"gamertag\" or \"lightning\"";
        }
        if (!request.contains("amount") || !request["amount"].is_number_integer() ||
            request["amount"].get<int64_t>() <= 0) {
            return "amount must be a positive whole number";
        }
        return {};
    }

    double Draw() {
        std::lock_guard lock(_randomMutex);
        return std::uniform_real_distribution<double>(0, 1)(_random);
    }

    void Forget(const std::string& key) {
        {
            std::lock_guard lock(_mutex);
            _payments.erase(key);
        }
        _changed.notify_all();
    }

    // One line, written whole and synced before the answer goes out.
    bool Append(const std::string& key, int status, const json& answer, const std::string& fingerprint) {
        std::string line = json{{"key", key},
                                {"httpStatus", status},
                                {"answer", answer},
                                {"fingerprint", fingerprint},
                                {"atMs", std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count()}}
                               .dump() +
                           "\n";
        std::lock_guard lock(_fileMutex);
        for (size_t written = 0; written < line.size();) {
            ssize_t n = ::write(_fd, line.data() + written, line.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            written += static_cast<size_t>(n);
        }
        return ::fsync(_fd) == 0;
    }

    static void Answer(httplib::Response& res, int status, const json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }

    const Options& _options;
    std::mutex _mutex;  // _payments
    std::condition_variable _changed;
    std::map<std::string, Payment> _payments;
    std::mutex _fileMutex;
    int _fd = -1;
    std::mutex _randomMutex;
    std::mt19937_64 _random;
    std::atomic<int64_t> _paidCount{0};
    std::atomic<bool> _stopping{false};
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Stand-in payment service that pays the chess puzzle game's withdrawals"};
    Options options;
    app.add_option("--bind", options.bind, "Address to bind");
    app.add_option("--port", options.port, "Port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--record", options.record, "Append-only record of every payment answered");
    app.add_option("--latency-ms", options.latencyMs, "Wait before paying")->check(CLI::Range(0, 600000));
    app.add_option("--refuse-rate", options.refuseRate, "Share of payments refused (402)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--refuse-account", options.refuseAccounts,
                   "Account refused as unknown (422), repeatable");
    app.add_option("--timeout-rate", options.timeoutRate, "Share of payments never answered (and not paid)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_flag("--die-after-paid", options.dieAfterPaid,
                 "Exit right after recording the first payment made, before answering it");
    app.add_option("--threads", options.threads, "Requests served at once")->check(CLI::Range(1, 1024));
    CLI11_PARSE(app, argc, argv);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    PaymentBook book(options);
    if (std::string error = book.Open(); !error.empty()) {
        std::cerr << "chesspuzzle-payout: " << error << std::endl;
        return 1;
    }
    httplib::Server server;
    const int threads = options.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server.set_keep_alive_max_count(1000);
    server.set_payload_max_length(64 * 1024);
    server.Post("/v1/payments",
                [&](const httplib::Request& req, httplib::Response& res) { book.Pay(req, res); });
    server.Get("/v1/payments",
               [&](const httplib::Request& req, httplib::Response& res) { book.Find(req, res); });
    // httplib listens with a backlog of 5. Callers connecting at once while the accept thread
    // is busy or not yet running (a loaded machine, a fresh start) overflow it: the kernel drops
    // their handshakes (retried only after 1 s, 3 s, ...) or answers them with SYN cookies that
    // it may then refuse with a reset, and the caller sees its connection closed unanswered.
    // The kernel's full queue instead, as the backend listens.
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    int port = options.port == 0 ? server.bind_to_any_port(options.bind)
                                 : (server.bind_to_port(options.bind, options.port) ? options.port : -1);
    if (port <= 0) {
        std::cerr << "chesspuzzle-payout: cannot bind " << options.bind << ":" << options.port << std::endl;
        return 1;
    }
    if (listening < 0 || ::listen(listening, SOMAXCONN) != 0) {
        std::cerr << "chesspuzzle-payout: cannot listen on " << options.bind << ":" << port << std::endl;
        return 1;
    }
    std::thread serving([&] { server.listen_after_bind(); });
    std::cout << "PORT " << port << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    book.Stop();
    server.stop();
    serving.join();
    return 0;
}
