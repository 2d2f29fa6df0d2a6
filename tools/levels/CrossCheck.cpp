#include "tools/levels/CrossCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace Levels {
namespace {

using Clock = std::chrono::steady_clock;

// An engine process with pipes to its standard input and output.
class UciProcess {
public:
    explicit UciProcess(const std::vector<std::string>& command) {
        int in[2], out[2];
        if (command.empty() || pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        // Everything the child needs is made before the fork: other threads may hold locks.
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // Debian installs its chess engines in /usr/games, which not every PATH holds.
        const std::string games = "/usr/games/" + command.front();
        const bool bare = command.front().find('/') == std::string::npos;
        _pid = fork();
        if (_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, STDERR_FILENO);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execvp(argv[0], argv.data());
            if (bare) execv(games.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        _in = in[1];
        _out = out[0];
        if (_pid < 0) {
            close(_in);
            close(_out);
            _in = _out = -1;
        }
    }
    ~UciProcess() {
        if (_in >= 0) {
            Send("quit");
            close(_in);
        }
        if (_pid > 0) {
            // A bounded wait for it to quit, then it is killed.
            for (int i = 0; i < 50; i++) {
                if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
                    _pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (_pid > 0) {
                kill(_pid, SIGKILL);
                waitpid(_pid, nullptr, 0);
            }
        }
        if (_out >= 0) close(_out);
    }
    UciProcess(const UciProcess&) = delete;
    UciProcess& operator=(const UciProcess&) = delete;

    bool Running() const { return _pid > 0 && _in >= 0; }

    bool Send(const std::string& line) {
        std::string text = line + "\n";
        size_t written = 0;
        while (written < text.size()) {
            ssize_t n = write(_in, text.data() + written, text.size() - written);
            if (n <= 0) return false;
            written += static_cast<size_t>(n);
        }
        return true;
    }

    // The next line, or nothing once `deadline` passed or the engine closed its output.
    std::optional<std::string> ReadLine(Clock::time_point deadline) {
        while (true) {
            size_t end = _buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = _buffer.substr(0, end);
                _buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd fd{_out, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(_out, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            _buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Reads up to a line starting with `prefix`; false on time-out or end of output.
    bool WaitFor(const std::string& prefix, Clock::time_point deadline, std::vector<std::string>* lines = nullptr) {
        while (auto line = ReadLine(deadline)) {
            if (lines) lines->push_back(*line);
            if (line->rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

private:
    pid_t _pid = -1;
    int _in = -1;
    int _out = -1;
    std::string _buffer;
};

struct Line {
    std::optional<int> mate;  // moves to mate for the side to move (negative: it is mated)
    std::string move;
};

// The latest score and first move of each principal variation in the info lines.
std::map<int, Line> ReadLines(const std::vector<std::string>& lines) {
    std::map<int, Line> result;
    for (const std::string& text : lines) {
        std::istringstream words(text);
        std::string word;
        if (!(words >> word) || word != "info") continue;
        int pv = 1;
        Line line;
        bool scored = false;
        while (words >> word) {
            if (word == "multipv") {
                words >> pv;
            } else if (word == "score") {
                std::string kind;
                int value = 0;
                words >> kind >> value;
                scored = true;
                if (kind == "mate") line.mate = value;
            } else if (word == "pv") {
                words >> line.move;
                break;
            }
        }
        if (scored && !line.move.empty()) result[pv] = line;
    }
    return result;
}

bool StartEngine(UciProcess& engine, int timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    return engine.Running() && engine.Send("uci") && engine.WaitFor("uciok", deadline) && engine.Send("isready") &&
           engine.WaitFor("readyok", deadline);
}

// One search: its info lines up to "bestmove", or false when the engine does not answer in time.
bool Ask(UciProcess& engine, const std::string& fen, int multiPv, const std::string& go,
         Clock::time_point deadline, std::vector<std::string>& lines) {
    lines.clear();
    return engine.Send("setoption name MultiPV value " + std::to_string(multiPv)) && engine.Send("ucinewgame") &&
           engine.Send("position fen " + fen) && engine.Send(go) && engine.WaitFor("bestmove", deadline, &lines);
}

std::string Keys(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& k : keys) text += (text.empty() ? "" : " ") + k;
    return text;
}

// "" when the engine agrees with the level, otherwise how it differs. First the mate: "go mate
// N" stops at the first mate it finds. Then a second key: with two lines the engine's mate stop
// looks at the second line, so that search runs on a node budget of its own.
std::string CheckLevel(UciProcess& engine, const LevelEntry& level, const CrossCheckOptions& options,
                       int* restricted) {
    const auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    const std::string limit = std::to_string(level.moveLimit);
    std::vector<std::string> lines;
    if (!Ask(engine, level.fen, 1, "go mate " + limit + " nodes " + std::to_string(options.nodes), deadline, lines))
        return "the engine gave no answer within " + std::to_string(options.timeoutSeconds) + " s";
    std::map<int, Line> pvs = ReadLines(lines);
    Line best = pvs[1];
    const std::vector<std::string>& keys = level.keys;
    const bool found = best.mate && *best.mate > 0 && *best.mate <= level.moveLimit;
    if (!found && !keys.empty()) {
        // A selective search may miss a mate at the root and report a longer one; asked about
        // the recorded keys alone, it has a second chance to see it.
        if (!Ask(engine, level.fen, 1,
                 "go mate " + limit + " nodes " + std::to_string(options.nodes) + " searchmoves " + Keys(keys),
                 deadline, lines))
            return "the engine gave no answer within " + std::to_string(options.timeoutSeconds) + " s";
        Line keyLine = ReadLines(lines)[1];
        if (keyLine.mate && *keyLine.mate == level.moveLimit) {
            best = keyLine;
            *restricted += 1;
        }
    }
    if (!best.mate || *best.mate <= 0) return "the engine found no mate (" + lines.back() + ")";
    if (*best.mate != level.moveLimit)
        return "the engine reports mate in " + std::to_string(*best.mate) + " with " + best.move + ", the move limit is " +
               limit;
    if (keys.empty()) return "";
    if (std::find(keys.begin(), keys.end(), best.move) == keys.end())
        return "the engine mates with " + best.move + ", the recorded key is " + Keys(keys);
    if (!Ask(engine, level.fen, 2, "go nodes " + std::to_string(options.secondKeyNodes), deadline, lines))
        return "the engine gave no answer within " + std::to_string(options.timeoutSeconds) + " s";
    for (const auto& [pv, line] : ReadLines(lines)) {
        if (line.mate && *line.mate > 0 && *line.mate <= level.moveLimit &&
            std::find(keys.begin(), keys.end(), line.move) == keys.end())
            return "the engine also mates in " + std::to_string(*line.mate) + " with " + line.move;
    }
    return "";
}

}  // namespace

CrossCheckReport CrossCheck(const std::vector<LevelEntry>& levels, const CrossCheckOptions& options,
                            const std::function<void(int, int)>& progress) {
    const auto started = Clock::now();
    CrossCheckReport report;
    report.levels = static_cast<int>(levels.size());
    // A dead engine must not end the tool with SIGPIPE: a failed write is reported instead.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> problems(levels.size());
    std::atomic<size_t> next{0};
    std::mutex mutex;
    int done = 0;
    auto work = [&] {
        auto engine = std::make_unique<UciProcess>(options.command);
        if (!StartEngine(*engine, options.timeoutSeconds)) {
            std::lock_guard lock(mutex);
            report.error = "cannot start the engine " + Keys(options.command);
            return;
        }
        for (size_t i = next.fetch_add(1); i < levels.size(); i = next.fetch_add(1)) {
            int restricted = 0;
            problems[i] = CheckLevel(*engine, levels[i], options, &restricted);
            if (restricted) {
                std::lock_guard lock(mutex);
                report.keyOnly++;
            }
            if (!problems[i].empty() && problems[i].rfind("the engine gave no answer", 0) == 0) {
                // A stuck engine is replaced before the next level.
                engine = std::make_unique<UciProcess>(options.command);
                if (!StartEngine(*engine, options.timeoutSeconds)) {
                    std::lock_guard lock(mutex);
                    report.error = "cannot restart the engine " + Keys(options.command);
                    return;
                }
            }
            std::lock_guard lock(mutex);
            done++;
            if (progress) progress(done, report.levels);
        }
    };
    const int threads = std::max(1, std::min(options.threads, std::max(1, report.levels)));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) pool.emplace_back(work);
    for (auto& thread : pool) thread.join();
    if (report.error.empty()) {
        for (size_t i = 0; i < levels.size(); i++) {
            if (problems[i].empty()) {
                report.agreeing++;
            } else {
                report.disagreements.push_back({static_cast<int>(i) + 1, levels[i].fen, problems[i]});
            }
        }
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return report;
}

}  // namespace Levels
