#pragma once
// Opening book: position keys mapped to the moves played there with their play counts.
// Text form, one position per line, ending at the end of text or the first empty line:
//   <key>: <move> (<count>), <move> (<count>)
// with the key as an unsigned 64-bit decimal Zobrist key of a position reached from the
// start position by moves, and moves as raw 16-bit values. A book is valid only together
// with the random-number table its keys were built with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chess/rules/Move.h"

namespace Chess {

class BookPosition {
public:
    // A move already listed gains one play, whatever numTimesPlayed says; a new move is
    // added with numTimesPlayed.
    void AddMove(Move move, int numTimesPlayed = 1);

    // Moves in the order they were first added, with their counts.
    const std::vector<std::pair<uint16_t, int>>& numTimesMovePlayed() const { return _moves; }

private:
    std::vector<std::pair<uint16_t, int>> _moves;
};

class Book {
public:
    bool HasPosition(uint64_t positionKey) const { return _index.count(positionKey) != 0; }
    // The key must be present.
    const BookPosition& GetBookPosition(uint64_t key) const { return _positions[_index.at(key)].second; }

    // A random move with probabilities that follow the play counts, flattened halfway
    // toward uniform; the generator is seeded afresh for every call.
    Move GetRandomBookMoveWeighted(uint64_t key) const;
    // The same choice for a given uniform number t in [0, 1).
    Move PickWeighted(uint64_t key, float t) const;
    // Probabilities of the position's moves, in map order, after smoothing.
    std::vector<float> MoveProbabilities(uint64_t key) const;
    // A uniformly random move of the position.
    Move GetRandomBookMove(uint64_t key) const;

    void Add(uint64_t positionKey, Move move, int numTimesPlayed = 1);

    static void SmoothWeights(std::vector<float>& weights, float strength = 0.5f);

    // Positions in the order they were first added.
    const std::vector<std::pair<uint64_t, BookPosition>>& bookPositions() const { return _positions; }
    size_t NumPositions() const { return _positions.size(); }

private:
    std::vector<std::pair<uint64_t, BookPosition>> _positions;
    std::unordered_map<uint64_t, size_t> _index;
};

// Result of parsing a book text: the book, or an error naming the line and the reason.
struct BookLoadResult {
    Book book;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

class BookCreator {
public:
    int maxPlyToRecord = 16;
    int minMovePlayCount = 10;

    // Parses a book text. A line that does not parse stops the load with an error that
    // names the line number and the reason; the book is then empty.
    static BookLoadResult LoadBookFromFile(std::string_view bookFile);

    // Builds the book text from games, one game per line as move text (1. e4 e5 2. Nf3 ...),
    // until the end or the first empty line. Writes only moves played at least
    // minMovePlayCount times; positions without such a move are left out.
    std::string CreateBook(std::string_view gamesFile) const;
    // The book built from games, before the text is written.
    Book BuildBook(std::string_view gamesFile) const;
    std::string WriteBook(const Book& book) const;
};

}  // namespace Chess
