// chesstool match: our engine against itself with two settings, or against an external
// UCI engine, over a file of start positions (one FEN per line). Every position is
// played twice with colours swapped. Writes the games as PGN and prints wins, draws and
// losses of engine A as it goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Command.h"
#include "chess/ai/AIPlayer.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays a series of games between two contestants and keeps the score from A's point of view. Run
// checks the positions and settings, builds A and B, and hands them to PlayGame with the colours
// swapped for the second game of each pair. PlayGame owns the authoritative board and the move
// list; a contestant is told the start FEN through NewGame and then gets the whole list at each
// turn, so it must follow the game from that alone. One contestant searches in this process, the
// other talks UCI over two pipes. An invalid or illegal move loses the game.
struct MatchOptions {
    std::string positions;
    std::string a = "time=100";
    std::string b = "time=100";
    std::string bUci;
    std::vector<std::string> bOptions;
    std::string pgn = "match.pgn";
    int rounds = 1;
    int maxPlies = 400;
};

// One side of the match: chooses a move for the game so far.
class Contestant {
public:
    virtual ~Contestant() = default;
    virtual std::string Name() const = 0;
    virtual void NewGame(const std::string& fen) = 0;
    // The move for the current position after `moves` from the start FEN; invalid on failure.
    virtual Chess::Move ChooseMove(const std::vector<Chess::Move>& moves) = 0;
};

// Sets the base values first and then applies the comma-separated items from left to right, so a
// later item overrides an earlier one: "time=50,time=200" searches for 200 ms. On false, error
// holds the message and settings may be partly changed.
bool ParseSettings(const std::string& text, Chess::AISettings& settings, std::string& error) {
    settings.useIterativeDeepening = true;
    settings.useTranspositionTable = true;
    settings.useThreading = true;
    settings.searchTimeMillis = 100;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            error = "setting '" + item + "' needs key=value";
            return false;
        }
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        // std::stoi throws on text without a number or out of range, and modes.at throws on an
        // unknown name; both end in the same "bad value" message.
        try {
            if (key == "time") {
                settings.searchTimeMillis = std::stoi(value);
            } else if (key == "depth") {
                settings.depth = std::stoi(value);
                // Fixed depth follows the number: depth=6 turns it on, depth=0 turns it off again
                // and leaves the time limit in charge.
                settings.useFixedDepthSearch = settings.depth > 0;
            } else if (key == "tt") {
                // Only the exact text "0" switches this off; other values switch it on. The keys
                // id, clear and book work the same way.
                settings.useTranspositionTable = value != "0";
            } else if (key == "id") {
                settings.useIterativeDeepening = value != "0";
            } else if (key == "clear") {
                settings.clearTTEachMove = value != "0";
            } else if (key == "book") {
                settings.useBook = value != "0";
            } else if (key == "promo") {
                const std::map<std::string, Chess::MoveGenerator::PromotionMode> modes = {
                    {"all", Chess::MoveGenerator::PromotionMode::All},
                    {"queen", Chess::MoveGenerator::PromotionMode::QueenOnly},
                    {"queenknight", Chess::MoveGenerator::PromotionMode::QueenAndKnight}};
                settings.promotionsToSearch = modes.at(value);
            } else {
                error = "unknown setting '" + key + "' (time, depth, tt, id, clear, book, promo)";
                return false;
            }
        } catch (const std::exception&) {
            error = "bad value in '" + item + "'";
            return false;
        }
    }
    return true;
}

