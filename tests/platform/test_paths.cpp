/*
 * Checks the path helpers against the environment and the file system. It covers the XDG config
 * and data folders and their fallbacks under HOME, the program's own file and folder, the choice
 * of a writable folder for files beside the program, and the creation of private folder chains.
 * The first test changes HOME and the XDG variables of the whole process, and later tests in the
 * same process see those changes.
 */
#include "platform/paths.h"
#include "support/test_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

TEST(Paths, XdgFoldersAndTheirDefaults) {
    const std::string home = vtest::makeTempDir("home");
    setenv("HOME", home.c_str(), 1);
    // The trailing slash is expected to be dropped, so "/somewhere/config/" comes back as
    // "/somewhere/config".
    setenv("XDG_CONFIG_HOME", "/somewhere/config/", 1);
    setenv("XDG_DATA_HOME", "/somewhere/data", 1);
    EXPECT_EQ(configHome(), "/somewhere/config");
    EXPECT_EQ(dataHome(), "/somewhere/data");
    // A relative value does not count, nor does an empty one.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("XDG_DATA_HOME", "", 1);
    // The rejected values fall back to folders under HOME, which is the fresh temporary folder set
    // just above.
    EXPECT_EQ(configHome(), home + "/.config");
    EXPECT_EQ(dataHome(), home + "/.local/share");
    // Unsetting the variable gives the same fallback as a relative value.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(configHome(), home + "/.config");
}

TEST(Paths, ProgramFileAndFolder) {
    const std::string path = programPath();
    // VTEST_BUILD_DIR comes from the build, and this test binary is expected to be named
    // tests_platform inside it.
    EXPECT_EQ(path, std::string(VTEST_BUILD_DIR) + "/tests_platform");
    // The folder form keeps a trailing slash, unlike configHome and dataHome.
    EXPECT_EQ(programDir(), std::string(VTEST_BUILD_DIR) + "/");
    // Files beside the program go there when it is writable, else to our
    // private data folder.
    if (access(programDir().c_str(), W_OK) == 0) {
        EXPECT_EQ(writableProgramDir(), programDir());
    } else {
        EXPECT_EQ(writableProgramDir(), dataHome() + "/velmaris/");
        struct stat st {};
        ASSERT_EQ(stat((dataHome() + "/velmaris").c_str(), &st), 0);
        // The fallback folder must have been created with owner-only access.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(Paths, PrivateFoldersKeepExistingOnes) {
    const std::string base = vtest::makeTempDir("dirs");
    const std::string real = base + "/real";
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    // The chain starts through a symlink to an existing folder, so makePrivateDirs has to follow
    // it and not replace it.
    ASSERT_EQ(symlink(real.c_str(), (base + "/link").c_str()), 0);
    ASSERT_TRUE(makePrivateDirs(base + "/link/a/b"));
    struct stat st {};
    ASSERT_EQ(stat((real + "/a/b").c_str(), &st), 0);
    // Only the folders it creates get 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "an existing folder keeps its mode";
    ASSERT_TRUE(vtest::writeFile(base + "/file", "x"));
    // A regular file in the middle of the path makes the call fail.
    EXPECT_FALSE(makePrivateDirs(base + "/file/sub"));
}
