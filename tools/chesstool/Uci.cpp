// chesstool uci: the engine speaking the Universal Chess Interface on stdin/stdout, so it
// runs in chess GUIs and against other engines. Supported: uci, isready, ucinewgame,
// position (startpos | fen ...) [moves ...], go (movetime, depth, nodes, mate, infinite,
// wtime/btime/winc/binc/movestogo), stop, quit. The search runs on a worker thread; info
// lines come after every completed iteration. A position without a legal move is answered
// at once: "info depth 0 score mate 0" (mated) or "score cp 0" (stalemate), then
// "bestmove (none)" (after "stop" in infinite mode, as the protocol wants).
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Command.h"
#include "chess/ai/Search.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"

namespace {

using Clock = std::chrono::steady_clock;

// UCI counts mate in moves: positive when the engine mates, negative when it is mated.
std::string UciScore(int eval) {
    // Scores that are not mates are passed on unchanged as centipawns.
    if (!Chess::Search::IsMateScore(eval)) return "cp " + std::to_string(eval);
    const int plies = Chess::Search::NumPlyToMateFromScore(eval);
    // Plies become moves, with the mating side's last move counted. A mate 3 plies away is (3 + 1)
    // / 2 = 2 moves for the engine; being mated in 4 plies gives -(4 / 2) = -2. When the engine is
    // already mated, 0 plies give "mate 0".
    return "mate " + std::to_string(eval > 0 ? (plies + 1) / 2 : -(plies / 2));
}

class UciEngine {
public:
    UciEngine() {
        // The board gets its position first, because the search is constructed from it.
        _board.LoadStartPosition();
        NewSearch();
    }
    // Destroying a std::thread that is still joinable ends the program, so both threads are joined
    // here.
    ~UciEngine() { Stop(); }

