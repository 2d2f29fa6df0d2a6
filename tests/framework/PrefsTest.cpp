/*
 * Checks the stored preferences and two small helpers, FloatExtensions and DeviceTypeChecker.
 * Torvan::Prefs and the ThirdParties variant are two faces of one LocalStore, so a value written
 * through one can be read through the other. The fixture gives each of its tests an empty
 * in-memory store, while the LocalStore tests install an opener or go without one, and use Reset
 * to imitate a restart. Settings shared by the process, such as the opener, data folder and
 * screen, must be put back at the end of a test, as later tests depend on them.
 */
#include "framework/Prefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "framework/DeviceTypeChecker.h"
#include "framework/FloatExtensions.h"
#include "framework/TorvanCommonPrefs.h"
#include "platform/Platform.h"
#include "platform/sqlite/SqliteKeyValueStore.h"

using Torvan::Prefs;
namespace TP = Torvan::ThirdParties;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
protected:
    // A new store for each test keeps keys from leaking between them, and nothing touches the
    // disk.
    void SetUp() override { Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>()); }
    void TearDown() override { Torvan::LocalStore::Reset(); }
};

TEST_F(PrefsTest, BooleansAreStoredAsOneAndZero) {
    Prefs::SetBool("b", true);
    EXPECT_EQ(Prefs::GetInt("b"), 1);
    Prefs::SetBool("b", false);
    EXPECT_EQ(Prefs::GetInt("b"), 0);

    // 2 is not true; toggling it stores 1.
    Prefs::SetInt("two", 2);
    EXPECT_FALSE(Prefs::GetBool("two"));
    // The default is for missing keys only: a stored 2 reads as false even when the default is
    // true.
    EXPECT_FALSE(Prefs::GetBool("two", true));
    // ToggleBool returns the new value. The stored 2 counts as false, so the toggle gives true and
    // writes 1.
    EXPECT_TRUE(Prefs::ToggleBool("two"));
    EXPECT_EQ(Prefs::GetInt("two"), 1);

    EXPECT_FALSE(Prefs::GetBool("missing"));
    EXPECT_TRUE(Prefs::GetBool("missing", true));
    // For a missing key the toggle starts from the given default: true becomes false, and 0 is
    // stored.
    EXPECT_FALSE(TP::Prefs::ToggleBool("missing2", true));
    EXPECT_EQ(TP::Prefs::GetInt("missing2"), 0);
}

TEST_F(PrefsTest, MissingKeysAndIncrements) {
    EXPECT_EQ(Prefs::GetString("none"), "");
    EXPECT_EQ(Prefs::GetString("none", "d"), "d");
    EXPECT_EQ(Prefs::GetInt("none"), 0);
    EXPECT_EQ(Prefs::GetFloat("none", 1.5f), 1.5f);

    // A missing key counts as 0 unless a default is passed, and the sum is stored: 0 + 5 = 5, then
    // 5 + 2 = 7. With a default of 10, adding 1 gives 11.
    Prefs::AddInt("count", 5);
    EXPECT_EQ(Prefs::GetInt("count"), 5);
    Prefs::AddInt("count", 2);
    EXPECT_EQ(Prefs::GetInt("count"), 7);
    Prefs::AddInt("withDefault", 1, 10);
    EXPECT_EQ(Prefs::GetInt("withDefault"), 11);
    Prefs::AddFloat("f", 0.5f, 1.0f);
    // The key exists by now, so the addition builds on the stored value: 1.0 + 0.5 = 1.5, then
    // 1.75.
    Prefs::AddFloat("f", 0.25f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("f"), 1.75f);

    EXPECT_TRUE(Prefs::HasKey("count"));
    Prefs::DeleteKey("count");
    EXPECT_FALSE(Prefs::HasKey("count"));
    // Both classes share one store: clearing it clears the game's own keys too.
    TP::Prefs::SetString("game", "x");
    Prefs::DeleteAll();
    EXPECT_FALSE(TP::Prefs::HasKey("game"));
}

