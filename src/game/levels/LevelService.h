#pragma once
// The level catalogue: asks the backend once per start for the ordered level list and the
// highest level reached, numbers the levels, gives each its state, and from then on answers
// the Levels hub. Follows every match start so that the level being played is the current one.
// A package controller; main thread only.
//
// Beyond the plain catalogue: levels that cannot be played (see LevelCheck.h) are dropped
// (each logged); the others keep the server's numbers, and a dropped level reached hands over to
// the next playable one; a level reached outside 1..count is clamped into range (logged);
// an empty list or a failed request raises Levels.OnLevelListFailed and waits for
// Levels.RetryLevelList instead of leaving the loading screen waiting for ever.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/AWSGetter.h"
#include "framework/TorvanPackageController.h"
#include "game/levels/LevelRequest.h"
#include "game/levels/LevelWrapper.h"
#include "game/match/Level.h"
#include "runtime/Hub.h"

namespace Chess::Game {

class LevelService : public Torvan::TorvanPackageController {
public:
    static constexpr const char* EndPoint = "Chess-Core";
    // Shown to the player when the level list cannot be had.
    static constexpr const char* RequestFailedText =
        "The levels could not be loaded. Check your connection and try again.";
    static constexpr const char* NoLevelsText = "No levels are available right now. Please try again.";

    explicit LevelService(Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad);

    // 1-based; 1 before the reply.
    int32_t CurrentLevelIndex() const { return _currentLevelIndex; }
    int32_t MaxLevelIndex() const { return _maxLevelIndex; }
    const std::vector<Level>& LevelList() const { return _levels; }
    bool HasLevels() const { return _hasLevels; }
    // A level request is on its way.
    bool IsRequesting() const { return _requesting; }

    // Asks again after a failed request or an empty list; ignored while a request is on its
    // way or once a list has been received.
    void RetryLevelList();

protected:
    void Init() override;

private:
    void RequestLevels();
    void OnLevelListReceived(const std::optional<LevelWrapper>& wrapper);
    void OnRequestFailed(const std::string& error);
    void UpdateCurrentLevel(const Level& level);
    Level GetNextLevel();
    // The first playable level numbered above `after`, or the first of the list past the end.
    int32_t NextPlayable(int32_t after) const;
    Level* Find(int32_t index);
    Level& CurrentLevel();

    Torvan::AWSGetter<LevelRequest, LevelWrapper> _getter{EndPoint, true, Torvan::ServerRequestType::AWS};
    std::vector<Level> _levels;
    int32_t _currentLevelIndex = 1;
    int32_t _maxLevelIndex = 1;
    bool _hasLevels = false;
    bool _requesting = false;
    bool _completed = false;
};

}  // namespace Chess::Game
