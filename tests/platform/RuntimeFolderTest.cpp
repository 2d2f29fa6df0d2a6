// The private folder for sockets and short-lived files: the user's runtime folder when it is
// really private, else an owner-only folder of ours in the temporary folder; whatever another
// user could have put in its place is refused. Another user is a folder handed to another uid
// (the tests that need it run as root, as CI does).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/RuntimeFolder.h"

namespace fs = std::filesystem;

namespace {

// Needs only to differ from the uid that runs the tests; no account has to exist for it, as chown
// takes the bare number.
constexpr uid_t kStranger = 4242;

class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and remove_all clears
        // what an earlier run with the same id left. The tmp folder inside gets mode 01777, like a
        // shared temporary folder: all may write, and the sticky bit guards entries against other
        // users.
        root = fs::temp_directory_path() / ("runtime-folder-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "tmp");
        ::chmod((root / "tmp").c_str(), 01777);
        // Has to be the same name that PrivateRuntimeFolder builds, with the effective uid at its
        // end.
        fallback = (root / "tmp" / ("chesspuzzle-" + std::to_string(::geteuid()))).string();
    }
    void TearDown() override { fs::remove_all(root); }

    // The mode is set by chmod because the umask would cut the one given at creation. If the owner
    // cannot be changed the result is empty, which the caller then passes on as no runtime folder.
    std::string MakeFolder(const std::string& name, mode_t mode, uid_t owner = ::geteuid()) {
        const fs::path path = root / name;
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        if (owner != ::geteuid() && ::chown(path.c_str(), owner, owner) != 0) return {};
        return path.string();
    }
    // lstat looks at the entry itself and does not follow a link; the mask keeps the permission
    // bits and drops the file type.
    static mode_t Mode(const std::string& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    fs::path root;
    std::string fallback;
};

TEST_F(RuntimeFolder, ThePrivateRuntimeFolderOrElseAnOwnerOnlyOneOfOurs) {
    const bool asRoot = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::string runtimeDir;
        bool takesRuntimeDir;
    };
    // The relative case names a folder that does exist under root, so it is refused for its form.
    // Without root the last case becomes an empty path and repeats the second.
    const Case cases[] = {
        {"a private runtime folder", MakeFolder("run-good", 0700), true},
        {"no runtime folder", "", false},
        {"a runtime folder open to others", MakeFolder("run-open", 0755), false},
        {"a relative runtime folder", "run-good", false},
        {"a runtime folder that is not there", (root / "absent").string(), false},
        {"another user's runtime folder", asRoot ? MakeFolder("run-stranger", 0700, kStranger) : "", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::string folder =
            Platform::PrivateRuntimeFolder(c.runtimeDir, (root / "tmp").string(), error);
        // Falling back is no error: the message stays empty even where the given runtime folder
        // was turned down.
        EXPECT_EQ(error, "") << c.what;
        EXPECT_EQ(folder, c.takesRuntimeDir ? c.runtimeDir : fallback) << c.what;
    }
    // The fallback was made owner-only, and is taken again as it is.
    EXPECT_EQ(Mode(fallback), 0700u);
    std::string why;
    EXPECT_TRUE(Platform::IsPrivateFolder(fallback, why)) << why;
}

TEST_F(RuntimeFolder, WhatOthersCouldHavePutInPlaceOfOursIsRefused) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
        bool needsRoot;
    };
    // Each plant puts something at the fallback's own path before the call. The open folder needs
    // the chmod after mkdir, since the umask would otherwise take bits away.
    const Case cases[] = {
        {"a folder open to others",
         [&] {
             ::mkdir(fallback.c_str(), 0777);
             ::chmod(fallback.c_str(), 0777);
         },
         "is open to other users", false},
        {"a link to a private folder",
         [&] { ::symlink(MakeFolder("elsewhere", 0700).c_str(), fallback.c_str()); }, "is a link", false},
        {"a file", [&] { ::close(::creat(fallback.c_str(), 0600)); }, "is not a folder", false},
        {"another user's folder",
         [&] {
             ::mkdir(fallback.c_str(), 0700);
             [[maybe_unused]] int changed = ::chown(fallback.c_str(), kStranger, kStranger);
         },
         "belongs to another user", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) continue;
        // Clears the previous case's plant. For a link, remove_all removes the link and leaves its
        // target.
        fs::remove_all(fallback);
        c.plant();
        std::string error;
        EXPECT_EQ(Platform::PrivateRuntimeFolder("", (root / "tmp").string(), error), "") << c.what;
        // The empty result alone would not show which check refused, so the reason is matched as
        // well.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
