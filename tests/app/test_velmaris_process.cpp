// The real program, started as a child process with this test's private XDG
// folders and the offscreen platform.
#include "app/config_store.h"
#include "app/crash_detector.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "support/test_env.h"

#include <QProcess>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Polls every 20 ms. It returns true as soon as pred holds, and false only once the limit has
// passed with pred still false. pred is checked at least once, even with a zero limit.
template <typename Pred> bool waitUntil(Pred pred, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<std::string> marker() {
    platform::Registry registry;
    // Reads the crash detector value under the current user's local configuration key. The
    // optional is empty when no marker is stored.
    return registry.readBinary(platform::RegRoot::CurrentUser, kLocalCfgKey, kCrashDetectorValue);
}

using Listing = std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>>;

Listing listing() {
    Listing out;
    std::error_code ec;
    // Only the config, data and runtime folders are listed. A folder that does not exist adds
    // nothing.
    for (const char* sub : {"/config", "/data", "/runtime"}) {
        const std::string root = vtest::TestEnv::root() + sub;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            out[it->path().string()] = {it->is_regular_file() ? it->file_size() : 0,
                                        it->last_write_time()};
    }
    return out;
}

class Velmaris {
public:
    Velmaris() {
        auto env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform with DISPLAY removed lets the program run without a display
        // server.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        // The child's stderr goes straight to the test's output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starting does not wait; callers use waitForStarted.
        process.start(QStringLiteral(VTEST_BUILD_DIR "/Velmaris"), {});
    }
    ~Velmaris() {
        // A child still running when the object goes away is killed, with up to 5 s for it to
        // finish.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Sends a raw POSIX signal to the child's process id, so SIGTERM and SIGKILL can be told
    // apart.
    void signal(int sig) const { ::kill(static_cast<pid_t>(process.processId()), sig); }

    QProcess process;
};

// The first instance is up to its first-run dialog: the mutex is held, the
// marker written, and nothing changes on disk any more.
void waitForSettledStart() {
    // The instance mutex appearing shows the first instance got past its check.
    ASSERT_TRUE(waitUntil([] { return platform::NamedMutex::exists("Velmaris 6.0"); },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntil([] { return marker().has_value(); }, std::chrono::seconds(20)));
    Listing last = listing();
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each poll waits 300 ms and compares with the previous snapshot. The start counts as
            // settled once two snapshots in a row are equal.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Listing now = listing();
            const bool same = now == last;
            last = std::move(now);
            return same;
        },
        std::chrono::seconds(10)));
}

} // namespace

TEST(VelmarisProcess, SingleInstanceAndAnOrderlyEndOnSigterm) {
    Velmaris first;
    ASSERT_TRUE(first.process.waitForStarted(10000));
    waitForSettledStart();

    const Listing before = listing();
    Velmaris second;
    ASSERT_TRUE(second.process.waitForStarted(10000));
    // A bound against a hang; it stops at its check right after the splash.
    ASSERT_TRUE(second.process.waitForFinished(5000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // SIGTERM must lead to an orderly end: exit code 0, marker removed and mutex released.
    first.signal(SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(5000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process.exitCode(), 0);
    EXPECT_FALSE(marker().has_value());
    EXPECT_FALSE(platform::NamedMutex::exists("Velmaris 6.0"));
}

TEST(VelmarisProcess, AKilledRunIsFoundAtTheNextStart) {
    {
        Velmaris first;
        ASSERT_TRUE(first.process.waitForStarted(10000));
        waitForSettledStart();
        // SIGKILL gives the program no chance to clean up, so the marker must survive.
        first.signal(SIGKILL);
        ASSERT_TRUE(first.process.waitForFinished(5000));
    }
    const auto left = marker();
    ASSERT_TRUE(left.has_value()); // nothing removed it

    Velmaris next;
    ASSERT_TRUE(next.process.waitForStarted(10000));
    // The next start took the old marker as a crash and wrote its own.
    ASSERT_TRUE(waitUntil([&] { return marker().has_value() && marker() != left; },
                          std::chrono::seconds(20)));
    next.signal(SIGTERM);
    ASSERT_TRUE(next.process.waitForFinished(5000));
    EXPECT_FALSE(marker().has_value());
    // The orderly end stored the configuration with the crash counted once.
    platform::Registry registry;
    ConfigRecord record;
    // The stored configuration must load, with the crash counted once and a crash time set.
    ASSERT_TRUE(loadConfigBlob(registry, record));
    EXPECT_EQ(record.CrashCount, 1u);
    EXPECT_GT(record.LastCrash, 0.0);
}
