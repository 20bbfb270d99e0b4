// The Linux process layer against real child processes of this test.
#include "platform/linux_process_api.h"
#include "platform/system_info.h"
#include "support/child_process.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using vtest::ChildProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// getpriority can legitimately return -1, so errno is cleared first and checked afterwards, and
// INT_MIN marks a failed read because no nice value is that low. On Linux a thread id passed with
// PRIO_PROCESS reads that one thread's nice value.
int niceOfThread(int tid) {
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? n : INT_MIN;
}

// Scans every slot of the set in ascending order, so the result is sorted. An empty vector means
// sched_getaffinity failed, for example because the thread has already ended.
std::vector<int> cpusOfThread(int tid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(tid, sizeof set, &set) != 0)
        return cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set))
            cpus.push_back(i);
    return cpus;
}

// False also when readMemoryStatus gives no value. The threshold is the constant 128ULL << 20
// compared directly against freeSwap.
bool swapAvailable() {
    const auto m = readMemoryStatus();
    return m && m->freeSwap > (128ULL << 20);
}

// std::atoll skips the spaces after the key and stops at the unit, so a line such as "RssFile:
// 40960 kB" gives 40960 * 1024 = 41943040. The result is -1 when the key is absent, including when
// the file could not be read and text stays empty.
long long ownStatusBytes(const char* key) {
    std::string text;
    readTextFile("/proc/self/status", text);
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return -1;
    return std::atoll(text.c_str() + at + std::strlen(key)) * 1024;
}

// A copy of vtest_child in a fresh folder that every user may enter.
struct ChildCopy {
    // Stays empty when mkdtemp fails, and path then stays empty too, which is what callers assert
    // on.
    std::string dir;
    std::string path;
    ChildCopy() {
        char tmpl[] = "/tmp/vtest-copy-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir = tmpl;
        // mkdtemp creates the folder with mode 0700, so it is opened to 0755 to let a process that
        // has dropped to another user traverse into it and run the copy.
        chmod(dir.c_str(), 0755);
        path = dir + "/vtest_child";
        // The overload without an error_code throws filesystem_error on failure.
        fs::copy_file(VTEST_CHILD, path);
        chmod(path.c_str(), 0755);
    }
    // remove_all with an error_code never throws, so a failed clean-up cannot escape the
    // destructor.
    ~ChildCopy() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

} // namespace

TEST(LinuxProcessApi, SnapshotShowsChildIdentityThreadsAndTimes) {
    ChildProcess child({"spin", "2"});
    ASSERT_TRUE(child.ready());
    LinuxProcessApi api;
    std::vector<ProcessInfo> procs;
    // A loaded machine may give the child little time: wait until it has
    // used 0.3 s, in 100 ns units, for at most ten seconds.
    auto it = procs.end();
    for (auto deadline = std::chrono::steady_clock::now() + 10s;;) {
        ASSERT_TRUE(api.snapshot(procs));
        it = std::find_if(procs.begin(), procs.end(),
                          [&](const ProcessInfo& p) { return p.pid == child.pid(); });
        // The child must appear in every snapshot, not only the last one.
        ASSERT_NE(it, procs.end());
        // Past the deadline the loop still stops, so an idle child fails the EXPECT_GT below
        // instead of hanging the test.
        if (it->userTime + it->kernelTime > 3000000u || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(50ms);
    }
    // ProcId carries the start time as well as the pid, so this also checks that the snapshot
    // reads the start time the same way identify does.
    EXPECT_EQ(it->id(), child.id());
    EXPECT_EQ(it->parentPid, getpid());
    EXPECT_EQ(it->threads, 3u);
    EXPECT_EQ(it->name, "vtest_child");
    EXPECT_FALSE(it->kernelThread);
    // Above 0.3 s and below a minute of processor time: the unit is 100 ns,
    // not clock ticks or milliseconds.
    const uint64_t busy = it->userTime + it->kernelTime;
    EXPECT_GT(busy, 3000000u);
    EXPECT_LT(busy, 600000000u);
    EXPECT_NE(std::find_if(procs.begin(), procs.end(),
                           [](const ProcessInfo& p) { return p.pid == getpid(); }),
              procs.end());
    // A snapshot holds no entry with pid zero or below.
    EXPECT_EQ(
        std::count_if(procs.begin(), procs.end(), [](const ProcessInfo& p) { return p.pid <= 0; }),
        0);

    // A reused vector is overwritten, not appended to.
    const size_t first = procs.size();
    ASSERT_TRUE(api.snapshot(procs));
    // An appended snapshot would be at least twice first. The margin of 50 leaves room for
    // processes that start between the two snapshots.
    EXPECT_LT(procs.size(), first + 50);
}

TEST(LinuxProcessApi, PriorityClassReachesEveryThread) {
    ChildProcess child({"threads", "4"});
    ASSERT_TRUE(child.ready());
    LinuxProcessApi api;
    const auto tids = child.threadIds();
    // The main thread plus the four it started.
    ASSERT_EQ(tids.size(), 5u);
    // The list ends on Normal so the child leaves the loop at its starting nice value. Realtime is
    // included to show it still only changes nice and leaves the policy at SCHED_OTHER.
    for (PriorityClass cls :
         {PriorityClass::BelowNormal, PriorityClass::Idle, PriorityClass::Normal,
          PriorityClass::AboveNormal, PriorityClass::High, PriorityClass::Realtime,
          PriorityClass::Normal}) {
        ASSERT_TRUE(api.setPriorityClass(child.id(), cls)) << priorityClassCode(cls);
        for (int tid : tids)
            EXPECT_EQ(niceOfThread(tid), niceOf(cls)) << "thread " << tid;
        EXPECT_EQ(api.priorityClass(child.id()), cls);
        EXPECT_EQ(sched_getscheduler(child.pid()), SCHED_OTHER);
    }
    // A nice value that belongs to no class reads as no class.
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(child.pid()), 3), 0);
    EXPECT_FALSE(api.priorityClass(child.id()));
}

