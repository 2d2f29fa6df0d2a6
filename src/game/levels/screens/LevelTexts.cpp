/*
 * Turns level numbers, move counts, waits, amounts and results into display strings, keeping no
 * state between calls.
 */
#include "game/levels/screens/LevelTexts.h"

#include <cmath>
#include <cstdio>

#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace Chess::Game {

std::string LevelLabel(int index) {
    return "Lvl " + std::to_string(index);
}

std::string MovesLabel(int left, int limit) {
    return "Moves:" + std::to_string(left) + "/" + std::to_string(limit);
}

std::string WaitLabel(double seconds) {
    // The tiny subtraction keeps rounding noise from adding a second: 42.0000001 gives 42, while
    // 41.2 still rounds up to 42. Zero or negative waits read 0:00.
    long long whole = seconds > 0 ? static_cast<long long>(std::ceil(seconds - 1e-6)) : 0;
    std::string secs = std::to_string(whole % 60);
    return std::to_string(whole / 60) + ":" + (secs.size() < 2 ? "0" : "") + secs;
}

std::string AmountLabel(float amount) {
    char text[32];
    // Without this test 9.997 would print as 10.00; here it prints as 10.
    if (std::fabs(amount - std::round(amount)) < 0.005f) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(amount));
    } else {
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(amount));
    }
    return text;
}

std::string SpacedResultName(GameResult result) {
    // A space before every capital but the first (the pattern "(?!^)([A-Z])" replaced by " $1").
    std::string name = ResultName(result), spaced;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i > 0 && name[i] >= 'A' && name[i] <= 'Z') spaced += ' ';
        spaced += name[i];
    }
    return spaced;
}

std::string LoseHeading(GameResult result) {
    // The size tag is left open, so the half size runs to the end of the name.
    return "You Lose!\n<size=50%>" + SpacedResultName(result);
}

}  // namespace Chess::Game