TEST_F(PrefsTest, DateTimesRoundTripAndBadTextGivesTheMinimumDate) {
    using namespace std::chrono;
    // The time is built from sys_days and so is UTC, matching the Z in the text. The 42
    // milliseconds check the padding to three digits, .042.
    Torvan::DateTime when{sys_days{year{2026} / 12 / 22} + hours{21} + minutes{5} + seconds{9} +
                          milliseconds{42}};
    Prefs::SetDateTime("when", when);
    EXPECT_EQ(Prefs::GetString("when"), "2026-12-22T21:05:09.042Z");
    EXPECT_EQ(Prefs::GetDateTime("when"), when);
    EXPECT_EQ(Prefs::GetDateTime("missing"), Torvan::MinDateTime);

    // The texts fail in different ways: no date at all, a month 13, a 30th of February that has
    // the right shape but does not exist, extra characters after a complete date, and nothing.
    for (const char* bad : {"garbage", "2026-13-01T00:00:00.000Z", "2026-02-30T00:00:00.000Z",
                            "2026-12-22T21:05:09.042Zjunk", ""}) {
        SCOPED_TRACE(bad);
        Prefs::SetString("bad", bad);
        EXPECT_EQ(Prefs::GetDateTime("bad"), Torvan::MinDateTime);
        // The key is present, so the default passed in is not used even though its text is
        // unreadable.
        EXPECT_EQ(TP::Prefs::GetDateTime("bad", when), Torvan::MinDateTime);
    }
    // The game-side variant falls back to the default only when the key is missing.
    EXPECT_EQ(TP::Prefs::GetDateTime("missing", when), when);
    // The smallest date needs its year padded to four digits, and must survive the way back, since
    // it also stands for "no date".
    EXPECT_EQ(Torvan::FormatDateTime(Torvan::MinDateTime), "0001-01-01T00:00:00.000Z");
    EXPECT_EQ(Torvan::ParseDateTime("0001-01-01T00:00:00.000Z"), Torvan::MinDateTime);
}

// The defaulted comparison lets the test compare whole records after reading them back.
struct SavedLevel {
    int levelReached = 0;
    std::string fen;
    TORVAN_RECORD(SavedLevel, levelReached, fen)
    bool operator==(const SavedLevel&) const = default;
};

TEST_F(PrefsTest, GenericValuesAsJson) {
    // std::map keeps its keys sorted, so the JSON text is the same on every run and can be
    // compared exactly.
    std::map<std::string, int> value{{"a", 1}, {"b", 2}};
    TP::Prefs::SetGeneric("map", value);
    EXPECT_EQ(TP::Prefs::GetString("map"), R"({"a":1,"b":2})");
    EXPECT_EQ(TP::Prefs::GetGeneric<decltype(value)>("map"), value);

    // Records are stored with their exact keys and read back as records.
    TP::Prefs::SetGeneric("level", SavedLevel{7, "8/8/8/8/8/8/8/K6k w - - 0 1"});
    EXPECT_EQ(TP::Prefs::GetString("level"), R"({"levelReached":7,"fen":"8/8/8/8/8/8/8/K6k w - - 0 1"})");
    EXPECT_EQ(TP::Prefs::GetGeneric<SavedLevel>("level"), (SavedLevel{7, "8/8/8/8/8/8/8/K6k w - - 0 1"}));

    EXPECT_FALSE(TP::Prefs::GetGeneric<int>("missing").has_value());
    TP::Prefs::SetString("empty", "");
    // A key holding empty text counts as having no value, so the default is returned, just as for
    // a missing key.
    EXPECT_EQ(TP::Prefs::GetGeneric<int>("empty", 7), 7);
    // Text that does not parse is treated as no value rather than thrown at the caller.
    TP::Prefs::SetString("broken", "{not json");
    EXPECT_FALSE(TP::Prefs::GetGeneric<int>("broken").has_value());
    TP::Prefs::SetString("wrongType", "\"text\"");
    // The text is valid JSON but holds a string where an int is asked for; that too falls back to
    // the default.
    EXPECT_EQ(TP::Prefs::GetGeneric<int>("wrongType", 3), 3);
}

TEST_F(PrefsTest, CommonFlagsUseTheirKeysAndDefaults) {
    // Nothing is stored yet, so these are the built-in defaults; FirstLaunch is the flag that
    // starts out true.
    EXPECT_FALSE(Torvan::TorvanCommonPrefs::HasRated());
    EXPECT_TRUE(Torvan::TorvanCommonPrefs::FirstLaunch());
    EXPECT_EQ(Torvan::TorvanCommonPrefs::AppleID(), "");
    Torvan::TorvanCommonPrefs::SetHasRated(true);
    Torvan::TorvanCommonPrefs::SetFirstLaunch(false);
    Torvan::TorvanCommonPrefs::SetAppleID("apple");
    // Reading through the plain keys pins their names: a renamed key would make values already
    // saved on a device look missing.
    EXPECT_EQ(Prefs::GetInt("UserHasRated"), 1);
    EXPECT_EQ(Prefs::GetInt("FirstLaunch"), 0);
    EXPECT_EQ(Prefs::GetString("AppleID"), "apple");
}