TEST(LinuxProcessApi, UnprivilegedRaiseAndOtherUsersProcessesFailQuietly) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    // The copy sits in a folder every user may enter, so the dropped child below can start it.
    ChildCopy copy;
    ASSERT_FALSE(copy.path.empty());
    // This process stays owned by root and is the target of the actions that must be refused.
    ChildProcess rootsChild({"sleep"});
    ASSERT_TRUE(rootsChild.ready());

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The privilege drop happens in a forked copy so that this test process keeps root. Results
    // come back as text through the pipe because gtest assertions in the fork would not reach the
    // parent.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(report[0]);
        std::string failure;
        // Only the first failure is kept, so the report names the earliest broken step.
        auto check = [&](bool ok, const char* what) {
            if (!ok && failure.empty())
                failure = what;
        };
        // An RLIMIT_NICE of 0 forbids any lowering of nice, even back to where it was. Groups and
        // gid are dropped before the uid, because after setuid the process may no longer change
        // them.
        const rlimit noRaise{0, 0};
        check(setrlimit(RLIMIT_NICE, &noRaise) == 0 && setgroups(0, nullptr) == 0 &&
                  setgid(65534) == 0 && setuid(65534) == 0,
              "could not become nobody");
        if (failure.empty()) {
            LinuxProcessApi api;
            {
                // Started after the drop, this child runs as the same user and counts as our own.
                ChildProcess own({"threads", "2"}, copy.path);
                check(own.ready(), "own child not ready");
                // BelowNormal is nice 10, as the check below expects. Lowering priority needs no
                // right.
                check(api.setPriorityClass(own.id(), PriorityClass::BelowNormal),
                      "lowering our own child failed");
                // Going back to nice 0 is a raise, which the zero RLIMIT_NICE forbids, so false
                // must be returned.
                check(!api.setPriorityClass(own.id(), PriorityClass::Normal),
                      "a refused raise was reported as done");
                // A refused raise must not leave some threads raised and others not.
                for (int tid : own.threadIds())
                    check(niceOfThread(tid) == 10, "a thread lost its lowered nice");
                check(api.priorityClass(own.id()) == PriorityClass::BelowNormal,
                      "class changed after the refused raise");
            }
            const ProcId other = rootsChild.id();
            check(!api.setPriorityClass(other, PriorityClass::Idle), "reniced root's process");
            check(!api.setAffinity(other, 1), "pinned root's process");
            check(!api.suspend(other), "stopped root's process");
            check(!api.askToEnd(other), "asked root's process to end");
            check(!api.terminate(other, 100ms), "killed root's process");
            check(!api.emptyWorkingSet(other), "paged out root's process");
            check(api.imagePath(other).empty(), "read the path of root's process");
            check(api.workingSet(other).has_value(), "could not read a world-readable size");
        }
        (void)!write(report[1], failure.data(), failure.size());
        // _exit skips atexit handlers and gtest's teardown in the forked copy.
        _exit(0);
    }
    // The parent's write end must be closed, or the read loop would never see end-of-file after
    // the child exits.
    close(report[1]);
    std::string failure;
    char buf[256];
    ssize_t n;
    while ((n = read(report[0], buf, sizeof buf)) > 0)
        failure.append(buf, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(failure, "");
    // Root's process keeps nice 0 and stays asleep, so none of the refused calls had a partial
    // effect.
    EXPECT_EQ(niceOfThread(rootsChild.pid()), 0);
    EXPECT_TRUE(rootsChild.waitForState("S", 1s));
}