    // Returns false on quit.
    bool Handle(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "uci") {
            Send("id name ChessPuzzle engine");
            Send("id author ChessPuzzle developers");
            Send("uciok");
        } else if (command == "isready") {
            Send("readyok");
        } else if (command == "ucinewgame") {
            // The worker uses the search object that NewSearch replaces, so it has to be finished
            // first.
            Stop();
            _board.LoadStartPosition();
            NewSearch();
        } else if (command == "position") {
            Stop();
            Position(in);
        } else if (command == "go") {
            Stop();
            Go(in);
        } else if (command == "stop") {
            // Returns after the worker has sent its "bestmove", since Stop joins it. With no
            // search running, nothing is sent.
            Stop();
        } else if (command == "quit") {
            Stop();
            return false;
        } else if (!command.empty() && command != "setoption" && command != "debug" &&
                   command != "register") {
            // The three commands named in the condition are ignored without a message, as is an
            // empty line.
            Send("info string unknown command: " + command);
        }
        return true;
    }

private:
    void NewSearch() {
        _search = std::make_unique<Chess::Search>(_board, _settings);
        _search->onIterationComplete = [this](int depth, Chess::Move move, int eval) {
            const long long ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - _searchStart).count();
            // Widened before the addition, and so also before the multiplication by 1000 below,
            // which could overflow an int.
            const long long nodes = static_cast<long long>(_search->numNodes) + _search->numQNodes;
            // A time below one millisecond counts as one, which avoids dividing by zero. For
            // example, 50000 nodes in 200 ms give 250000 nodes per second.
            const long long nps = ms > 0 ? nodes * 1000 / ms : nodes * 1000;
            // Without a legal move (mate or stalemate on the board) there is no pv to name.
            Send("info depth " + std::to_string(depth) + " score " + UciScore(eval) + " nodes " +
                 std::to_string(nodes) + " nps " + std::to_string(nps) + " time " + std::to_string(ms) +
                 (move.IsInvalid() ? std::string() : " pv " + Chess::PerftUtility::MoveName(move)));
        };
    }

    // Sets the board from the rest of the line. The word "moves" ends the FEN, and what follows is
    // played one by one. When the line ends earlier, token keeps a value other than "moves" and
    // the method returns at the check below.
    void Position(std::istringstream& in) {
        std::string token;
        in >> token;
        std::string fen;
        if (token == "startpos") {
            fen = Chess::FenUtility::startFen;
            in >> token;
        } else if (token == "fen") {
            while (in >> token && token != "moves") fen += (fen.empty() ? "" : " ") + token;
        } else {
            Send("info string position needs startpos or fen");
            return;
        }
        const std::string error = _board.TryLoadPosition(fen);
        if (!error.empty()) {
            Send("info string bad position: " + error);
            // After a failed load the board is put back to a known position, so a following "go"
            // has something defined to search.
            _board.LoadStartPosition();
            return;
        }
        if (token != "moves") return;
        while (in >> token) {
            const Chess::Move move = Chess::PerftUtility::MoveFromName(_board, token);
            // The moves before the illegal one stay played; the rest of the line is dropped.
            if (move.IsInvalid()) {
                Send("info string illegal move " + token);
                return;
            }
            _board.MakeMove(move, false);
        }
    }

    void Go(std::istringstream& in) {
        std::optional<int> moveTime, depth, myTime, myInc, movesToGo, mateIn;
        std::optional<long long> nodes;
        bool infinite = false;
        std::string token;
        while (in >> token) {
            int value = 0;
            const auto readValue = [&] { return static_cast<bool>(in >> value); };
            if (token == "infinite") {
                infinite = true;
            } else if (token == "nodes") {
                long long count = 0;
                if (in >> count && count > 0) nodes = count;
            } else if (token == "mate" && readValue()) {
                if (value > 0) mateIn = value;
            } else if (token == "movetime" && readValue()) {
                moveTime = value;
            } else if (token == "depth" && readValue()) {
                depth = value;
            } else if ((token == "wtime" || token == "btime") && readValue()) {
                if ((token == "wtime") == _board.WhiteToMove) myTime = value;
            } else if ((token == "winc" || token == "binc") && readValue()) {
                if ((token == "winc") == _board.WhiteToMove) myInc = value;
            } else if (token == "movestogo" && readValue()) {
                movesToGo = value;
            }
        }
        std::optional<int> budget = moveTime;
        if (!budget && myTime && !infinite) {
            const int share = *myTime / (movesToGo ? std::max(1, *movesToGo) : 30) + myInc.value_or(0) / 2;
            budget = std::max(1, std::min(share, *myTime - 50));
        }
        // A mate in N moves shows in the iteration of depth 2N (the mated side's lack of
        // moves is seen one ply further), so "mate" caps the depth there; the deepening
        // stops as soon as a mate is found.
        if (mateIn) depth = std::min(depth.value_or(2 * *mateIn), 2 * *mateIn);
        _settings.useIterativeDeepening = true;
        _settings.useTranspositionTable = true;
        _settings.useThreading = true;  // the tool prints its own lines
        _settings.useFixedDepthSearch = depth.has_value();
        _settings.depth = depth.value_or(0);
        // Infinite: deepen until "stop"; a found mate ends the deepening but the answer
        // still waits for "stop".
        _settings.endlessSearchMode = false;
        _infinite = infinite;
        _search->SetNodeLimit(nodes.value_or(0));

        _stopRequested = false;
        _searchStart = Clock::now();
        _search->ClearAbort();

        // Mate or stalemate on the board: nothing to search, and deepening would only
        // repeat the empty answer as fast as it can print it.
        Chess::MoveGenerator generator;
        Chess::MoveList moves;
        generator.GenerateMoves(_board, moves, true);
        if (moves.size() == 0) {
            Send(std::string("info depth 0 score ") + (generator.inCheck ? "mate 0" : "cp 0"));
            _worker = std::thread([this] { Answer("bestmove (none)"); });
            return;
        }

        _worker = std::thread([this] {
            _search->StartSearch(Chess::Search::AbortFlag::Keep);
            const Chess::Move best = _search->BestMoveOrFallback();
            Answer("bestmove " + (best.IsInvalid() ? std::string("(none)") : Chess::PerftUtility::MoveName(best)));
        });
        if (budget) {
            const auto limit = std::chrono::milliseconds(*budget);
            _timer = std::thread([this, limit] {
                std::unique_lock lock(_mutex);
                if (!_changed.wait_for(lock, limit, [this] { return _searchDone || _stopRequested; })) {
                    _search->EndSearch();
                }
            });
        }
    }

    // On the worker: marks the search done and sends its answer, which in infinite mode
    // waits for "stop".
    void Answer(const std::string& line) {
        {
            std::unique_lock lock(_mutex);
            _searchDone = true;
            _changed.notify_all();
            if (_infinite) _changed.wait(lock, [this] { return _stopRequested; });
        }
        Send(line);
    }

    // Ends a running search and waits for both threads; calling it again, or with nothing running,
    // does no harm to the state. The joins happen without _mutex held, because the threads need it
    // to finish.
    void Stop() {
        if (_search) _search->EndSearch();
        {
            std::lock_guard lock(_mutex);
            // Set under the lock, so a thread between testing its condition and going to sleep
            // cannot miss the change.
            _stopRequested = true;
        }
        _changed.notify_all();
        if (_worker.joinable()) _worker.join();
        if (_timer.joinable()) _timer.join();
        std::lock_guard lock(_mutex);
        // A value left at true would make the next timer return immediately and leave that search
        // without its limit.
        _searchDone = false;
    }

    // Called from the worker as well as the reading thread, so the lock keeps lines whole.
    // std::endl flushes, because a GUI reading through a pipe needs the line at once.
    void Send(const std::string& line) {
        std::lock_guard lock(_outMutex);
        std::cout << line << std::endl;
    }

    Chess::Board _board;
    Chess::AISettings _settings;
    std::unique_ptr<Chess::Search> _search;
    std::thread _worker;
    std::thread _timer;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _searchDone = false;
    bool _stopRequested = false;
    bool _infinite = false;
    std::mutex _outMutex;
    Clock::time_point _searchStart;
};

int Run() {
    // Log lines go to standard error, since standard output carries the protocol.
    Chess::SetLogSink([](std::string_view line) { std::cerr << line << "\n"; });
    UciEngine engine;
    std::string line;
    while (std::getline(std::cin, line)) {
        // Input with Windows line endings leaves a carriage return that would become part of the
        // last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!engine.Handle(line)) return 0;
    }
    // Reached when the input ends without "quit"; the engine's destructor then stops a search that
    // is still running.
    return 0;
}

const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto sub = app.Sub("uci", "Run the engine as a UCI engine on standard input and output");
    sub.Run([] { return Run(); });
});

}  // namespace
