#pragma once
// The abstract move source of a match: the game manager tells the player whose turn it
// is, updates it every frame while the match is played, and receives its choice through
// onMoveChosen, always on the main thread.
#include "chess/ai/Signal.h"
#include "chess/rules/Move.h"

namespace Chess::Game {

class Player {
public:
    virtual ~Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Called once per frame while this player is to move and the match is being played.
    virtual void Update() = 0;
    // Called once when this player's turn begins.
    virtual void NotifyTurnToMove() = 0;

    Signal<Move> onMoveChosen;

protected:
    Player() = default;

    // Raises onMoveChosen when someone listens; a dropped player's move reaches nobody.
    virtual void ChoseMove(Move move) {
        if (onMoveChosen.HasSubscribers()) onMoveChosen.Raise(move);
    }
};

}  // namespace Chess::Game