TEST(LinuxProcessApi, AffinityReachesEveryThread) {
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 2)
        GTEST_SKIP() << "only one CPU is allowed here";
    ChildProcess child({"threads", "3"});
    ASSERT_TRUE(child.ready());
    LinuxProcessApi api;
    // Mask bits index the allowed-CPU list, not absolute CPU numbers: with allowed CPUs {2, 5, 7},
    // 0b10 means {5} and 0b11 means {2, 5}.
    ASSERT_TRUE(api.setAffinity(child.id(), 0b10));
    for (int tid : child.threadIds())
        EXPECT_EQ(cpusOfThread(tid), std::vector<int>{cpus[1]}) << "thread " << tid;
    ASSERT_TRUE(api.setAffinity(child.id(), 0b11));
    for (int tid : child.threadIds())
        EXPECT_EQ(cpusOfThread(tid), (std::vector<int>{cpus[0], cpus[1]}));
    // No processor of our own set in the mask: refused, nothing changed.
    if (cpus.size() < 64) {
        EXPECT_FALSE(api.setAffinity(child.id(), 1ULL << cpus.size()));
    }
    EXPECT_FALSE(api.setAffinity(child.id(), 0));
    // The refused masks must have left the last accepted set in place.
    EXPECT_EQ(cpusOfThread(child.pid()), (std::vector<int>{cpus[0], cpus[1]}));
}

TEST(LinuxProcessApi, SuspendAndResumeAreCounted) {
    ChildProcess child({"threads", "2"});
    ASSERT_TRUE(child.ready());
    LinuxProcessApi api;
    // Suspensions are counted: two suspends need two resumes before the child runs again.
    ASSERT_TRUE(api.suspend(child.id()));
    EXPECT_TRUE(child.waitForState("T"));
    ASSERT_TRUE(api.suspend(child.id()));
    EXPECT_EQ(api.suspendedByUs(), std::vector<ProcId>{child.id()});
    ASSERT_TRUE(api.resume(child.id())); // one suspension is still held
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(child.state(), 'T');
    ASSERT_TRUE(api.resume(child.id()));
    // "SR" accepts either sleeping or running once the child is continued.
    EXPECT_TRUE(child.waitForState("SR"));
    EXPECT_TRUE(api.suspendedByUs().empty());
    EXPECT_FALSE(api.resume(child.id())); // nothing left to take back
}

// A process that was already stopped from outside is neither recorded nor continued, so the
// SIGSTOP sent here stays in force.
TEST(LinuxProcessApi, ProcessStoppedBySomeoneElseIsNeverContinued) {
    ChildProcess child({"sleep"});
    ASSERT_TRUE(child.ready());
    ASSERT_EQ(kill(child.pid(), SIGSTOP), 0);
    ASSERT_TRUE(child.waitForState("T"));
    LinuxProcessApi api;
    EXPECT_FALSE(api.suspend(child.id()));
    EXPECT_FALSE(api.resume(child.id()));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(child.state(), 'T');
    EXPECT_TRUE(api.suspendedByUs().empty());
}

