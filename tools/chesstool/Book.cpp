// chesstool book: "book create" builds the opening book text from a games file (one game
// per line as move text); "book show" lists a position's book moves with their play
// counts and the probabilities the engine picks them with.
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "chess/ai/Book.h"
#include "chess/rules/Board.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/Notation.h"

namespace {

// The defaults apply to options not given on the command line. The default book lies in the assets
// folder fixed at compile time, so it does not depend on the working directory.
struct CreateOptions {
    std::string games;
    std::string out = std::string(CHESSPUZZLE_ASSETS_DIR) + "/book.txt";
    int maxPly = 16;
    int minCount = 10;
    bool append = false;
};

struct ShowOptions {
    std::string book = std::string(CHESSPUZZLE_ASSETS_DIR) + "/book.txt";
    std::string fen;
    std::vector<std::string> moves;
    bool json = false;
};

// Reads the bytes as they are, without newline conversion. Returns false and leaves text untouched
// if the file cannot be opened; an empty file succeeds with empty text.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

int Create(const CreateOptions& options) {
    std::string games;
    if (!ReadFile(options.games, games)) {
        std::cerr << "book create: cannot read " << options.games << "\n";
        return 2;
    }
    Chess::BookCreator creator;
    creator.maxPlyToRecord = options.maxPly;
    creator.minMovePlayCount = options.minCount;
    // The whole text is built before the output is opened, so an unreadable games file cannot
    // truncate an existing book.
    const std::string text = creator.CreateBook(games);
    std::ofstream file(
        options.out, options.append ? std::ios::app | std::ios::binary : std::ios::trunc | std::ios::binary);
    // Tests the opening, the write and the flush in turn. Without the flush, an error on data
    // still in the buffer, such as a full disk, would surface only in the destructor, where nobody
    // sees it.
    if (!file || !(file << text) || !file.flush()) {
        std::cerr << "book create: cannot write " << options.out << "\n";
        return 2;
    }
    // Parses the new text back to count its positions. With --append the number covers only what
    // this run added, not the whole file.
    const auto loaded = Chess::BookCreator::LoadBookFromFile(text);
    std::cout << "book create: " << loaded.book.NumPositions() << " positions written to " << options.out
              << "\n";
    return 0;
}

// Returns 0 even when the position is not in the book; 2 means that the book, the FEN or one of
// the moves could not be used.
int Show(const ShowOptions& options) {
    std::string text;
    if (!ReadFile(options.book, text)) {
        std::cerr << "book show: cannot read " << options.book << "\n";
        return 2;
    }
    const Chess::BookLoadResult loaded = Chess::BookCreator::LoadBookFromFile(text);
    if (!loaded.ok()) {
        std::cerr << "book show: " << loaded.error << "\n";
        return 2;
    }
    Chess::Board board;
    const std::string error =
        board.TryLoadPosition(options.fen.empty() ? std::string(Chess::FenUtility::startFen) : options.fen);
    if (!error.empty()) {
        std::cerr << "book show: " << error << "\n";
        return 2;
    }
    // Book keys are those of positions reached by moves, so --moves finds what the engine
    // finds in a game; a FEN with an en-passant field has a different key.
    for (const std::string& name : options.moves) {
        // Each name is resolved on the board as the earlier moves left it, so order matters: from
        // the start position e7e5 is legal only after a White move such as e2e4.
        const Chess::Move move = Chess::PerftUtility::MoveFromName(board, name);
        if (move.IsInvalid()) {
            std::cerr << "book show: " << name << " is not a legal move\n";
            return 2;
        }
        board.MakeMove(move, false);
    }
    // Taken after the moves are played, so the lookup and the printed FEN describe the final
    // position.
    const uint64_t key = board.ZobristKey;
    nlohmann::json out{{"fen", Chess::FenUtility::CurrentFen(board)},
                       {"key", std::to_string(key)},
                       {"moves", nlohmann::json::array()}};
    // For an unknown position the array stays empty, which the text output below reports as not in
    // the book.
    if (loaded.book.HasPosition(key)) {
        const auto& moves = loaded.book.GetBookPosition(key).numTimesMovePlayed();
        // The loop pairs both lists by index, so the probabilities must come in the same order as
        // the play counts.
        const std::vector<float> probabilities = loaded.book.MoveProbabilities(key);
        for (size_t i = 0; i < moves.size(); i++) {
            const Chess::Move move(moves[i].first);
            out["moves"].push_back({{"value", move.Value()},
                                    {"name", Chess::PerftUtility::MoveName(move)},
                                    {"san", Chess::PGNCreator::NotationFromMove(board, move)},
                                    {"count", moves[i].second},
                                    {"probability", probabilities[i]}});
        }
    }
    if (options.json) {
        std::cout << out.dump() << "\n";
        return 0;
    }
    // The text form reads its values back from the JSON object, so both outputs show the same
    // data.
    std::cout << out["fen"].get<std::string>() << "\nkey " << key << ": " << loaded.book.NumPositions()
              << " positions in the book\n";
    if (out["moves"].empty()) std::cout << "not in the book\n";
    for (const auto& m : out["moves"]) {
        // setw affects only the next item and is repeated for each column, while left, fixed and
        // the precision stay set on the stream.
        std::cout << std::left << std::setw(8) << m["san"].get<std::string>() << std::setw(7)
                  << m["name"].get<std::string>() << " value " << std::setw(6) << m["value"].get<int>()
                  << " count " << std::setw(5) << m["count"].get<int>() << " p " << std::fixed
                  << std::setprecision(3) << m["probability"].get<float>() << "\n";
    }
    return 0;
}

// Registered while statics are initialised, before main. Only create and show have run handlers,
// hence the required subcommand. Each handler shares ownership of its options, so they outlive
// this lambda.
const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto book = app.Sub("book", "Create or inspect the opening book");
    book.RequireSub();

    auto create = std::make_shared<CreateOptions>();
    auto c = book.Sub("create", "Build the book text from a games file (one game per line)");
    c.Option("--games", create->games, "Games file: move text, one game per line").Required();
    c.Option("--out", create->out, "Book file to write (default assets/book.txt)");
    c.Option("--max-ply", create->maxPly, "Half-moves recorded per game (default 16)", 0, 400);
    // The lower limit of 1 refuses zero and negative counts while the command line is parsed,
    // before any games are read.
    c.Option("--min-count", create->minCount, "Fewest plays a move needs to be written (default 10)", 1,
             1000000);
    c.Flag("--append", create->append, "Append to the book file instead of replacing it");
    c.Run([create] { return Create(*create); });

    auto show = std::make_shared<ShowOptions>();
    auto s = book.Sub("show", "List a position's book moves with counts and probabilities");
    s.Option("--book", show->book, "Book file (default assets/book.txt)");
    s.Option("--fen", show->fen, "Position (default: the start position)");
    s.Option("--moves", show->moves, "Moves played from the position first, e.g. e2e4 e7e5");
    s.Flag("--json", show->json, "Print one JSON object");
    s.Run([show] { return Show(*show); });
});

}  // namespace
