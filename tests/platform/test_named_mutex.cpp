/*
 * Tests NamedMutex, whose create returns a handle and reports Created, AlreadyExists or Failed
 * through its out parameter, and whose exists probes a name without taking it. Lock files live one
 * per name in a private folder reported by lockFolder, at lockFilePath(name). The Child helper
 * runs vtest_child as a separate holder, to show that the lock is seen across processes and
 * released when the holder dies. Tests that call setenv on XDG_RUNTIME_DIR leave it changed for
 * the tests that run after them.
 */
#include "platform/named_mutex.h"
#include "support/test_env.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::NamedMutex;
using Result = NamedMutex::CreateResult;

namespace {

// A vtest_child with pipes on stdin and stdout; killed and reaped when it goes.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int in[2];
        int out[2];
        // O_CLOEXEC keeps the pipe ends out of the exec'd program. dup2 gives the new stdin and
        // stdout descriptors no close-on-exec flag, so only those survive.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            // argv[0] is the program path, followed by the given arguments and a terminating null.
            args.insert(args.begin(), VTEST_CHILD);
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VTEST_CHILD, argv.data());
            // 127 reports a failed exec without running the parent's code in the fork.
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    // The child is killed and reaped before its pipes close, so no zombie is left behind.
    ~Child() {
        kill();
        close(stdin_);
        close(stdout_);
    }
    pid_t pid() const { return pid_; }

    // The first line the child writes, or "" after 10 s or at its end.
    std::string readLine() {
        std::string line;
        char c;
        pollfd p{stdout_, POLLIN, 0};
        while (poll(&p, 1, 10000) == 1 && read(stdout_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void kill() {
        // Setting pid_ to -1 after reaping makes a second call, including the one from the
        // destructor, do nothing.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    // lstat reports a symlink itself rather than its target. The result holds permission and
    // special bits, or 0 when the path is missing.
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(NamedMutex, SecondCreateInTheSameProcessFindsItAndSharesIt) {
    Result r1 = Result::Failed;
    auto first = NamedMutex::create("Velmaris 6.0", &r1);
    ASSERT_TRUE(first);
    EXPECT_EQ(r1, Result::Created);
    EXPECT_TRUE(NamedMutex::exists("Velmaris 6.0"));
    EXPECT_FALSE(NamedMutex::exists("Velmaris 6.0 Boot Loader"));

    Result r2 = Result::Failed;
    auto second = NamedMutex::create("Velmaris 6.0", &r2);
    // A second create in the same process still returns a usable handle, and only the result code
    // tells the two apart.
    EXPECT_EQ(r2, Result::AlreadyExists);
    ASSERT_TRUE(second);

    // The mutex lives as long as any handle to it.
    first.reset();
    EXPECT_TRUE(NamedMutex::exists("Velmaris 6.0"));
    second.reset();
    EXPECT_FALSE(NamedMutex::exists("Velmaris 6.0"));
    // With every handle gone, the name is free and is created anew.
    auto third = NamedMutex::create("Velmaris 6.0", &r1);
    EXPECT_EQ(r1, Result::Created);
}

TEST(NamedMutex, ProbeTakesNothing) {
    const std::string runtime = vtest::makeTempDir("runtime");
    // A fresh runtime folder shows whether a probe creates the lock folder.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_FALSE(NamedMutex::exists("Velmaris 6.0 Boot Loader"));
    EXPECT_NE(access((runtime + "/velmaris").c_str(), F_OK), 0) << "a probe creates nothing";
    Result r = Result::Failed;
    { auto m = NamedMutex::create("Velmaris 6.0 Boot Loader", &r); }
    // The lock file stays behind; a probe of it must not take the lock.
    EXPECT_FALSE(NamedMutex::exists("Velmaris 6.0 Boot Loader"));
    // Probing twice shows the first probe left nothing held. The create below would report
    // AlreadyExists if a probe had kept the lock.
    EXPECT_FALSE(NamedMutex::exists("Velmaris 6.0 Boot Loader"));
    auto m = NamedMutex::create("Velmaris 6.0 Boot Loader", &r);
    EXPECT_EQ(r, Result::Created);
}

TEST(NamedMutex, HolderKilledReleasesIt) {
    Child holder({"mutex", "Velmaris 6.0 Boot Loader"});
    ASSERT_EQ(holder.readLine(), "ready");
    EXPECT_TRUE(NamedMutex::exists("Velmaris 6.0 Boot Loader"));
    Result r = Result::Failed;
    // A holder in another process makes create report AlreadyExists while still returning a
    // handle.
    EXPECT_TRUE(NamedMutex::create("Velmaris 6.0 Boot Loader", &r));
    EXPECT_EQ(r, Result::AlreadyExists);

    holder.kill(); // SIGKILL: no clean-up of its own
    // The kernel releases the holder's lock when the process dies, even without its own clean-up.
    EXPECT_FALSE(NamedMutex::exists("Velmaris 6.0 Boot Loader"));
    auto m = NamedMutex::create("Velmaris 6.0 Boot Loader", &r);
    EXPECT_EQ(r, Result::Created);
}

TEST(NamedMutex, ChildStartedWhileHeldDoesNotInheritIt) {
    Result r = Result::Failed;
    auto m = NamedMutex::create("Velmaris 6.0", &r);
    ASSERT_EQ(r, Result::Created);
    // The child is started while the lock is held. If it inherited the lock, the name would stay
    // held after our reset.
    Child child({"sleep"});
    ASSERT_EQ(child.readLine(), "ready");
    m.reset();
    EXPECT_FALSE(NamedMutex::exists("Velmaris 6.0")) << "the child holds the lock file open";
}

TEST(NamedMutex, LockFolderIsPrivateAndNamesStayInIt) {
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = NamedMutex::lockFolder();
    EXPECT_EQ(folder, runtime + "/velmaris");
    EXPECT_EQ(modeOf(folder), 0700u);

    // Names with slashes, dots or a newline must each map to a single file directly inside the
    // folder.
    const char* names[] = {"Velmaris 6.0", "../escape", "a/b", ".", "..", "\n"};
    for (const char* name : names) {
        const std::string path = NamedMutex::lockFilePath(name);
        // rfind with start 0 checks only for a prefix: the path must begin with the folder and a
        // slash.
        EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << name;
        // No second slash after the folder means no subfolder and no escape through "..".
        EXPECT_EQ(path.find('/', folder.size() + 1), std::string::npos) << name;
        Result r = Result::Failed;
        auto m = NamedMutex::create(name, &r);
        EXPECT_EQ(r, Result::Created) << name;
        EXPECT_EQ(modeOf(path), 0600u) << name;
    }
    Result r = Result::Created;
    // An empty name fails and sets the result to Failed.
    EXPECT_FALSE(NamedMutex::create("", &r));
    EXPECT_EQ(r, Result::Failed);
}

TEST(NamedMutex, PlantedLinkIsNotFollowedAndCountsAsHeld) {
    const std::string target = vtest::makeTempDir("victim") + "/file";
    ASSERT_TRUE(vtest::writeFile(target, "keep"));
    // A symlink planted at the lock path must not be followed, so the target keeps its content.
    ASSERT_EQ(symlink(target.c_str(), NamedMutex::lockFilePath("Planted").c_str()), 0);
    Result r = Result::Created;
    EXPECT_FALSE(NamedMutex::create("Planted", &r));
    EXPECT_EQ(r, Result::Failed);
    // The planted entry counts as held, so exists reports true for it.
    EXPECT_TRUE(NamedMutex::exists("Planted"));
    EXPECT_EQ(vtest::readFile(target), "keep");
}

TEST(NamedMutex, UnfitRuntimeFolderIsNotUsed) {
    // Our folder below XDG_RUNTIME_DIR open to others: not used.
    const std::string runtime = vtest::makeTempDir("runtime");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_EQ(mkdir((runtime + "/velmaris").c_str(), 0700), 0);
    ASSERT_EQ(chmod((runtime + "/velmaris").c_str(), 0755), 0);
    // A folder readable by others is passed over, so lockFolder returns some other path.
    EXPECT_NE(NamedMutex::lockFolder(), runtime + "/velmaris");
}

TEST(NamedMutex, ForeignFallbackFolderIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // A user whose /tmp/velmaris-<uid> was made by someone else.
    const uid_t uid = 60000 + static_cast<uid_t>(getpid() % 5000);
    const std::string fallback = "/tmp/velmaris-" + std::to_string(uid);
    if (mkdir(fallback.c_str(), 0700) != 0)
        GTEST_SKIP() << fallback << " exists already";
    const pid_t pid = fork();
    if (pid == 0) {
        unsetenv("XDG_RUNTIME_DIR");
        if (setgid(uid) != 0 || setuid(uid) != 0)
            _exit(10);
        Result r = Result::Created;
        auto m = NamedMutex::create("Velmaris 6.0", &r);
        // Exit code 10 means the drop failed. Codes 11, 12 and 13 name the first expectation that
        // failed: the folder was accepted, a handle came back, or the result was not Failed.
        _exit(!NamedMutex::lockFolder().empty() ? 11 : m ? 12 : r != Result::Failed ? 13 : 0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    // The folder is removed after the child exits, whatever its result.
    rmdir(fallback.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
