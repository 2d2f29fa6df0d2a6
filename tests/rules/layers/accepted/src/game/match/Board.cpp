// Nothing here climbs out of a library: "../levels" in a comment is no include.
#include "game/match/Board.h"
#include "game/match/Board..Parts.h"
#include <nlohmann/json.hpp>
const char* kText = "#include \"../x.h\"";
