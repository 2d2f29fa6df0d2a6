/*
 * Holds an opening book, a set of position keys each with its moves and play counts, and picks a
 * move for a position at random. A book is filled either by parsing book text or by replaying game
 * records, and both go through Add. WriteBook produces the text that LoadBookFromFile reads, so a
 * built book can be saved and loaded again. The picking methods expect a key the book contains;
 * the engine player asks HasPosition first.
 */
#include "chess/ai/Book.h"

#include <charconv>
#include <chrono>
#include <random>
#include <sstream>

#include "chess/rules/Board.h"
#include "chess/rules/Log.h"
#include "chess/rules/Notation.h"

namespace Chess {
namespace {

std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Succeeds only when the whole trimmed text is one number that fits T. For a 16-bit value "796"
// passes, "70000" is out of range and "12x" fails because parsing stops before the end. On failure
// value must not be used, as it may have been written already.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    text = Trim(text);
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::mt19937 FreshGenerator() {
    const auto seed = static_cast<std::mt19937::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return std::mt19937(seed);
}

}  // namespace

// The count passed in applies only to a move's first entry; a repeat adds one. That suits
// BuildBook, which calls once for each time a move was played.
void BookPosition::AddMove(Move move, int numTimesPlayed) {
    const uint16_t value = move.Value();
    for (auto& entry : _moves) {
        if (entry.first == value) {
            entry.second++;
            return;
        }
    }
    _moves.emplace_back(value, numTimesPlayed);
}

// The index stores places in _positions rather than pointers, so the entries stay reachable when
// the vector grows and moves its contents.
void Book::Add(uint64_t positionKey, Move move, int numTimesPlayed) {
    auto it = _index.find(positionKey);
    if (it == _index.end()) {
        it = _index.emplace(positionKey, _positions.size()).first;
        _positions.emplace_back(positionKey, BookPosition{});
    }
    _positions[it->second].second.AddMove(move, numTimesPlayed);
}

// Pulls each weight towards the average and keeps the sum. Strength 0 changes nothing and 1 makes
// all equal: 8 and 2 at 0.5 have the average 5 and become 6.5 and 3.5, so rare moves are chosen
// more often than their counts alone would give.
void Book::SmoothWeights(std::vector<float>& weights, float strength) {
    if (weights.empty()) return;
    float sum = 0;
    for (float w : weights) sum += w;
    const float average = sum / static_cast<float>(weights.size());
    for (float& w : weights) w += (average - w) * strength;
}

// The result is in the order of the position's moves, which PickWeighted relies on. Counts 8 and 2
// give 0.65 and 0.35. If all counts are zero, every probability is 0 instead of a division by
// zero.
std::vector<float> Book::MoveProbabilities(uint64_t key) const {
    const auto& moves = GetBookPosition(key).numTimesMovePlayed();
    std::vector<float> weights;
    weights.reserve(moves.size());
    for (const auto& entry : moves) weights.push_back(static_cast<float>(entry.second));
    SmoothWeights(weights, 0.5f);
    float sum = 0;
    for (float w : weights) sum += w;
    for (float& w : weights) w = sum > 0 ? w / sum : 0;
    return weights;
}

// Takes the first move whose running sum reaches t, a number from 0 to 1. With 0.65 and 0.35, t =
// 0.7 passes over the first move and takes the second at 1.0. The position needs at least one
// move, since the fallback reads the first.
Move Book::PickWeighted(uint64_t key, float t) const {
    const auto& moves = GetBookPosition(key).numTimesMovePlayed();
    const std::vector<float> probabilities = MoveProbabilities(key);
    float cumulative = 0;
    for (size_t i = 0; i < moves.size(); i++) {
        cumulative += probabilities[i];
        if (cumulative >= t) return Move(moves[i].first);
    }
    // Rounding left the running sum just below t.
    return Move(moves.front().first);
}

Move Book::GetRandomBookMoveWeighted(uint64_t key) const {
    std::mt19937 generator = FreshGenerator();
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    return PickWeighted(key, uniform(generator));
}

// Ignores the play counts. The position must have a move: with none, size() - 1 would wrap around
// to a huge upper bound.
Move Book::GetRandomBookMove(uint64_t key) const {
    const auto& moves = GetBookPosition(key).numTimesMovePlayed();
    std::mt19937 generator = FreshGenerator();
    std::uniform_int_distribution<size_t> pick(0, moves.size() - 1);
    return Move(moves[pick(generator)].first);
}

// Each line reads like "42: 796 (5), 1804 (2)": a key, then moves with their counts. Empty text
// gives an empty book without an error. Moves are not checked against a board here; the engine
// player does that before playing one.
BookLoadResult BookCreator::LoadBookFromFile(std::string_view bookFile) {
    BookLoadResult result;
    size_t lineStart = 0;
    int lineNumber = 0;
    // Drops what was read so far, so an error never comes with half a book.
    const auto fail = [&](const std::string& reason) {
        result.book = Book{};
        result.error = "book line " + std::to_string(lineNumber) + ": " + reason;
        return result;
    };
    while (lineStart < bookFile.size()) {
        size_t lineEnd = bookFile.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = bookFile.size();
        std::string_view line = bookFile.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        lineNumber++;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // An empty line ends the book; lines after it are not read.
        if (line.empty()) break;

        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return fail("missing ':' after the position key");
        uint64_t key = 0;
        if (!ParseNumber(line.substr(0, colon), key))
            return fail("position key is not an unsigned 64-bit number");

        std::string_view rest = Trim(line.substr(colon + 1));
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            std::string_view piece = Trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            // Allows a trailing or doubled comma.
            if (piece.empty()) continue;
            const size_t space = piece.find(' ');
            if (space == std::string_view::npos)
                return fail("move entry '" + std::string(piece) + "' has no count");
            uint16_t moveValue = 0;
            if (!ParseNumber(piece.substr(0, space), moveValue)) {
                return fail("move value in '" + std::string(piece) + "' is not a 16-bit number");
            }
            // Parentheses are dropped, so "(5)" and "5" read alike; an empty pair fails as not a
            // number.
            std::string countText;
            for (char c : piece.substr(space + 1)) {
                if (c != '(' && c != ')') countText += c;
            }
            int count = 0;
            if (!ParseNumber(std::string_view(countText), count)) {
                return fail("play count in '" + std::string(piece) + "' is not a number");
            }
            // A play count is a number of games: a negative one would give its move a negative
            // weight and the position's probabilities would no longer add up.
            if (count < 0) return fail("play count in '" + std::string(piece) + "' is negative");
            result.book.Add(key, Move(moveValue), count);
        }
    }
    return result;
}

