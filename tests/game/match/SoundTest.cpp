// The sound hub's switches: kept in local storage, read at every play (so a value written
// elsewhere counts at once), each channel independent, and switching a channel off stops
// what plays on it.
#include <gtest/gtest.h>

#include <memory>

#include "framework/Prefs.h"
#include "game/match/Sound.h"
#include "platform/KeyValueStore.h"

namespace {

using Periphery::Sound;
using Prefs = Torvan::ThirdParties::Prefs;

struct SoundSwitches : ::testing::Test {
    int moves = 0, moveStops = 0, tunes = 0, tuneStops = 0;

    void SetUp() override {
        Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
        Sound::Clear();
        Sound::Register("pieceMove", [this] { ++moves; }, [this] { ++moveStops; });
        Sound::Register("tune", [this] { ++tunes; }, [this] { ++tuneStops; }, Sound::Channel::Music);
    }
    void TearDown() override {
        Sound::Clear();
        Torvan::LocalStore::Reset();
    }
};

TEST_F(SoundSwitches, BothAreOnUntilSwitchedOffAndEachSilencesOnlyItsOwnChannel) {
    EXPECT_TRUE(Sound::SoundOn());
    EXPECT_TRUE(Sound::MusicOn());
    Sound::PlaySound("pieceMove");
    Sound::PlaySound("tune");
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(tunes, 1);

    Sound::SetSoundOn(false);
    EXPECT_EQ(moveStops, 1);  // what plays now stops
    EXPECT_EQ(tuneStops, 0);
    Sound::PlaySound("pieceMove");
    Sound::PlaySound("tune");
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(tunes, 2);

    Sound::SetMusicOn(false);
    EXPECT_EQ(tuneStops, 1);
    EXPECT_EQ(moveStops, 1);
    Sound::PlaySound("tune");
    EXPECT_EQ(tunes, 2);

    Sound::SetSoundOn(true);
    Sound::PlaySound("pieceMove");
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(moveStops, 1);  // switching on stops nothing
}

TEST_F(SoundSwitches, AreKeptInLocalStorageAsOneAndZeroAndReadThroughAtEveryPlay) {
    Sound::SetSoundOn(false);
    Sound::SetMusicOn(false);
    EXPECT_EQ(Prefs::GetInt(Sound::kSoundOnKey, -1), 0);
    EXPECT_EQ(Prefs::GetInt(Sound::kMusicOnKey, -1), 0);

    // Another part of the game (or a restored store) writes the key: the next play obeys it.
    Prefs::SetInt(Sound::kSoundOnKey, 1);
    Sound::PlaySound("pieceMove");
    EXPECT_EQ(moves, 1);
    EXPECT_FALSE(Sound::MusicOn());
}

TEST_F(SoundSwitches, AFailingPlayerOrStopperIsLoggedAndTheOthersStillStop) {
    Sound::Register("bad", [] { throw std::runtime_error("no device"); },
                    [] { throw std::runtime_error("no device"); });
    Sound::PlaySound("bad");  // must not throw
    Sound::SetSoundOn(false);
    EXPECT_EQ(moveStops, 1);
}

}  // namespace
