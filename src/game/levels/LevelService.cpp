#include "game/levels/LevelService.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "game/levels/LevelCheck.h"
#include "game/levels/Levels.h"
#include "game/match/BoardEvents.h"

namespace Chess::Game {

using Torvan::Debug;
using Torvan::LogLevel;

LevelService::LevelService(Torvan::InitializationTime time) : TorvanPackageController(time) {}

void LevelService::Init() {
    // Listening to the shared cache of level lists: every list that arrives is handled here.
    Listen(_getter, [this](const std::optional<LevelWrapper>& wrapper) { OnLevelListReceived(wrapper); });
    Listen(Levels::RetryLevelList, [this] { RetryLevelList(); });
    RequestLevels();
}

void LevelService::RequestLevels() {
    _requesting = true;
    // A forced refresh: a new request whether or not a list is cached. The request record is
    // made now, so it carries the local "maxLevel" of this moment.
    _getter.Get(LevelRequest(), nullptr, Guard([this](const std::string& error) { OnRequestFailed(error); }),
                false, true);
}

void LevelService::RetryLevelList() {
    if (_hasLevels || _requesting) return;
    Debug::Log("[LevelService] Asking for the level list again", LogLevel::Info);
    RequestLevels();
}

namespace {

// A short fingerprint of a level list (positions and move limits, in order), so two logs show
// at a glance whether they saw the same pack without printing the whole pack.
std::string PackDigest(const std::vector<Level>& levels) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a, 64 bits
    auto mix = [&hash](std::string_view bytes) {
        for (unsigned char c : bytes) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    for (const Level& level : levels) {
        mix(level.Fen);
        mix("|" + std::to_string(level.MoveLimit) + ";");
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

void LevelService::OnRequestFailed(const std::string& error) {
    _requesting = false;
    if (_hasLevels) return;
    Debug::Log("[LevelService] The level list could not be loaded: " + error, LogLevel::Error);
    Levels::OnLevelListFailed(std::string(RequestFailedText));
}

void LevelService::OnLevelListReceived(const std::optional<LevelWrapper>& wrapper) {
    if (!wrapper) return;
    _requesting = false;

    // Levels that could never be played or won (a position the board rejects, one that is
    // over before the first move, no move allowed) are dropped, so the player is never stuck
    // on them. The others keep the server's numbers: level N is the server's N-th level, the
    // one its levelReached and our "maxLevel" speak of.
    std::vector<Level> levels;
    levels.reserve(wrapper->levels.size());
    for (size_t p = 0; p < wrapper->levels.size(); ++p) {
        Level level = wrapper->levels[p];
        const std::string error = WhyNotPlayable(level);
        if (!error.empty()) {
            Debug::Log("[LevelService] Level " + std::to_string(p + 1) + " of the list dropped: " + error,
                       LogLevel::Error);
            continue;
        }
        level.Index = static_cast<int32_t>(p + 1);
        levels.push_back(std::move(level));
    }

    if (levels.empty()) {
        if (_hasLevels) {
            Debug::Log("[LevelService] A level list without playable levels ignored; the current list stays",
                       LogLevel::Warning);
            return;
        }
        Debug::Log("[LevelService] The level list holds no playable level", LogLevel::Error);
        Levels::OnLevelListFailed(std::string(NoLevelsText));
        return;
    }

    const int32_t count = static_cast<int32_t>(wrapper->levels.size());
    int32_t reached = wrapper->levelReached;
    if (reached < 1 || reached > count) {
        const int32_t clamped = std::clamp(reached, 1, count);
        Debug::Log("[LevelService] levelReached " + std::to_string(reached) + " is outside 1.." +
                       std::to_string(count) + "; using " + std::to_string(clamped),
                   LogLevel::Warning);
        reached = clamped;
    }

    _levels = std::move(levels);
    Debug::Log("[LevelService] " + std::to_string(_levels.size()) + " levels, digest " + PackDigest(_levels) +
                   ", level reached " + std::to_string(reached),
               LogLevel::Message);
    // A reached level that was dropped hands over to the next playable one.
    _currentLevelIndex = NextPlayable(reached - 1);
    _maxLevelIndex = std::max(reached, _currentLevelIndex);
    if (_currentLevelIndex != reached)
        Debug::Log("[LevelService] Level " + std::to_string(reached) + " reached was dropped; level " +
                       std::to_string(_currentLevelIndex) + " is current",
                   LogLevel::Warning);
    for (Level& level : _levels) {
        if (level.Index == _currentLevelIndex) {
            level.State = LevelState::Current;
        } else if (level.Index > _maxLevelIndex) {
            level.State = LevelState::Locked;
        } else {
            level.State = LevelState::Unlocked;
        }
    }
    _hasLevels = true;

    Listen(Levels::GetCurrentLevel, [this] { return CurrentLevel(); });
    Listen(Levels::GetNextLevel, [this] { return GetNextLevel(); });
    Listen(Levels::GetListOfLevels, [this] { return &_levels; });
    if (!_completed) {
        Listen(BoardEvents::OnMatchStart, [this](const Level& level) { UpdateCurrentLevel(level); });
        _completed = true;
        CompleteInitialization();
    }
}

int32_t LevelService::NextPlayable(int32_t after) const {
    for (const Level& level : _levels)
        if (level.Index > after) return level.Index;
    // After the last level play goes on with the first.
    return _levels.front().Index;
}

Level* LevelService::Find(int32_t index) {
    for (Level& level : _levels)
        if (level.Index == index) return &level;
    return nullptr;
}

Level& LevelService::CurrentLevel() {
    // The current index always names a level of the list: it is set only from it.
    return *Find(_currentLevelIndex);
}

void LevelService::UpdateCurrentLevel(const Level& level) {
    if (!Find(level.Index)) {
        Debug::Log("[LevelService] A match started with level " + std::to_string(level.Index) +
                       ", which is not in the list; the current level stays " +
                       std::to_string(_currentLevelIndex),
                   LogLevel::Warning);
        return;
    }
    CurrentLevel().State = LevelState::Unlocked;
    _currentLevelIndex = level.Index;
    CurrentLevel().State = LevelState::Current;
}

Level LevelService::GetNextLevel() {
    CurrentLevel().State = LevelState::Unlocked;
    const int32_t next = NextPlayable(_currentLevelIndex);
    _currentLevelIndex = next;
    if (next > _maxLevelIndex) {
        _maxLevelIndex = next;
        Torvan::ThirdParties::Prefs::SetInt(MaxLevelKey, next);
        CurrentLevel().State = LevelState::Current;
    }
    return CurrentLevel();
}

}  // namespace Chess::Game
