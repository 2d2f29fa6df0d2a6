#pragma once
// Exhaustive forced-mate prover for puzzle levels. White is the solver: it needs one
// answer in every position; black is the defender: every legal reply is tried. The
// rules are the ones a level is played under: white promotes only to a queen or a
// knight (the only choices the game offers), black to anything; a move that leaves
// the material of a dead draw (see InsufficientMaterial) ends the match unless it
// mates. Repetition and the fifty-move rule cannot trigger within the few moves a
// level allows, so a position's verdict does not depend on how it was reached and
// results are cached in a table keyed by the Zobrist key.
//
// Moves that give check are tried first; the move lists live in the prover, so the
// search allocates nothing while it runs.
#include "chess/rules/Board.h"
#include "chess/rules/Move.h"
#include "chess/rules/MoveGenerator.h"

#include <cstdint>
#include <vector>

namespace Levels {

// True when the board is attacked on `square` by a piece of `attackerColour`
// (Chess::Piece::White or Chess::Piece::Black).
bool IsSquareAttacked(const Chess::Board& board, int square, int attackerColour);

// The game's material draw: no pawns, rooks or queens on the board, and either exactly
// one knight or exactly one bishop in total.
bool InsufficientMaterial(const Chess::Board& board);

class MateProver {
public:
    // Longest mate the prover searches, in white moves.
    static constexpr int maxMoves = 6;

    // The rules a level is played under (above), or plain chess: white may promote to
    // any piece and no material ends the game early, as an outside engine searches.
    enum class Rules { Game, Chess };

    // 2^tableBits cache entries of 16 bytes.
    explicit MateProver(int tableBits = 20, Rules rules = Rules::Game);

    // Stops the search once this many moves have been made (0: no limit). A stopped
    // search answers "no" and reports Aborted(); nothing it could not finish is cached.
    void SetNodeLimit(uint64_t limit) { _nodeLimit = limit; }
    bool Aborted() const { return _aborted; }
    uint64_t Nodes() const { return _nodes; }
    void ResetCounters();
    void ClearTable();

    // White to move: does white mate within `moves` moves against every defence?
    bool MatesWithin(Chess::Board& board, int moves);

    // The shortest forced mate of white in at most maxMoves (1..maxMoves), or 0 when
    // there is none within that bound. Check Aborted() when a node limit is set.
    int ShortestMate(Chess::Board& board, int maxMoves);

    // The white first moves after which the mate within `moves` is still forced, in
    // generation order.
    std::vector<Chess::Move> KeyMoves(Chess::Board& board, int moves);

    // Black to move after a white move: does white, with `movesLeft` more moves
    // (counting the one just made), win against every defence? Mate on the board
    // counts as a win; stalemate and a material draw as a loss.
    bool BlackLoses(Chess::Board& board, int movesLeft);

    // The first white move, in the prover's own order, after which the mate within `moves` is
    // forced; the invalid move when there is none (or the node limit stopped the search).
    Chess::Move FirstMatingMove(Chess::Board& board, int moves);

    // Orders white's checks as a player would look at them: checks that leave the checking
    // piece safe before checks that offer it (off by default; tools use it to model a solver).
    void SetPlayerOrder(bool on) { _playerOrder = on; }

    // The white moves the prover may choose from (under the game's rules queen and knight
    // promotions only).
    void GenerateWhiteMoves(Chess::Board& board, Chess::MoveList& moves);

private:
    struct Entry {
        uint64_t key = 0;
        uint8_t proven = 0;  // smallest depth known to mate (0: none known)
        uint8_t refuted = 0; // largest depth known not to mate
    };

    bool WhiteMates(int moves, int ply);
    bool DefenderLoses(int moves, int ply);
    bool Count();  // counts a node; false once the node limit is passed
    bool MaterialDraw(const Chess::Board& board) const { return _rules == Rules::Game && InsufficientMaterial(board); }

    Chess::Board* _board = nullptr;
    Chess::MoveGenerator _whiteGenerator;
    Chess::MoveGenerator _blackGenerator;
    // One move list per ply (white plies even, black plies odd), one list per white ply
    // for the non-checking moves tried after the checks, and one remembered refutation
    // per black ply.
    Chess::MoveList _lists[2 * maxMoves + 2];
    Chess::MoveList _deferred[maxMoves + 1];
    Chess::MoveList _offered[maxMoves + 1];  // checks that offer the piece, with the player order
    Chess::Move _killers[2 * maxMoves + 2];
    std::vector<Entry> _table;
    uint64_t _mask = 0;
    uint64_t _nodes = 0;
    uint64_t _nodeLimit = 0;
    bool _aborted = false;
    bool _playerOrder = false;
    Rules _rules = Rules::Game;
};

}  // namespace Levels