// Reads the whole file unchanged in binary mode. nullopt means it could not be opened, which keeps
// that case apart from an empty file.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Our engine, driven like the game drives it: a new engine player per game on its own
// search board, Update polled until the move arrives.
class OwnEngine : public Contestant {
public:
    OwnEngine(std::string name, Chess::AISettings settings)
        : _name(std::move(name)), _settings(std::move(settings)) {
        // Read once here, since the settings are used again for the player of each new game.
        if (_settings.useBook) _settings.book = ReadFile(std::string(CHESSPUZZLE_ASSETS_DIR) + "/book.txt");
    }
    std::string Name() const override { return _name; }
    void NewGame(const std::string& fen) override {
        // The old player was built on _board, so it is destroyed before the board is loaded with
        // another position.
        _player.reset();
        _board.LoadPosition(fen);
        _applied = 0;
        _player = std::make_unique<Chess::Game::AIPlayer>(_board, _settings);
        // The callback writes to this object, so the player must not outlive it; as the last
        // member, _player is destroyed first.
        _player->onMoveChosen.Add([this](Chess::Move m) { _chosen = m; });
    }
    Chess::Move ChooseMove(const std::vector<Chess::Move>& moves) override {
        // Bring the search board up to the game, between turns, as the game manager does.
        for (; _applied < moves.size(); _applied++) _board.MakeMove(moves[_applied], false);
        // Cleared before the player is notified: a move left from the previous turn would end the
        // loop below at once, and clearing later could wipe out a move that had already arrived.
        _chosen = Chess::Move();
        _player->NotifyTurnToMove();
        // The callback sets _chosen, which ends the loop; the short sleep keeps the polling from
        // using a full core while the search runs.
        while (_chosen.IsInvalid()) {
            _player->Update();
            if (_chosen.IsInvalid()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return _chosen;
    }

private:
    std::string _name;
    Chess::AISettings _settings;
    Chess::Board _board;
    // How many moves of the game are already on _board. ChooseMove plays only the rest, as a rule
    // two: this engine's last move and the reply to it.
    size_t _applied = 0;
    Chess::Move _chosen;
    std::unique_ptr<Chess::Game::AIPlayer> _player;
};

// An external UCI engine in a child process.
class UciEngineProcess : public Contestant {
public:
    UciEngineProcess(const std::string& command, std::vector<std::string> options, int moveTime)
        : _command(command), _options(std::move(options)), _moveTime(moveTime) {}
    // Also cleans up after a Start that failed once the child was running. "quit" and the closed
    // pipe tell the engine to end, and waitpid then collects it so that no zombie process remains.
    ~UciEngineProcess() override {
        if (_pid > 0) {
            Send("quit");
            if (_to) fclose(_to);
            if (_from) fclose(_from);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
    }

    // Must succeed before NewGame or ChooseMove is used. It connects the child's stdin and stdout
    // to two pipes, then goes through the UCI handshake: uci, the options, isready. In each pipe,
    // index 0 is the reading end and index 1 the writing end.
    bool Start(std::string& error) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            error = "cannot create pipes";
            return false;
        }
        _pid = fork();
        if (_pid < 0) {
            error = "cannot start the engine";
            return false;
        }
        if (_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            // The child drops the parent's ends; if it kept the writing end of its own input, it
            // would never see end of file there.
            close(toChild[1]);
            close(fromChild[0]);
            execl("/bin/sh", "sh", "-c", _command.c_str(), static_cast<char*>(nullptr));
            // Reached only if the shell could not be started. _exit skips the exit handlers and
            // stdio buffers copied from the parent, which would otherwise run or be written twice.
            _exit(127);
        }
        close(toChild[0]);
        // While the parent held this writing end open, reading would block for good after the
        // engine had ended instead of reporting end of file.
        close(fromChild[1]);
        _to = fdopen(toChild[1], "w");
        _from = fdopen(fromChild[0], "r");
        Send("uci");
        if (!WaitFor("uciok")) {
            error = "'" + _command + "' does not answer uci";
            return false;
        }
        for (const std::string& option : _options) {
            // "Hash=64" becomes "setoption name Hash value 64". Without an equals sign, substr
            // takes the whole text and no value part is sent, which suits UCI button options.
            const auto eq = option.find('=');
            Send("setoption name " + option.substr(0, eq) +
                 (eq == std::string::npos ? "" : " value " + option.substr(eq + 1)));
        }
        Send("isready");
        if (!WaitFor("readyok")) {
            error = "'" + _command + "' does not answer isready";
            return false;
        }
        _name = _name.empty() ? _command : _name;
        return true;
    }

    std::string Name() const override { return _name.empty() ? _command : _name; }
    void NewGame(const std::string& fen) override {
        _fen = fen;
        Send("ucinewgame");
        Send("isready");
        WaitFor("readyok");
    }
    // Sends the start FEN with the full move list each turn, such as "position fen ... moves e2e4
    // e7e5". Blocks until a bestmove line arrives; if the engine's output ends first, the move
    // returned is invalid and PlayGame scores a loss.
    Chess::Move ChooseMove(const std::vector<Chess::Move>& moves) override {
        std::string position = "position fen " + _fen;
        if (!moves.empty()) {
            position += " moves";
            for (const Chess::Move m : moves) position += " " + Chess::PerftUtility::MoveName(m);
        }
        Send(position);
        Send("go movetime " + std::to_string(_moveTime));
        std::string line;
        while (ReadLine(line)) {
            // rfind with position 0 is a prefix test. The prefix has 9 characters, and reading a
            // single word drops a ponder move: "bestmove e2e4 ponder e7e5" gives e2e4.
            if (line.rfind("bestmove ", 0) == 0) {
                std::istringstream in(line.substr(9));
                std::string name;
                in >> name;
                Chess::Board board;
                board.LoadPosition(_fen);
                // The move name has to be interpreted in the current position, so the game is
                // replayed on a fresh board.
                for (const Chess::Move m : moves) board.MakeMove(m, false);
                return Chess::PerftUtility::MoveFromName(board, name);
            }
        }
        return Chess::Move();
    }

private:
    void Send(const std::string& line) {
        if (!_to) return;
        fputs((line + "\n").c_str(), _to);
        // Without the flush the command could stay in the stdio buffer while both processes wait
        // for each other.
        fflush(_to);
    }
    bool ReadLine(std::string& line) {
        if (!_from) return false;
        char buffer[4096];
        if (!fgets(buffer, sizeof buffer, _from)) return false;
        line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // The engine states its name between "uci" and "uciok", so it is picked up here while
        // WaitFor skips those lines.
        if (line.rfind("id name ", 0) == 0) _name = line.substr(8);
        return true;
    }
    // Discards lines until one equals the token exactly. There is no time limit; false means that
    // the engine's output has ended.
    bool WaitFor(const std::string& token) {
        std::string line;
        while (ReadLine(line)) {
            if (line == token) return true;
        }
        return false;
    }

    std::string _command;
    std::vector<std::string> _options;
    int _moveTime;
    std::string _name;
    std::string _fen;
    pid_t _pid = -1;
    FILE* _to = nullptr;
    FILE* _from = nullptr;
};

struct GameResult {
    std::string result;  // "1-0", "0-1", "1/2-1/2"
    std::string reason;
};

// Counts the pieces of both sides together: king and bishop against king is a draw, while one
// bishop each makes two minors and the game goes on.
bool InsufficientMaterial(const Chess::Board& board) {
    int heavy = 0, minors = 0;
    for (int c = 0; c < 2; c++) {
        heavy += board.pawns[c].Count() + board.rooks[c].Count() + board.queens[c].Count();
        minors += board.knights[c].Count() + board.bishops[c].Count();
    }
    return heavy == 0 && minors <= 1;
}

// Appends the moves to movetext, which the caller passes in empty, and returns the result with its
// reason. The tests at the top of the loop run before each move, so a start position that is
// already decided ends without a move.
GameResult PlayGame(const std::string& fen, Contestant& white, Contestant& black, int maxPlies,
                    std::string& movetext) {
    Chess::Board board;
    board.LoadPosition(fen);
    white.NewGame(fen);
    black.NewGame(fen);
    std::vector<Chess::Move> moves;
    Chess::MoveGenerator generator;
    int moveNumber = 1;
    bool first = true;
    while (true) {
        const Chess::MoveList legal = generator.GenerateMoves(board, true);
        if (legal.empty()) {
            // No legal move is either mate or stalemate; inCheck is left by the GenerateMoves call
            // just above and tells them apart. This comes before the draw rules, so a mate on the
            // hundredth half-move still wins.
            if (!generator.inCheck) return {"1/2-1/2", "stalemate"};
            return {board.WhiteToMove ? "0-1" : "1-0", "checkmate"};
        }
        if (board.fiftyMoveCounter >= 100) return {"1/2-1/2", "fifty-move rule"};
        int repetitions = 0;
        // Counts how often the current position's key stands in the history; three entries make
        // the draw.
        for (uint64_t key : board.RepetitionPositionHistory) repetitions += key == board.ZobristKey;
        if (repetitions >= 3) return {"1/2-1/2", "repetition"};
        if (InsufficientMaterial(board)) return {"1/2-1/2", "insufficient material"};
        if (static_cast<int>(moves.size()) >= maxPlies) return {"1/2-1/2", "move limit"};

        Contestant& mover = board.WhiteToMove ? white : black;
        const Chess::Move move = mover.ChooseMove(moves);
        if (move.IsInvalid() || !legal.Contains(move)) {
            // The side to move loses: the game was not stopped by a rule, but this contestant gave
            // no move that can be played.
            return {board.WhiteToMove ? "0-1" : "1-0", mover.Name() + " made no legal move"};
        }
        // Numbering starts at 1 whatever the FEN says. If Black moves first, the text begins "1...
        // e5 2. Nf3"; later black moves get no number.
        if (board.WhiteToMove) {
            movetext += std::to_string(moveNumber) + ". ";
        } else if (first) {
            movetext += std::to_string(moveNumber) + "... ";
        }
        // Notation needs the position before the move, so this must come before MakeMove.
        movetext += Chess::PGNCreator::NotationFromMove(board, move) + " ";
        if (!board.WhiteToMove) moveNumber++;
        first = false;
        board.MakeMove(move, false);
        moves.push_back(move);
    }
}

int Run(const MatchOptions& options) {
    Chess::SetLogSink([](std::string_view) {});
    std::vector<std::string> fens;
    if (options.positions.empty()) {
        fens.emplace_back(Chess::FenUtility::startFen);
    } else {
        const auto text = ReadFile(options.positions);
        if (!text) {
            std::cerr << "match: cannot read " << options.positions << "\n";
            return 2;
        }
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            Chess::Board check;
            // Each position is checked before an engine starts, because the later LoadPosition
            // calls report no error here.
            const std::string error = check.TryLoadPosition(line);
            if (!error.empty()) {
                std::cerr << "match: " << error << ": " << line << "\n";
                return 2;
            }
            fens.push_back(line);
        }
    }

