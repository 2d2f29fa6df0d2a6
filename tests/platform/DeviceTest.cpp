/*
 * Checks the portable device against a real folder on disk: its install id is made once, read back
 * by other device objects and replaced when damaged, and its system facts are plausible.
 */
#include "platform/Device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Platform.h"

namespace fs = std::filesystem;

TEST(InstallId, MadeOnceAndKeptInTheDataFolder) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    fs::path dir = fs::path(CHESSPUZZLE_BUILD_DIR) / "test-data" / ("device-" + std::to_string(getpid()));
    fs::remove_all(dir);
    Platform::SetDataDir(dir.string());
    Platform::PortableDevice first;
    std::string id = first.UniqueId();
    EXPECT_EQ(id.size(), 32u);
    Platform::PortableDevice second;
    EXPECT_EQ(second.UniqueId(), id);

    // Another data folder is another install.
    Platform::SetDataDir((dir / "other").string());
    // The same object answers for the new folder, so an id must not outlive a change of data
    // folder.
    EXPECT_NE(second.UniqueId(), id);

    // A damaged id file is replaced by a fresh id.
    std::ofstream(dir / "install-id") << "not-an-id\n";
    Platform::SetDataDir(dir.string());
    Platform::PortableDevice third;
    std::string replaced = third.UniqueId();
    EXPECT_EQ(replaced.size(), 32u);
    EXPECT_NE(replaced, "not-an-id");
    EXPECT_EQ(Platform::PortableDevice().UniqueId(), replaced);
    Platform::SetDataDir("");
    fs::remove_all(dir);
}

TEST(PortableDevice, ReportsFactsAndRefusesTheAdvertisingId) {
    Platform::PortableDevice device;
    EXPECT_FALSE(device.OS().empty());
    EXPECT_GE(device.CoreCount(), 1);
    EXPECT_GT(device.MemoryBytes(), 0u);
    bool called = false;
    // Refusal is the false return alone; the callback is not called.
    EXPECT_FALSE(
        device.RequestAdvertisingId([&](const std::string&, bool, const std::string&) { called = true; }));
    EXPECT_FALSE(called);
}
