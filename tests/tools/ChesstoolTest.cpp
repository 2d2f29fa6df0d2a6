// chesstool's developer subcommands run as a user runs them: the real binary, its exit
// status, its standard output (text or one JSON object) and a scripted UCI session.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chess/ai/Evaluation.h"
#include "chess/ai/Search.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"
#include "platform/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// White mates with Ra8#; the same with colours swapped has black mate with Ra1#.
constexpr const char* kWhiteMatesInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
constexpr const char* kBlackMatesInOne = "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1";
// Black's only move Kb8 is answered by Rh8#.
constexpr const char* kBlackIsMatedInOne = "k7/8/1K6/8/8/8/8/7R b - - 0 1";
// Both sides still hold both castling rights here, so the e1c1 played below is White castling
// long. The first ply has 48 legal moves, the count checked by hand further down.
constexpr const char* kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

using ToolRun = TestSupport::ChildRun;

// Passes each argument as its own element, so a FEN with spaces reaches the tool as one argument.
// CHESSTOOL_PATH comes from the build, and the result holds the exit status and both output
// streams.
ToolRun RunTool(const std::vector<std::string>& args) {
    return TestSupport::RunChild(CHESSTOOL_PATH, args);
}

// Parses with exceptions off: malformed output gives a discarded value, which is recorded as a
// failure together with what the tool printed, instead of throwing here. Check the exit status
// first where a failed run is possible, since its output need not be JSON.
nlohmann::json ParseJson(const ToolRun& run) {
    nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << run.out << run.err;
    return parsed;
}

// Builds in this process the position the tool should reach by itself. TryLoadPosition answers
// with an empty string on success. Each name is looked up on the board as it stands after the
// moves before it, so the order matters and the names must be legal in turn.
Chess::Board Load(const std::string& fen, const std::vector<std::string>& moves = {}) {
    Chess::Board board;
    EXPECT_EQ(board.TryLoadPosition(fen), "");
    for (const auto& name : moves) board.MakeMove(Chess::PerftUtility::MoveFromName(board, name));
    return board;
}

// Compares the tool's JSON with the chess library linked into this test, index by index, so a
// change of order fails as well as a wrong move.
TEST(ChesstoolTest, MovesListsTheLegalMovesInGenerationOrder) {
    struct Case {
        std::string fen;
        std::vector<std::string> moves;
    };
    const std::vector<Case> cases = {
        {kWhiteMatesInOne, {}},
        {std::string(Chess::FenUtility::startFen), {"e2e4", "e7e5", "g1f3"}},
        {kKiwipete, {"e1c1"}},  // castling in the played moves, black to reply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        std::vector<std::string> args{"moves", "--json", "--fen", c.fen};
        // The option goes in once, followed by the names as separate arguments; with nothing to
        // play it is left out altogether.
        if (!c.moves.empty()) {
            args.push_back("--moves");
            args.insert(args.end(), c.moves.begin(), c.moves.end());
        }
        const ToolRun run = RunTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json out = ParseJson(run);

        Chess::Board board = Load(c.fen, c.moves);
        Chess::MoveGenerator generator;
        const Chess::MoveList legal = generator.GenerateMoves(board);
        EXPECT_EQ(out["fen"], Chess::FenUtility::CurrentFen(board));
        // The key is printed as the unsigned 64-bit number, never as a negative one.
        EXPECT_NE(run.out.find("\"key\":" + std::to_string(board.ZobristKey) + ","), std::string::npos)
            << run.out;
        // A fatal check, because the loop indexes the JSON array with the library's own count and
        // must not run past its end.
        ASSERT_EQ(out["moves"].size(), static_cast<size_t>(legal.size()));
        for (int i = 0; i < legal.size(); i++) {
            EXPECT_EQ(out["moves"][i]["value"], legal[i].Value()) << i;
            EXPECT_EQ(out["moves"][i]["name"], Chess::PerftUtility::MoveName(legal[i])) << i;
            // The notation is asked for on the board before the move is made, as it depends on the
            // position the move starts from.
            EXPECT_EQ(out["moves"][i]["san"], Chess::PGNCreator::NotationFromMove(board, legal[i])) << i;
        }
    }

    // Spot checks against hand-known facts, so the comparison above is not only self-agreement.
    const nlohmann::json mate = ParseJson(RunTool({"moves", "--json", "--fen", kWhiteMatesInOne}));
    bool sawMate = false;
    for (const auto& move : mate["moves"]) sawMate |= move["name"] == "a1a8" && move["san"] == "Ra8#";
    EXPECT_TRUE(sawMate) << mate.dump();
    EXPECT_EQ(ParseJson(RunTool({"moves", "--json", "--fen", kKiwipete}))["moves"].size(), 48u);
}