TEST(LinuxProcessApi, TerminateAndAskToEnd) {
    LinuxProcessApi api;
    {
        ChildProcess child({"threads", "2"});
        ASSERT_TRUE(child.ready());
        ASSERT_TRUE(api.suspend(child.id())); // a stopped process dies all the same
        ASSERT_TRUE(child.waitForState("T"));
        // terminate must kill the stopped child within the wait and drop it from the suspended
        // list.
        EXPECT_TRUE(api.terminate(child.id(), 2000ms));
        const int status = child.reap(1000ms);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_TRUE(api.suspendedByUs().empty());
        EXPECT_FALSE(api.terminate(child.id(), 100ms)); // gone: nothing to report as done
    }
    {
        ChildProcess child({"sleep"});
        ASSERT_TRUE(child.ready());
        // askToEnd ends the child with SIGTERM rather than SIGKILL.
        EXPECT_TRUE(api.askToEnd(child.id()));
        const int status = child.reap(2000ms);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    }
}

TEST(LinuxProcessApi, WrongStartTimeMeansNoAction) {
    ChildProcess child({"threads", "2"});
    ASSERT_TRUE(child.ready());
    LinuxProcessApi api;
    // Same pid, different start time: the identity check must treat this as another process and do
    // nothing.
    const ProcId wrong{child.pid(), child.id().startTime + 1};
    const auto cpusBefore = cpusOfThread(child.pid());

    EXPECT_FALSE(api.setPriorityClass(wrong, PriorityClass::Idle));
    EXPECT_FALSE(api.setAffinity(wrong, 1));
    EXPECT_FALSE(api.suspend(wrong));
    EXPECT_FALSE(api.askToEnd(wrong));
    EXPECT_FALSE(api.terminate(wrong, 100ms));
    EXPECT_FALSE(api.emptyWorkingSet(wrong));
    EXPECT_TRUE(api.imagePath(wrong).empty());
    EXPECT_FALSE(api.priorityClass(wrong));
    EXPECT_FALSE(api.workingSet(wrong));
    EXPECT_FALSE(api.memoryCounters(wrong));
    EXPECT_TRUE(api.modules(wrong).empty());
    EXPECT_TRUE(api.threadIds(wrong).empty());

    for (int tid : child.threadIds())
        EXPECT_EQ(niceOfThread(tid), 0);
    EXPECT_EQ(cpusOfThread(child.pid()), cpusBefore);
    std::this_thread::sleep_for(50ms);
    // Still sleeping shows that neither suspend nor askToEnd reached it.
    EXPECT_EQ(child.state(), 'S');
    // reap with a zero wait returns -1 while the child is alive.
    EXPECT_EQ(child.reap(0ms), -1); // still alive
}

TEST(LinuxProcessApi, RefusesPidZeroNegativeAndOwnProcess) {
    LinuxProcessApi api;
    // kill with pid 0 or -1 would reach a whole process group or every process, so such ids must
    // be refused by each action and by identify.
    for (int pid : {0, -1, INT_MIN}) {
        const ProcId id{pid, 0};
        EXPECT_FALSE(api.setPriorityClass(id, PriorityClass::High)) << pid;
        EXPECT_FALSE(api.setAffinity(id, 1)) << pid;
        EXPECT_FALSE(api.suspend(id)) << pid;
        EXPECT_FALSE(api.resume(id)) << pid;
        EXPECT_FALSE(api.askToEnd(id)) << pid;
        EXPECT_FALSE(api.terminate(id, 10ms)) << pid;
        EXPECT_FALSE(api.emptyWorkingSet(id)) << pid;
        EXPECT_FALSE(api.identify(pid)) << pid;
        EXPECT_TRUE(api.imagePath(id).empty()) << pid;
    }

    const auto own = api.identify(getpid());
    ASSERT_TRUE(own);
    const int niceBefore = niceOfThread(getpid());
    const auto cpusBefore = cpusOfThread(getpid());
    // Actions on our own process are refused, except the High class tried below, and must leave
    // nice and affinity unchanged.
    EXPECT_FALSE(api.setPriorityClass(*own, PriorityClass::BelowNormal));
    EXPECT_FALSE(api.setAffinity(*own, 1));
    EXPECT_FALSE(api.suspend(*own));
    EXPECT_FALSE(api.askToEnd(*own));
    EXPECT_FALSE(api.terminate(*own, 10ms));
    EXPECT_EQ(niceOfThread(getpid()), niceBefore);
    EXPECT_EQ(cpusOfThread(getpid()), cpusBefore);

    // The one thing allowed on ourselves: HIGH (refused quietly without the right to raise).
    const bool high = api.setPriorityClass(*own, PriorityClass::High);
    if (geteuid() == 0) {
        EXPECT_TRUE(high);
        // High corresponds to nice -10.
        EXPECT_EQ(niceOfThread(getpid()), -10);
    }
    // Children of later tests in this process must not inherit it.
    for (int tid : api.threadIds(*own))
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceBefore);
}

