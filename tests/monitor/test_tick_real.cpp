// The tick, the priority setter and the image paths on real processes: the
// machine's own, and children the tests start.
#include "app/form_fixture.h"
#include "monitor/cycle_flags.h"
#include "support/child_process.h"

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Keeps everything up to and including the last slash, so "/a/b/prog" gives "/a/b/"; with no
// slash, rfind gives npos, which plus one wraps to 0, and the result is empty.
std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

// errno is cleared first because -1 is a valid nice value, so only errno can tell a failed
// getpriority apart. Id 0 means the calling process, and on Linux a thread id reads that one
// thread's nice value.
int niceOf(int tid) {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

} // namespace

using RealTick = FormTest;

TEST_F(RealTick, EveryTickListsTheMachinesProcessesAndKeepsOurOwnAtHighWhereAllowed) {
    vtest::ChildProcess child({"spin"});
    ASSERT_TRUE(child.ready());
    // New programs get inactive rules, so the ticks list the machine's processes without retuning
    // any of them.
    onCall = inactiveNewRules;
    auto form = makeForm();
    form->FormCreate();
    ASSERT_TRUE(form->StartupComplete);
    const int niceBefore = niceOf(0);

    // The first tick only starts measuring. The second, 300 ms later, has an elapsed time to book
    // the child's spinning against.
    form->Timer1Timer();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    form->Timer1Timer();
    ASSERT_GT(form->ProcCount, 2u);
    EXPECT_FALSE(CycleBusy);
    int childEntry = -1, ownEntry = -1;
    for (uint32_t i = 0; i < form->ProcCount; ++i) {
        if (form->ProcessTable.PID[i] == static_cast<uint32_t>(child.pid()))
            childEntry = static_cast<int>(i);
        if (form->ProcessTable.PID[i] == form->OwnPID)
            ownEntry = static_cast<int>(i);
    }
    ASSERT_GE(childEntry, 0);
    ASSERT_GE(ownEntry, 0);
    EXPECT_EQ(form->ProcessTable.Name[childEntry], "vtest_child");
    EXPECT_EQ(form->ProcessTable.Path[childEntry], folderOf(VTEST_CHILD));
    EXPECT_EQ(form->ProcessTable.StartTime[childEntry], child.id().startTime);
    EXPECT_GT(form->ProcessTable.UserTicks[childEntry], 0u) << "a spinning child used time";
    // TickElapsed counts 100 ns units, so 300 ms is 3 000 000; the bound of 2 000 000 leaves slack
    // for scheduling.
    EXPECT_GT(form->TickElapsed, 2000000.0L) << "about 300 ms between the ticks";

    // Our own process: HIGH (nice -10) where the kernel lets us raise it.
    rlimit limit{};
    getrlimit(RLIMIT_NICE, &limit);
    // RLIMIT_NICE lets a process lower its nice value to 20 minus the limit, so reaching -10 needs
    // a limit of at least 30; root is not bound by it.
    const bool mayRaise = geteuid() == 0 || limit.rlim_cur >= 30;
    if (mayRaise)
        EXPECT_EQ(niceOf(0), -10);
    else
        EXPECT_EQ(niceOf(0), niceBefore);
    // Puts our nice value back so later tests start from the value this one found.
    setpriority(PRIO_PROCESS, 0, niceBefore);
}

TEST_F(RealTick, SetPriorityReachesEveryThreadOfAChild) {
    auto child = std::make_unique<vtest::ChildProcess>(std::vector<std::string>{"threads", "3"});
    ASSERT_TRUE(child->ready());
    auto form = makeForm();
    const auto pid = static_cast<uint32_t>(child->pid());
    const auto before = form->PriorityChangesRun;

    // Every thread of the three-thread child must end at nice 10, not just its main thread.
    EXPECT_TRUE(form->SetPriority(pid, 0x4000)); // BELOW_NORMAL
    for (int tid : child->threadIds())
        EXPECT_EQ(niceOf(tid), 10) << tid;
    EXPECT_EQ(form->PriorityChangesRun, before + 1);
    EXPECT_TRUE(form->SetPriority(pid, 0x4000));
    EXPECT_EQ(form->PriorityChangesRun, before + 1) << "unchanged: not counted";

    EXPECT_EQ(form->GetProcessImagePath(pid), VTEST_CHILD);
    EXPECT_EQ(form->GetProcessImagePath(0), "[System Idle]");

    child.reset(); // ends and reaps it
    EXPECT_EQ(form->GetProcessImagePath(pid), "Unknown");
    EXPECT_FALSE(form->SetPriority(pid, 0x40)) << "the process has ended";
    EXPECT_EQ(form->PriorityChangesRun, before + 1);
}