// The text form of the same subcommand, then its failures. A move that cannot be played exits with
// 1, a FEN that cannot be loaded with 2.
TEST(ChesstoolTest, MovesTextAndErrors) {
    const ToolRun text = RunTool({"moves", "--moves", "e2e4", "e7e5"});
    ASSERT_EQ(text.status, 0) << text.err;
    const Chess::Board board = Load(std::string(Chess::FenUtility::startFen), {"e2e4", "e7e5"});
    // The en passant square e6 is written after any double pawn step such as e7e5, although no
    // white pawn stands where it could capture. The last number is 2 because Black has just
    // completed the first full move.
    EXPECT_NE(text.out.find("fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("key: " + std::to_string(board.ZobristKey) + "\n"), std::string::npos);
    // The 29 are 14 pawn moves (seven pawns with two each, the e-pawn being blocked), 5 knight, 5
    // bishop, 4 queen and 1 king move.
    EXPECT_NE(text.out.find("moves: 29\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" g1f3 Nf3\n"), std::string::npos) << text.out;

    // The queen on e2 gives check and covers the king's other squares, but nothing defends her, so
    // Kxe2 is the single legal move.
    const ToolRun check = RunTool({"moves", "--fen", "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1"});
    EXPECT_NE(check.out.find("moves: 1 (in check)\n"), std::string::npos) << check.out;

    // An illegal move is named, with the position it was tried in, and nothing is listed.
    const ToolRun illegal = RunTool({"moves", "--json", "--moves", "e2e4", "e2e5"});
    EXPECT_EQ(illegal.status, 1);
    EXPECT_EQ(illegal.out, "");
    EXPECT_NE(illegal.err.find("illegal move e2e5 in rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq"),
              std::string::npos)
        << illegal.err;
    // Three ways to fail: a black move while White is to move, text that names no squares, and a
    // good move with a stray character after it.
    for (const char* name : {"e7e5", "zz", "e2e4x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RunTool({"moves", "--moves", name}).status, 1);
    }

    const ToolRun badFen = RunTool({"moves", "--fen", "not a position"});
    EXPECT_EQ(badFen.status, 2);
    EXPECT_NE(badFen.err.find("moves: "), std::string::npos);
}

// Checks leaf counts at fixed depths, then that the per-move split agrees with the total. The
// nodes counted are the positions at the last ply: 20 at depth 1 from the start position.
TEST(ChesstoolTest, PerftCountsAndDivides) {
    struct Case {
        std::string fen;
        int depth;
        uint64_t nodes;
    };
    const std::vector<Case> cases = {
        {std::string(Chess::FenUtility::startFen), 1, 20},
        {std::string(Chess::FenUtility::startFen), 3, 8902},
        {kKiwipete, 2, 2039},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen + " depth " + std::to_string(c.depth));
        const ToolRun run =
            RunTool({"perft", "--json", "--divide", "--fen", c.fen, "--depth", std::to_string(c.depth)});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json out = ParseJson(run);
        EXPECT_EQ(out["nodes"].get<uint64_t>(), c.nodes);
        EXPECT_TRUE(out["seconds"].is_number());
        // One entry per legal root move, together the whole count.
        Chess::Board board = Load(c.fen);
        Chess::MoveGenerator generator;
        // The number of entries is checked apart from the sum, since a root move left out and
        // another counted too high could still add up to the right total.
        EXPECT_EQ(out["divide"].size(), static_cast<size_t>(generator.GenerateMoves(board).size()));
        uint64_t sum = 0;
        for (const auto& [name, count] : out["divide"].items()) sum += count.get<uint64_t>();
        EXPECT_EQ(sum, c.nodes);
    }

    const ToolRun plain = RunTool({"perft", "--json", "--depth", "2"});
    // White's 20 first moves each allow 20 replies, so depth 2 gives 20 * 20 = 400. Without
    // --divide the split must be absent, not merely empty.
    EXPECT_EQ(ParseJson(plain)["nodes"], 400);
    EXPECT_FALSE(ParseJson(plain).contains("divide"));

    const ToolRun text = RunTool({"perft", "--divide", "--depth", "3"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text form prints one line per root move before or after the total; 600 of the 8902 nodes
    // lie under e2e4.
    EXPECT_NE(text.out.find("e2e4: 600\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("nodes: 8902\n"), std::string::npos) << text.out;

    // A FEN with three ranks instead of eight is a bad position and exits with 2. For a depth of
    // zero the test asks just for some failing status.
    EXPECT_EQ(RunTool({"perft", "--fen", "8/8/8 w - - 0 1"}).status, 2);
    EXPECT_NE(RunTool({"perft", "--depth", "0"}).status, 0);
}

TEST(ChesstoolTest, EvalIsFromTheSideToMove) {
    // White is a queen up: good for white to move, bad for black to move.
    const std::string white = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    const std::string black = "4k3/8/8/8/8/8/8/3QK3 b - - 0 1";
    for (const std::string& fen : {white, black, std::string(kKiwipete)}) {
        SCOPED_TRACE(fen);
        const ToolRun run = RunTool({"eval", "--json", "--fen", fen});
        ASSERT_EQ(run.status, 0) << run.err;
        Chess::Board board = Load(fen);
        // The expected score is computed here from the same position, so retuning the evaluation
        // does not break this line. The fixed bounds below pin the sign and the rough size
        // independently.
        EXPECT_EQ(ParseJson(run)["eval"], Chess::Evaluation().Evaluate(board));
    }
    EXPECT_GT(ParseJson(RunTool({"eval", "--json", "--fen", white}))["eval"].get<int>(), 500);
    EXPECT_LT(ParseJson(RunTool({"eval", "--json", "--fen", black}))["eval"].get<int>(), -500);
    // With no --fen the start position is evaluated, and its mirror symmetry makes the score
    // exactly zero.
    EXPECT_EQ(ParseJson(RunTool({"eval", "--json"}))["eval"], 0);
    EXPECT_EQ(RunTool({"eval", "--fen", "x"}).status, 2);
}

// Runs the same mate for both colours, then being mated, the text output and positions without a
// move. Scores are read from the side to move, so Black's mate is positive too.
TEST(ChesstoolTest, SearchFindsMateInOneWithItsMateScore) {
    struct Case {
        const char* fen;
        const char* name;
    };
    for (const Case& c : {Case{kWhiteMatesInOne, "a1a8"}, Case{kBlackMatesInOne, "a8a1"}}) {
        SCOPED_TRACE(c.fen);
        const ToolRun run = RunTool({"search", "--json", "--depth", "3", "--fen", c.fen});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json out = ParseJson(run);
        Chess::Board board = Load(c.fen);
        const Chess::Move mate = Chess::PerftUtility::MoveFromName(board, c.name);
        // The raw value is compared as well as the name, so the encoded move must match in full.
        // Name() gives the dashed form, as in a8-b8, unlike the a1a8 form that the moves
        // subcommand prints.
        EXPECT_EQ(out["bestMove"], mate.Value());
        EXPECT_EQ(out["bestMoveName"], mate.Name());
        const int eval = out["bestEval"];
        EXPECT_TRUE(Chess::Search::IsMateScore(eval)) << eval;
        EXPECT_GT(eval, 0);
        // Distance is counted in plies, single moves by either side: the mating move itself is ply
        // 1.
        EXPECT_EQ(Chess::Search::NumPlyToMateFromScore(eval), 1);
        EXPECT_GE(out["depth"].get<int>(), 1);
        // The reported depth may be anything from 1 to the requested 3, so a search that ends
        // early once it has the mate still passes.
        EXPECT_LE(out["depth"].get<int>(), 3);
        EXPECT_GT(out["numNodes"].get<int>(), 0);
        // These counters need only be present, because a search this shallow may leave some of
        // them at zero.
        for (const char* key : {"numQNodes", "numCutoffs", "numTranspositions", "numPositionsEvaluated"}) {
            EXPECT_TRUE(out.contains(key)) << key;
        }
    }

    // The side that is mated next move sees a negative mate score two plies away.
    const nlohmann::json mated =
        ParseJson(RunTool({"search", "--json", "--depth", "4", "--fen", kBlackIsMatedInOne}));
    EXPECT_EQ(mated["bestMoveName"], "a8-b8");
    EXPECT_LT(mated["bestEval"].get<int>(), 0);
    // Ply 1 is Black's forced Kb8 and ply 2 is White's Rh8#, hence 2 with a negative score.
    EXPECT_EQ(Chess::Search::NumPlyToMateFromScore(mated["bestEval"]), 2);

    const ToolRun text = RunTool({"search", "--depth", "3", "--fen", kWhiteMatesInOne});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("(Ra8#)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("(mate in 1 plies)"), std::string::npos) << text.out;

    // Checkmated or stalemated: there is no move to name, and the null move is not offered.
    for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        SCOPED_TRACE(fen);
        const ToolRun json = RunTool({"search", "--json", "--fen", fen});
        // In the first position the king is checkmated, in the second stalemated. Having no move
        // to play is a normal result, so the exit status stays 0.
        ASSERT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(ParseJson(json)["bestMoveName"], "");
        EXPECT_EQ(ParseJson(json)["bestMove"], Chess::Move::InvalidMove().Value());
        const ToolRun none = RunTool({"search", "--depth", "2", "--fen", fen});
        EXPECT_NE(none.out.find("best move: none (no legal move)\n"), std::string::npos) << none.out;
        EXPECT_EQ(none.out.find("a1-a1"), std::string::npos) << none.out;
    }

    EXPECT_EQ(RunTool({"search", "--fen", "x"}).status, 2);
    // The two switches are accepted one at a time at most: given together they are refused like a
    // bad FEN, with status 2.
    EXPECT_EQ(RunTool({"search", "--no-iterative", "--no-fixed-depth"}).status, 2);
}

// Reads the default book after 1.e4, then the text form, a position the book lacks, and the
// failures.
TEST(ChesstoolTest, BookShowListsBookMovesWithProbabilities) {
    const ToolRun run = RunTool({"book", "show", "--json", "--moves", "e2e4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json out = ParseJson(run);
    Chess::Board board = Load(std::string(Chess::FenUtility::startFen), {"e2e4"});
    EXPECT_EQ(out["fen"], Chess::FenUtility::CurrentFen(board));
    // The key is a JSON string here, whereas the moves subcommand writes it as a bare number; a
    // reader has to handle both.
    EXPECT_EQ(out["key"], std::to_string(board.ZobristKey));
    ASSERT_FALSE(out["moves"].empty());
    float total = 0;
    for (const auto& move : out["moves"]) {
        SCOPED_TRACE(move.dump());
        // Every book move is legal here and was played at least once.
        EXPECT_FALSE(Chess::PerftUtility::MoveFromName(board, move["name"].get<std::string>()).IsInvalid());
        EXPECT_GT(move["count"].get<int>(), 0);
        EXPECT_GT(move["probability"].get<float>(), 0.0f);
        total += move["probability"].get<float>();
    }
    // The probabilities of one position sum to 1, with a tolerance for the rounding of adding
    // printed floats.
    EXPECT_NEAR(total, 1.0f, 1e-3);

    const ToolRun text = RunTool({"book", "show"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("positions in the book\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("e2e4"), std::string::npos) << text.out;

    // A position that the book does not hold is an answer, not an error, so the status is 0.
    const ToolRun absent = RunTool({"book", "show", "--fen", kWhiteMatesInOne});
    EXPECT_EQ(absent.status, 0);
    EXPECT_NE(absent.out.find("not in the book\n"), std::string::npos) << absent.out;

    // An illegal move exits with 2 in this subcommand, while the moves subcommand gives 1 for it.
    EXPECT_EQ(RunTool({"book", "show", "--moves", "e2e5"}).status, 2);
    const ToolRun missing =
        RunTool({"book", "show", "--book", std::string(CHESSPUZZLE_BUILD_DIR) + "/no-such-book"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

// Feeds a mates file whose lines are a FEN, a semicolon and the mate length in moves. Status 0
// means each mate was found as stated, 1 that some were missed, and 2 that the file could not be
// read as such.
TEST(ChesstoolTest, BenchTimesTheMatesOfAFile) {
    const std::string path = std::string(CHESSPUZZLE_BUILD_DIR) + "/chesstool_bench_mates.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the tool starts. The comment line and the spaces around the last count must be tolerated.
    std::ofstream(path) << "# comment\n" << kWhiteMatesInOne << ";1\n" << kBlackMatesInOne << "; 1 \n";
    const ToolRun run = RunTool({"bench", "--depth", "1", "--json", "--mates", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json out = ParseJson(run);
    EXPECT_EQ(out["depth"], 1);
    EXPECT_GT(out["nodes"].get<int64_t>(), 0);
    EXPECT_EQ(out["mates"]["positions"], 2);
    EXPECT_EQ(out["mates"]["missed"], 0);

    // A line whose mate count is not the mate the search finds counts as missed: exit 1.
    std::ofstream(path) << kWhiteMatesInOne << ";2\n";
    // The position is a mate in one but the line claims two. A shorter mate than stated therefore
    // counts as a miss too.
    EXPECT_EQ(RunTool({"bench", "--depth", "1", "--json", "--mates", path}).status, 1);

    // A bad mate count is reported by line, not a crash.
    for (const char* count : {"x", "", "0", "-1", "1x", "99999999999"}) {
        SCOPED_TRACE(count);
        std::ofstream(path) << kWhiteMatesInOne << ";1\n" << kWhiteMatesInOne << ";" << count << "\n";
        const ToolRun bad = RunTool({"bench", "--depth", "1", "--mates", path});
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find("line 2: mate count"), std::string::npos) << bad.err;
    }
    std::filesystem::remove(path);
}

// Sends one command line and reads lines up to one starting with `until`; returns them all.
std::vector<std::string> Exchange(TestSupport::ChildProcess& uci, const std::string& command,
                                  const std::string& until) {
    // Commands are line based, so the newline is what makes the engine act on this one.
    uci.Write(command + "\n");
    std::vector<std::string> lines;
    while (auto line = uci.ReadLine()) {
        lines.push_back(*line);
        // rfind with position 0 can match at the start alone, which makes this a prefix test. The
        // matching line is included, so a caller finds it with back().
        if (line->rfind(until, 0) == 0) return lines;
    }
    // Reached when ReadLine gives no more lines before the expected one. The lines read so far are
    // returned and may be none, hence the ASSERT_FALSE checks before front() or back().
    ADD_FAILURE() << "no \"" << until << "\" after " << command << "; stderr: " << uci.Err();
    return lines;
}

TEST(ChesstoolTest, UciSession) {
    TestSupport::ChildProcess uci(CHESSTOOL_PATH, {"uci"});
    ASSERT_TRUE(uci.Started());

    const auto hello = Exchange(uci, "uci", "uciok");
    ASSERT_FALSE(hello.empty());
    EXPECT_EQ(hello.front().rfind("id name ", 0), 0u) << hello.front();
    EXPECT_EQ(Exchange(uci, "isready", "readyok").back(), "readyok");

    // The engine's own mate counts as positive moves, its being mated as negative.
    struct Case {
        std::string position;
        std::string bestmove;
        std::string score;
    };
    const std::vector<Case> cases = {
        {std::string("position fen ") + kWhiteMatesInOne, "bestmove a1a8", "score mate 1 "},
        {std::string("position fen ") + kBlackMatesInOne, "bestmove a8a1", "score mate 1 "},
        {std::string("position fen ") + kBlackIsMatedInOne, "bestmove a8b8", "score mate -1 "},
        // Moves after the FEN: black's king steps aside, white still mates on a8.
        {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1 moves g8h8", "bestmove a1a8", "score mate 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        uci.Write(c.position + "\n");
        const auto lines = Exchange(uci, "go depth 4", "bestmove");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.bestmove);
        bool sawScore = false;
        for (const auto& line : lines) {
            if (line.rfind("info depth ", 0) == 0) {
                EXPECT_NE(line.find(" nodes "), std::string::npos) << line;
                EXPECT_NE(line.find(" pv "), std::string::npos) << line;
            }
            sawScore |= line.find(c.score) != std::string::npos;
        }
        EXPECT_TRUE(sawScore) << lines.size() << " lines, last " << lines.back();
    }

    // No legal move: answered at once with one depth-0 line, whatever the go asks for.
    struct NoMoveCase {
        std::string fen;
        std::string go;
        std::string info;
    };
    const std::vector<NoMoveCase> noMoves = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 2", "info depth 0 score cp 0"},       // stalemate
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go movetime 5000", "info depth 0 score cp 0"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "go wtime 9000 btime 9000", "info depth 0 score mate 0"},  // mated
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "go nodes 1000", "info depth 0 score mate 0"},
    };
    for (const NoMoveCase& c : noMoves) {
        SCOPED_TRACE(c.fen + " / " + c.go);
        uci.Write("position fen " + c.fen + "\n");
        const auto started = std::chrono::steady_clock::now();
        const auto lines = Exchange(uci, c.go, "bestmove");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "waited for the budget";
        EXPECT_EQ(lines, (std::vector<std::string>{c.info, "bestmove (none)"}));
    }
    // In infinite mode the answer still waits for "stop", with nothing printed meanwhile.
    uci.Write("position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\ngo infinite\n");
    EXPECT_EQ(Exchange(uci, "isready", "readyok"),
              (std::vector<std::string>{"info depth 0 score mate 0", "readyok"}));
    EXPECT_EQ(Exchange(uci, "stop", "bestmove"), (std::vector<std::string>{"bestmove (none)"}));

    // "go nodes" and "go mate" end by themselves: a node budget is spent, or a mate within
    // the asked number of moves is found, or the depth at which one would show is done.
    struct BudgetCase {
        std::string fen;
        std::string go;
        std::string bestmove;  // "" for any legal move
        std::string score;     // in the last info line; "" for any
        int maxDepth;          // deepest info line allowed
    };
    const std::vector<BudgetCase> budgets = {
        {std::string(Chess::FenUtility::startFen), "go nodes 20000", "", "", 64},
        {"2r2r1k/pp5p/6p1/8/2Bp1P2/2B5/P5PP/2K4R w - - 0 1", "go mate 2", "bestmove c3d4", "score mate 2 ", 4},
        // No mate in one from the start: the search stops after depth 2.
        {std::string(Chess::FenUtility::startFen), "go mate 1", "", "score cp ", 2},
        // A budget too small for the mate: it answers anyway, with a legal move.
        {"2r2r1k/pp5p/6p1/8/2Bp1P2/2B5/P5PP/2K4R w - - 0 1", "go mate 2 nodes 50", "", "", 64},
    };
    for (const BudgetCase& c : budgets) {
        SCOPED_TRACE(c.fen + " / " + c.go);
        uci.Write("position fen " + c.fen + "\n");
        const auto lines = Exchange(uci, c.go, "bestmove");
        ASSERT_FALSE(lines.empty());
        Chess::Board board = Load(c.fen);
        const std::string best = lines.back().substr(std::string("bestmove ").size());
        EXPECT_FALSE(Chess::PerftUtility::MoveFromName(board, best).IsInvalid()) << lines.back();
        if (!c.bestmove.empty()) {
            EXPECT_EQ(lines.back(), c.bestmove);
        }
        long long lastNodes = -1;
        int lastDepth = 0;
        std::string lastInfo;
        for (const auto& line : lines) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word != "info") continue;
            lastInfo = line;
            while (words >> word) {
                if (word == "depth") words >> lastDepth;
                if (word == "nodes") words >> lastNodes;
            }
        }
        EXPECT_LE(lastDepth, c.maxDepth) << lastInfo;
        if (c.go == "go nodes 20000") {
            EXPECT_GE(lastNodes, 0) << "no completed iteration";
            EXPECT_LE(lastNodes, 20000) << lastInfo;
        }
        if (!c.score.empty()) {
            EXPECT_NE(lastInfo.find(c.score), std::string::npos) << lastInfo;
        }
    }

    // From the start position with moves: the answer is a legal move of that position.
    uci.Write("ucinewgame\nposition startpos moves e2e4 e7e5\n");
    const auto reply = Exchange(uci, "go depth 3", "bestmove");
    ASSERT_FALSE(reply.empty());
    Chess::Board board = Load(std::string(Chess::FenUtility::startFen), {"e2e4", "e7e5"});
    const std::string best = reply.back().substr(std::string("bestmove ").size());
    EXPECT_FALSE(Chess::PerftUtility::MoveFromName(board, best).IsInvalid()) << reply.back();

    // An infinite search keeps answering "isready" and gives its move only after "stop".
    uci.Write("position startpos\ngo infinite\n");
    for (const auto& line : Exchange(uci, "isready", "readyok")) EXPECT_NE(line.rfind("bestmove", 0), 0u);
    const auto stopped = Exchange(uci, "stop", "bestmove");
    ASSERT_FALSE(stopped.empty());
    EXPECT_NE(stopped.back(), "bestmove 0000");

    // Bad input is reported as an info string, and the engine keeps answering.
    const auto bad = Exchange(uci, "position startpos moves e2e5", "info string");
    ASSERT_FALSE(bad.empty());
    EXPECT_EQ(bad.back(), "info string illegal move e2e5");
    EXPECT_EQ(Exchange(uci, "frobnicate", "info string").back(), "info string unknown command: frobnicate");
    EXPECT_EQ(Exchange(uci, "isready", "readyok").back(), "readyok");

    uci.Write("quit\n");
    EXPECT_EQ(uci.Wait(), 0) << uci.Err();
}

}  // namespace