TEST(LinuxProcessApi, DeletedProgramKeepsItsPath) {
    ChildCopy copy;
    ASSERT_FALSE(copy.path.empty());
    ChildProcess child({"sleep"}, copy.path);
    ASSERT_TRUE(child.ready());
    // Once the file is unlinked, the kernel reports the executable's path with a " (deleted)"
    // suffix. The expectation is the plain path, both from imagePath and as the first module.
    ASSERT_EQ(unlink(copy.path.c_str()), 0);
    LinuxProcessApi api;
    EXPECT_EQ(api.imagePath(child.id()), copy.path);
    const auto mods = api.modules(child.id());
    ASSERT_FALSE(mods.empty());
    EXPECT_EQ(mods[0].path, copy.path);
}

TEST(LinuxProcessApi, ModulesThreadsAndMemoryOfAChild) {
    ChildProcess child({"touch", "64"});
    ASSERT_TRUE(child.ready());
    LinuxProcessApi api;
    const std::string image = fs::canonical(VTEST_CHILD).string();
    EXPECT_EQ(api.imagePath(child.id()), image);

    const auto mods = api.modules(child.id());
    ASSERT_GE(mods.size(), 2u);
    EXPECT_EQ(mods[0].path, image);
    // The entry point must fall inside the main module's range [base, base + size).
    EXPECT_GE(mods[0].entryPoint, mods[0].base);
    EXPECT_LT(mods[0].entryPoint, mods[0].base + mods[0].size);
    EXPECT_TRUE(std::any_of(mods.begin(), mods.end(), [](const ModuleInfo& m) {
        return m.path.find("libc.so") != std::string::npos;
    }));

    // This child is expected to run with its main thread alone.
    EXPECT_EQ(api.threadIds(child.id()), std::vector<int>{child.pid()});

    const uint64_t mib64 = 64ULL << 20;
    const auto ws = api.workingSet(child.id());
    ASSERT_TRUE(ws);
    EXPECT_GE(*ws, mib64);
    // Over 64 MiB from touching the memory, under 256 MiB.
    EXPECT_LT(*ws, 4 * mib64);
    const auto c = api.memoryCounters(child.id());
    ASSERT_TRUE(c);
    EXPECT_GE(c->workingSetSize, mib64);
    EXPECT_GE(c->peakWorkingSetSize, c->workingSetSize);
    // At least one fault per touched page, e.g. 64 MiB / 4096 = 16384 faults.
    EXPECT_GE(c->pageFaultCount, mib64 / pageSize());
    EXPECT_GE(c->pagefileUsage, mib64);
    EXPECT_GE(c->virtualSize, c->workingSetSize);
}

TEST(LinuxProcessApi, EmptyWorkingSetOfAnonymousMemory) {
    if (!swapAvailable())
        GTEST_SKIP() << "no free swap: anonymous memory cannot be paged out here";
    ChildProcess child({"touch", "64"});
    ASSERT_TRUE(child.ready());
    LinuxProcessApi api;
    const long long before = child.statusBytes("VmRSS:");
    ASSERT_GE(before, 64LL << 20);
    // errno is read straight after the failed call. EPERM and ENOSYS mean the kernel refused or
    // lacks process_madvise, which skips the test rather than failing it.
    if (!api.emptyWorkingSet(child.id()) && (errno == EPERM || errno == ENOSYS))
        GTEST_SKIP() << "process_madvise refused here: " << std::strerror(errno);
    // Paging out must have dropped more than 32 MiB of the resident size.
    EXPECT_LT(child.statusBytes("VmRSS:"), before - (32LL << 20));
}

