// The tuning passes on real processes, offscreen: children of the tests'
// child program, started from a folder of each test's own so that the rules
// match no other test's children.
#include "app/form_fixture.h"
#include "monitor/rule_table.h"
#include "platform/autostart.h"
#include "support/child_process.h"

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int niceOf(int tid) {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// Whether this process may lower nice values (raise priorities) to -20.
bool mayRaise() {
    rlimit limit{};
    getrlimit(RLIMIT_NICE, &limit);
    return geteuid() == 0 || limit.rlim_cur >= 40;
}

class RealPasses : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ClearRules();
        folder = vtest::makeTempDir("programs") + "/";
        program = folder + "vtest_child";
        fs::copy_file(VTEST_CHILD, program);
        fs::permissions(program, fs::perms::owner_all);
        ownNice = niceOf(0);
    }
    void TearDown() override {
        setpriority(PRIO_PROCESS, 0, ownNice);
        ClearRules();
        FormTest::TearDown();
    }

    std::unique_ptr<TForm1> start() {
        // The machine's programs get inactive rules, so the passes touch none
        // of them; and their files are not check-summed.
        onCall = inactiveNewRules;
        auto form = makeForm();
        form->FormCreate();
        EXPECT_TRUE(form->StartupComplete);
        form->dxfCheckBox4->setChecked(false);
        form->TimerSem->stop();
        form->StartupOver = true;
        form->Timer1->stop(); // the test runs the ticks itself
        return form;
    }
    uint32_t addRule(uint32_t level) {
        proc r;
        r.Name = "vtest_child";
        r.Path = folder;
        r.RuleValue = level;
        return AppendRule(r).value();
    }
    static int entryOf(const TForm1& form, pid_t pid) {
        for (uint32_t i = 0; i < form.ProcCount; ++i)
            if (form.ProcessTable.PID[i] == static_cast<uint32_t>(pid))
                return static_cast<int>(i);
        return -1;
    }
    // A measuring tick a little later than the last one.
    static void tickLater(TForm1& form) {
        std::this_thread::sleep_for(200ms);
        form.Timer1Timer();
    }

    std::string folder;
    std::string program;
    int ownNice = 0;
};

} // namespace

struct LadderRun {
    uint32_t level;
    std::vector<int> nices; // after each measuring tick
};

class RealLadder : public RealPasses, public ::testing::WithParamInterface<LadderRun> {};

TEST_P(RealLadder, ABusyChildMovesOneClassPerMeasuringTick) {
    const LadderRun& c = GetParam();
    if (c.nices.front() < 0 && !mayRaise())
        GTEST_SKIP() << "raising a priority needs CAP_SYS_NICE";
    vtest::ChildProcess child({"spin"}, program);
    ASSERT_TRUE(child.ready());
    auto form = start();
    addRule(c.level);
    form->Timer1Timer();
    EXPECT_EQ(niceOf(child.pid()), 0) << "the first tick writes nothing";
    // The machine's programs got their rules in the first tick, so their whole
    // lives fall into the next one, where the child's share rounds to 0.
    tickLater(*form);
    for (const int tid : child.threadIds())
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 0);
    for (const int expected : c.nices) {
        tickLater(*form);
        for (const int tid : child.threadIds())
            EXPECT_EQ(niceOf(tid), expected) << "thread " << tid;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RealLadder,
                         ::testing::Values(
                             // Uses more than 1 percent: down to IDLE.
                             LadderRun{1, {10, 19, 19}},
                             // Never reaches 100 percent: up to REALTIME.
                             LadderRun{100, {-5, -10, -20, -20}}),
                         [](const ::testing::TestParamInfo<LadderRun>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

TEST_F(RealPasses, AProhibitedChildIsKilledAndLogged) {
    vtest::ChildProcess child({"sleep"}, program);
    ASSERT_TRUE(child.ready());
    auto form = start();
    form->LogPath = QString::fromStdString(vtest::makeTempDir("log") + "/Velmaris.LOG");
    form->CheckBox8->setChecked(true);
    addRule(kRuleProhibited);
    form->Timer1Timer();
    EXPECT_NE(child.state(), 0) << "not in the first tick";
    tickLater(*form);
    const int status = child.reap(2s);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    const QString line =
        QStringLiteral("- vtest_child from %1 terminated.").arg(QString::fromStdString(folder));
    EXPECT_TRUE(form->LastLogLines.back().endsWith(line))
        << form->LastLogLines.back().toStdString();
}

TEST_F(RealPasses, AChildWithMemOptimizeHasItsPagesTrimmed) {
    // Clean pages of a file on a disk can be paged out without swap; on tmpfs
    // they are shared memory, which cannot.
    std::string dir = vtest::makeTempDir("mapped");
    struct statfs st {};
    if (statfs(dir.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC)
        dir = VTEST_BUILD_DIR;
    if (statfs(dir.c_str(), &st) != 0 || st.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "no disk-backed folder for a mapped file";
    const std::string data = dir + "/mapped-" + std::to_string(getpid()) + ".bin";
    constexpr size_t kSize = 64u << 20;
    ASSERT_TRUE(vtest::writeFile(data, std::string(kSize, 'x')));
    struct Remove {
        std::string path;
        ~Remove() { fs::remove(path); }
    } remove{data};

    vtest::ChildProcess child({"map", data}, program);
    ASSERT_TRUE(child.ready());
    const long long before = child.statusBytes("VmRSS:");
    ASSERT_GT(before, static_cast<long long>(kSize));

    auto form = start();
    proc& r = ProcsList[addRule(50)];
    r.MemOpt = true;
    r.MemOptCountdown = 1;
    form->Timer1Timer(); // the countdown runs in the first tick too
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (child.statusBytes("VmRSS:") > before - static_cast<long long>(kSize / 2) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    const long long after = child.statusBytes("VmRSS:");
    if (after > before - static_cast<long long>(kSize / 2) && geteuid() != 0)
        GTEST_SKIP() << "process_madvise refused: it needs CAP_SYS_NICE";
    EXPECT_LT(after, before - static_cast<long long>(kSize / 2)) << before << " -> " << after;

    // The report is booked at a later request: the table has the new size
    // and the freed bytes are counted.
    tickLater(*form);
    const int i = entryOf(*form, child.pid());
    ASSERT_GT(i, 0);
    EXPECT_LT(form->ProcessTable.WorkingSet[i], static_cast<uint64_t>(before - kSize / 2));
    EXPECT_GT(form->SavedMemRun, static_cast<long double>(kSize / 2));
}

TEST_F(RealPasses, ARestorableChildHasItsAutostartEntryWhileItRuns) {
    auto child = std::make_unique<vtest::ChildProcess>(std::vector<std::string>{"sleep"}, program);
    ASSERT_TRUE(child->ready());
    auto form = start();
    ProcsList[addRule(40)].ReRun = true;
    platform::Autostart autostart;
    const auto entry = [&] {
        return autostart.readRunValue(platform::RunScope::User, "VelmarisReRunvtest_child");
    };
    form->Timer1Timer();
    EXPECT_FALSE(entry()) << "rows come in measuring ticks";
    tickLater(*form);
    EXPECT_EQ(entry(), program) << "written with the child's row";

    child.reset();
    tickLater(*form);
    EXPECT_FALSE(entry()) << "deleted with the row";
}
