/*
 * Builds readable names for squares and moves from zero-based file and rank numbers, so square 28
 * becomes "e4".
 */
#include "chess/rules/BoardRepresentation.h"

#include "chess/rules/Move.h"

namespace Chess {

std::string BoardRepresentation::SquareNameFromCoordinate(int fileIndex, int rankIndex) {
    std::string name;
    name.push_back(fileNames[fileIndex]);
    name += std::to_string(rankIndex + 1);
    return name;
}

// The flag is left out, so promotions that differ only in the piece share a name.
std::string Move::Name() const {
    return BoardRepresentation::SquareNameFromIndex(StartSquare()) + "-" +
           BoardRepresentation::SquareNameFromIndex(TargetSquare());
}

}  // namespace Chess