    std::string error;
    Chess::AISettings aSettings, bSettings;
    if (!ParseSettings(options.a, aSettings, error) || !ParseSettings(options.b, bSettings, error)) {
        std::cerr << "match: " << error << "\n";
        return 2;
    }
    std::unique_ptr<Contestant> a = std::make_unique<OwnEngine>("A (" + options.a + ")", aSettings);
    std::unique_ptr<Contestant> b;
    if (!options.bUci.empty()) {
        // Writing to an engine that has exited would otherwise kill chesstool with SIGPIPE. Now
        // the write just fails, and the next read finds the end of the output.
        signal(SIGPIPE, SIG_IGN);
        auto external =
            std::make_unique<UciEngineProcess>(options.bUci, options.bOptions, bSettings.searchTimeMillis);
        if (!external->Start(error)) {
            std::cerr << "match: " << error << "\n";
            return 2;
        }
        b = std::move(external);
    } else {
        b = std::make_unique<OwnEngine>("B (" + options.b + ")", bSettings);
    }

    // Opening empties an existing file, so it happens only after the settings were parsed and the
    // engine has started.
    std::ofstream pgn(options.pgn, std::ios::binary);
    if (!pgn) {
        std::cerr << "match: cannot write " << options.pgn << "\n";
        return 2;
    }
    int wins = 0, draws = 0, losses = 0, game = 0;
    // Two games per position and round: 50 positions with 2 rounds make 200 games.
    const int total = static_cast<int>(fens.size()) * 2 * options.rounds;
    for (int round = 0; round < options.rounds; round++) {
        for (const std::string& fen : fens) {
            for (int swap = 0; swap < 2; swap++) {
                game++;
                Contestant& white = swap == 0 ? *a : *b;
                Contestant& black = swap == 0 ? *b : *a;
                std::string movetext;
                const GameResult result = PlayGame(fen, white, black, options.maxPlies, movetext);
                const bool aWhite = swap == 0;
                if (result.result == "1/2-1/2") {
                    draws++;
                } else if ((result.result == "1-0") == aWhite) {
                    wins++;
                } else {
                    losses++;
                }
                pgn << "[Event \"chesstool match\"]\n[Site \"local\"]\n[Round \"" << game << "\"]\n[White \""
                    << white.Name() << "\"]\n[Black \"" << black.Name() << "\"]\n[Result \"" << result.result
                    << "\"]\n[Termination \"" << result.reason << "\"]\n";
                // PGN readers assume the normal start position unless these two tags say
                // otherwise.
                if (fen != Chess::FenUtility::startFen) pgn << "[SetUp \"1\"]\n[FEN \"" << fen << "\"]\n";
                pgn << "\n" << movetext << result.result << "\n\n";
                // Flushed after each game, so finished games are in the file even if the match is
                // interrupted.
                pgn.flush();
                std::cout << "game " << game << "/" << total << ": " << white.Name() << " - " << black.Name()
                          << " " << result.result << " (" << result.reason << ")   A: +" << wins << " ="
                          << draws << " -" << losses << std::endl;
            }
        }
    }
    std::cout << "A " << a->Name() << " against B " << b->Name() << ": " << wins << " wins, " << draws
              << " draws, " << losses << " losses; games in " << options.pgn << "\n";
    return 0;
}

const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    // The same object is bound to the options and captured by the Run closure, which keeps it
    // alive until the match is played.
    auto options = std::make_shared<MatchOptions>();
    auto sub = app.Sub("match", "Play engine A against engine B over a file of start positions");
    sub.Option("--positions", options->positions,
               "Start positions, one FEN per line (default: start position)");
    sub.Option(
        "--a", options->a,
        "Settings of engine A: time=ms,depth=N,tt=0|1,id=0|1,clear=0|1,book=0|1,promo=all|queen|queenknight");
    sub.Option("--b", options->b, "Settings of engine B (with --b-uci only time= is used, as movetime)");
    sub.Option("--b-uci", options->bUci, "Command that starts an external UCI engine as B");
    sub.Option("--b-option", options->bOptions,
               "UCI option for the external engine, Name=Value (repeatable)");
    sub.Option("--pgn", options->pgn, "PGN file for the games (default match.pgn)");
    sub.Option("--rounds", options->rounds, "How often the position list is played (default 1)", 1, 1000);
    sub.Option("--max-plies", options->maxPlies, "Half-moves after which a game is drawn (default 400)", 1,
               10000);
    sub.Run([options] { return Run(*options); });
});

}  // namespace