Book BookCreator::BuildBook(std::string_view gamesFile) const {
    Book book;
    Board board;
    size_t lineStart = 0;
    while (lineStart < gamesFile.size()) {
        size_t lineEnd = gamesFile.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = gamesFile.size();
        std::string_view line = gamesFile.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;

        const auto moves = PGNLoader::MovesFromPGN(std::string(line), maxPlyToRecord);
        board.LoadStartPosition();
        for (const Move move : moves) {
            // Recorded before the move is made, so the move is filed under the position it was
            // played from.
            book.Add(board.ZobristKey, move);
            board.MakeMove(move, false);
        }
    }
    return book;
}

std::string BookCreator::WriteBook(const Book& book) const {
    std::ostringstream out;
    for (const auto& [key, position] : book.bookPositions()) {
        std::string entries;
        for (const auto& [move, count] : position.numTimesMovePlayed()) {
            // Rare moves are left out, and a position with none left gets no line at all.
            if (count < minMovePlayCount) continue;
            if (!entries.empty()) entries += ",";
            entries += " " + std::to_string(move) + " (" + std::to_string(count) + ")";
        }
        if (entries.empty()) continue;
        out << key << ":" << entries << "\n";
    }
    return out.str();
}

std::string BookCreator::CreateBook(std::string_view gamesFile) const {
    const auto start = std::chrono::steady_clock::now();
    std::string text = WriteBook(BuildBook(gamesFile));
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    Log("Created book: " + std::to_string(millis) + " ms.");
    return text;
}

}  // namespace Chess
