/*
 * Fills the random number tables behind position keys once per process and computes a board's full
 * key from them. Text comes from the loader if one is set, otherwise from a file in the configured
 * directory; it is split and checked in full before the first table entry is written. A single
 * shared state holds the source settings, the lock and the flag that says the tables are ready.
 * Keys are meaningful only after Initialize has returned an empty string.
 */
#include "chess/rules/Zobrist.h"

#include "chess/rules/Board.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#ifndef CHESSPUZZLE_ASSETS_DIR
#define CHESSPUZZLE_ASSETS_DIR "assets"
#endif

namespace Chess {
namespace {

constexpr std::string_view kResourceName = "randomNumbers";

// The mutex guards directory, loader and the filling of the tables; initialized is atomic so that
// it can be read without the lock.
struct ZobristState {
    std::mutex mutex;
    std::atomic<bool> initialized{false};
    std::string directory = CHESSPUZZLE_ASSETS_DIR;
    Zobrist::ResourceLoader loader;
};

// Built on first call, so the setters also work from static initialisers of other source files.
ZobristState& State() {
    static ZobristState state;
    return state;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// The casts matter: isspace is undefined for negative char values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

// Has no effect once the tables are loaded, or while a loader is set.
void Zobrist::SetResourceDirectory(std::string directory) {
    std::lock_guard lock(State().mutex);
    State().directory = std::move(directory);
}

void Zobrist::SetResourceLoader(ResourceLoader loader) {
    std::lock_guard lock(State().mutex);
    State().loader = std::move(loader);
}

bool Zobrist::IsInitialized() {
    return State().initialized.load(std::memory_order_acquire);
}

// On failure, numbers keeps the entries read before the bad one. "5, 6," fails at entry 3, because
// the last comma leaves an empty piece.
std::string Zobrist::ParseNumbers(std::string_view text, std::vector<uint64_t>& numbers) {
    numbers.clear();
    size_t pos = 0;
    while (true) {
        size_t comma = text.find(',', pos);
        std::string_view piece =
            Trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // The end check rejects trailing text such as "12x"; ec catches signs and values above 64
        // bits.
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) {
            std::string shown(piece.substr(0, 40));
            return "Zobrist numbers: entry " + std::to_string(numbers.size() + 1) +
                   " is not an unsigned 64-bit number: \"" + shown + "\"";
        }
        numbers.push_back(value);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    if (numbers.size() < static_cast<size_t>(numbersNeeded)) {
        return "Zobrist numbers: " + std::to_string(numbers.size()) + " values, " +
               std::to_string(numbersNeeded) + " needed";
    }
    return "";
}

// The second flag check, under the lock, stops a thread that waited from loading again. The loader
// runs with the mutex held, so it must not call Initialize or the setters.
std::string Zobrist::Initialize() {
    ZobristState& state = State();
    if (state.initialized.load(std::memory_order_acquire)) return "";
    std::lock_guard lock(state.mutex);
    if (state.initialized.load(std::memory_order_relaxed)) return "";

    std::optional<std::string> text;
    std::string where;
    if (state.loader) {
        text = state.loader(kResourceName);
        where = "resource \"" + std::string(kResourceName) + "\"";
    } else {
        where = state.directory + "/" + std::string(kResourceName);
        text = ReadFile(where);
    }
    if (!text) return "Zobrist numbers: cannot read " + where;

    std::vector<uint64_t> numbers;
    std::string error = ParseNumbers(*text, numbers);
    if (!error.empty()) return error + " (in " + where + ")";

    size_t next = 0;
    for (int square = 0; square < 64; square++) {
        for (int pieceType = 0; pieceType < 8; pieceType++) {
            // For example, square 1 and type 2 take numbers[20] for white and numbers[21] for
            // black.
            piecesArray[pieceType][Board::WhiteIndex][square] = numbers[next++];
            piecesArray[pieceType][Board::BlackIndex][square] = numbers[next++];
        }
    }
    for (uint64_t& value : castlingRights) value = numbers[next++];
    for (uint64_t& value : enPassantFile) value = numbers[next++];
    sideToMove = numbers[next++];

    // Release pairs with the acquire loads, so a thread that sees true also sees the filled
    // tables.
    state.initialized.store(true, std::memory_order_release);
    return "";
}

uint64_t Zobrist::CalculateZobristKey(const Board& board) {
    uint64_t key = 0;
    for (int square = 0; square < 64; square++) {
        int piece = board.Square[square];
        if (piece != Piece::None) {
            int colourIndex = Piece::IsColour(piece, Piece::White) ? Board::WhiteIndex : Board::BlackIndex;
            key ^= piecesArray[Piece::PieceType(piece)][colourIndex][square];
        }
    }
    // Bits 4-7 must hold 0..8, the range of enPassantFile. A low byte of 0x53 gives entry 5 and
    // castling entry 3.
    int epIndex = static_cast<int>((board.currentGameState >> 4) & 15);
    key ^= enPassantFile[epIndex];
    if (board.ColourToMove == Piece::Black) key ^= sideToMove;
    key ^= castlingRights[board.currentGameState & 0b1111];
    return key;
}

uint64_t Zobrist::RandomUnsigned64BitNumber() {
    // mt19937's output is well spread in every bit; one byte is taken per draw.
    static std::mt19937 prng(seed);
    static std::mutex mutex;
    // Held for all eight draws, so concurrent callers cannot split one number's bytes between
    // them.
    std::lock_guard lock(mutex);
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) value |= static_cast<uint64_t>(prng() >> 24) << (8 * i);
    return value;
}

}  // namespace Chess