namespace {

// A 32 MiB file on a disk file system, written through and clean in the page
// cache, so that paging out needs no swap. Empty path when only tmpfs is at hand.
std::string cleanFile() {
    // Tries the build folder first and then the test root.
    for (const std::string& dir : {std::string(VTEST_BUILD_DIR), vtest::TestEnv::root()}) {
        struct statfs fsinfo {};
        // Pages on tmpfs or ramfs have no disk backing and cannot be dropped without swap.
        if (statfs(dir.c_str(), &fsinfo) != 0 || fsinfo.f_type == TMPFS_MAGIC ||
            fsinfo.f_type == RAMFS_MAGIC)
            continue;
        // The pid in the name keeps parallel test runs from sharing one file.
        const std::string path = dir + "/pageout-" + std::to_string(getpid()) + ".bin";
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        // A 1 MiB block written 32 times gives the 32 MiB file.
        std::vector<char> block(1 << 20, 'x');
        bool ok = true;
        for (int i = 0; i < 32 && ok; ++i)
            ok = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
        // fsync leaves the cached pages clean, so they can be dropped without writing.
        ok = ok && fsync(fd) == 0;
        close(fd);
        if (ok)
            return path;
        // A partly written file is removed before the next folder is tried.
        unlink(path.c_str());
    }
    return {};
}

// Maps the file and reads every page of it.
const char* mapAndTouch(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A read-only private mapping of an unchanged file keeps its pages file-backed. Closing the
    // descriptor right after does not end the mapping.
    void* p = mmap(nullptr, 32 << 20, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    // volatile keeps the compiler from dropping reads whose result is barely used.
    const auto* bytes = static_cast<const volatile char*>(p);
    unsigned sum = 0;
    // One read per 4096 bytes touches 8192 pages of the 32 MiB.
    for (size_t i = 0; i < (32u << 20); i += 4096)
        sum += static_cast<unsigned>(bytes[i]);
    // Every byte of the file is 'x', so a nonzero sum shows the pages were actually read.
    return sum ? static_cast<const char*>(p) : nullptr;
}

} // namespace

TEST(LinuxProcessApi, EmptyWorkingSetPagesOutFileMemoryOfChildAndSelf) {
    const std::string file = cleanFile();
    if (file.empty())
        GTEST_SKIP() << "no disk file system to map a clean file from";
    LinuxProcessApi api;

    // Another process, through process_madvise.
    int ready[2], hold[2];
    // ready carries one byte once the child has mapped the file. hold keeps the child alive until
    // the parent closes its write end.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        // The child closes its copy of hold's write end, otherwise its read could never reach
        // end-of-file.
        close(hold[1]);
        const char ok = mapAndTouch(file) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        while (read(hold[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    const auto id = api.identify(pid);
    ASSERT_TRUE(id);
    const uint64_t before = api.workingSet(*id).value_or(0);
    EXPECT_GE(before, 32ULL << 20);
    const bool done = api.emptyWorkingSet(*id);
    // errno is saved at once because the workingSet call below may overwrite it.
    const int err = errno;
    const uint64_t after = api.workingSet(*id).value_or(0);
    // Closing the write end ends the child's read loop, so the waitpid below returns.
    close(hold[1]);
    close(ready[0]);
    waitpid(pid, nullptr, 0);
    if (!done && (err == EPERM || err == ENOSYS)) {
        unlink(file.c_str());
        GTEST_SKIP() << "process_madvise refused here: " << std::strerror(err);
    }
    EXPECT_TRUE(done);
    // At least 16 MiB of the 32 MiB mapping must have left the working set.
    EXPECT_LT(after, before - (16ULL << 20));

    // Ourselves, through madvise.
    ASSERT_TRUE(mapAndTouch(file));
    unlink(file.c_str());
    // RssFile counts only file-backed resident memory, which is exactly what the madvise path is
    // meant to drop.
    const long long ownBefore = ownStatusBytes("RssFile:");
    ASSERT_GE(ownBefore, 32LL << 20);
    const auto own = api.identify(getpid());
    ASSERT_TRUE(own);
    EXPECT_TRUE(api.emptyWorkingSet(*own));
    EXPECT_LT(ownStatusBytes("RssFile:"), ownBefore - (16LL << 20));
}