TEST(LocalStore, OpensTheSqliteStoreInTheDataFolder) {
    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("prefs-" + std::to_string(getpid()));
    fs::remove_all(dir);
    Platform::SetDataDir(dir.string());
    Torvan::LocalStore::SetOpener(
        [](const std::string& path, const std::function<void(const std::string&)>& onError)
            -> std::shared_ptr<Platform::KeyValueStore> {
            return Platform::SqliteKeyValueStore::Open(path, onError);
        });
    // Drops the store in use, so the next access opens one through the opener and folder just set.
    Torvan::LocalStore::Reset();
    Prefs::SetInt("maxLevel", 12);
    Torvan::LocalStore::Reset();  // as at the next start
    // The first store object has been let go, so the 12 has to come from the file.
    EXPECT_EQ(Prefs::GetInt("maxLevel"), 12);
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite"));
    // The store is released before its folder is deleted, and the opener and folder are cleared so
    // that later tests do not open a database here.
    Torvan::LocalStore::Reset();
    Torvan::LocalStore::SetOpener({});
    Platform::SetDataDir("");
    fs::remove_all(dir);
}

// The framework knows only the store interface: before the app hands in its store, values
// live in memory and nothing is written to the data folder.
TEST(LocalStore, KeepsValuesInMemoryWithoutAStoreFromTheApp) {
    fs::path dir =
        fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("prefs-memory-" + std::to_string(getpid()));
    fs::remove_all(dir);
    // The folder is created up front, so a missing prefs.sqlite means that nothing was written,
    // not that there was nowhere to write. The test relies on no opener being set.
    fs::create_directories(dir);
    Platform::SetDataDir(dir.string());
    Torvan::LocalStore::Reset();
    Prefs::SetInt("maxLevel", 12);
    EXPECT_EQ(Prefs::GetInt("maxLevel"), 12);
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite"));
    Torvan::LocalStore::Reset();  // as at the next start
    // The value lived only in the dropped store, so the read gives the default for a missing key.
    EXPECT_EQ(Prefs::GetInt("maxLevel"), 0);
    Torvan::LocalStore::Reset();
    Platform::SetDataDir("");
    fs::remove_all(dir);
}

TEST(FloatExtensions, CheckOperand) {
    struct Case {
        float a;
        std::optional<std::string_view> op;
        float b;
        bool expected;
    };
    // Not equal is spelled "!-" here. "!=", "==", empty text and an absent operator are not
    // recognised and give false whatever the numbers, as 3 "!=" 4 shows.
    const Case cases[] = {
        {3, ">", 4, false}, {5, ">", 4, true},           {4, ">=", 4, true},  {3, "<", 4, true},
        {4, "<=", 4, true}, {5, "<=", 4, false},         {3, "=", 3, true},   {3, "=", 4, false},
        {3, "!-", 4, true}, {3, "!-", 3, false},         {3, "!=", 4, false}, {3, "==", 3, false},
        {3, "", 3, false},  {3, std::nullopt, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op.value_or("<absent>")) + " " + std::to_string(c.a) + " " +
                     std::to_string(c.b));
        EXPECT_EQ(Torvan::FloatExtensions::CheckOperand(c.a, c.op, c.b), c.expected);
    }
}

TEST(DeviceTypeChecker, PhoneOrTablet) {
    using Torvan::DeviceTypeChecker;
    // The diagonal in pixels divided by the density: the square root of 1920² + 1080² is about
    // 2203, and 2203 / 160 = 13.77.
    EXPECT_NEAR(DeviceTypeChecker::DiagonalInches(1920, 1080, 160), 13.77f, 0.01f);
    // The quotient is the long side over the short side without its fraction: 1920 / 1080 = 1.78
    // counts as 1, so the size decides. The sides may come in either order, as the portrait cases
    // below show.
    EXPECT_FALSE(DeviceTypeChecker::IsPhone(1920, 1080, 160));  // quotient 1, large: tablet
    EXPECT_TRUE(DeviceTypeChecker::IsPhone(2160, 1080, 160));   // quotient 2: phone whatever the size
    EXPECT_TRUE(DeviceTypeChecker::IsPhone(1080, 1920, 400));   // 5.5 inches: phone
    EXPECT_FALSE(DeviceTypeChecker::IsPhone(1536, 2048, 264));  // 9.7 inch tablet

    // These calls take no arguments and read the screen set for the platform. The diagonal is 2560
    // pixels, and 2560 / 264 = 9.70 inches, so the answer is false, meaning not a phone.
    Platform::SetScreen({2048, 1536, 264.0f});
    EXPECT_FALSE(DeviceTypeChecker::GetDeviceType());
    EXPECT_NEAR(DeviceTypeChecker::DeviceDiagonalSizeInInches(), 9.70f, 0.01f);
    Platform::SetScreen({});
}

}  // namespace
