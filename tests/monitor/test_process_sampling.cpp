// The sampling core of the tick's head, played with the scripted process
// source: the merge of each snapshot into the table, names and folders, the
// icon cache and the time samples.
#include "monitor/icon_cache.h"
#include "monitor/image_path.h"
#include "monitor/process_sampling.h"
#include "platform/fake_process_api.h"
#include "support/fake_frames.h"

#include <QPixmap>
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

using platform::FakeFrame;
using platform::FakeProcess;
using platform::FakeProcessApi;

namespace {

// The PID the fake API treats as its own and the hooks report as ownPid, so the entry with this
// PID is where OwnTicks comes from.
constexpr uint32_t kOwn = 4242;

using fakeframes::fp;

// Any filled pixmap makes a non-null icon. extractIcon returns it only for paths put in iconFiles
// and a null QIcon for every other path, which the cache keeps as a missing icon.
QIcon someIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// A sampler with hooks that count and script what the tick calls out to.
class Sampling : public ::testing::Test {
protected:
    // NumIconsList is not a fixture member, so the icon cache outlives each test. Resetting it
    // makes record indices start at 0 again, which the icon test relies on when it reads
    // IconsList[1] for vi.
    void SetUp() override { NumIconsList = 0; }

    // Each call builds fresh hooks whose lambdas capture the fixture, so every lookup, extraction,
    // draw and pump lands in the fixture's records. imagePath logs the PID before resolving it
    // through the fake API.
    SamplingHooks hooks() {
        SamplingHooks h;
        h.imagePath = [this](const platform::ProcessInfo& p) {
            looked.push_back(p.pid);
            return ResolveImagePath(api, p);
        };
        h.extractIcon = [this](const std::string& path) {
            extracted.push_back(path);
            return iconFiles.count(path) ? someIcon() : QIcon();
        };
        // The sampler always asks for a draw out of 7. With nothing scripted it gets 1, which
        // retries neither an Unknown name nor a missing icon. In these tests 6 retries a name, 4
        // retries an icon, and 3 keeps the icon record as it is.
        h.random = [this](int n) {
            EXPECT_EQ(n, 7);
            if (draws.empty())
                return 1; // neither a name nor an icon retry
            const int v = draws.front();
            draws.pop_front();
            return v;
        };
        // Counted so a test can check how often the message loop would have been turned during
        // sampling.
        h.pump = [this] { ++pumps; };
        h.ownPid = kOwn;
        return h;
    }
    // One tick's head: snapshot of the next frame, then the samples.
    void tick(std::vector<FakeProcess> procs) {
        FakeFrame f;
        f.processes = std::move(procs);
        api.queueFrame(std::move(f));
        // takeSnapshot merges the frame into the table and must succeed first. sampleEntries
        // returns an error only when something threw, so an empty result is expected here.
        ASSERT_TRUE(sampler.takeSnapshot(s, api));
        ASSERT_FALSE(sampler.sampleEntries(s, hooks()));
    }
    std::vector<uint32_t> pids() const {
        // Only the first ProcCount entries are live; the table itself is larger, and reading past
        // the count would show stale entries.
        return {s.ProcessTable.PID.begin(), s.ProcessTable.PID.begin() + s.ProcCount};
    }

    FakeProcessApi api{kOwn};
    ProcessSampler sampler;
    TickState s;
    std::vector<int> looked;
    std::vector<std::string> extracted;
    std::set<std::string> iconFiles;
    std::deque<int> draws;
    int pumps = 0;
};

} // namespace

TEST_F(Sampling, SurvivorsKeepTheirOwnValuesInSnapshotOrderAndNewOnesFollow) {
    tick({fp(100, 1, "/usr/bin/a", 10, 20), fp(200, 2, "/usr/bin/b", 30, 40),
          fp(300, 3, "/opt/c/c", 50, 60)});
    // Entry 0 holds PID 0 with the idle name, and the snapshot's processes follow from entry 1 on.
    ASSERT_EQ(pids(), (std::vector<uint32_t>{0, 100, 200, 300}));
    TProcessTable& t = s.ProcessTable;
    EXPECT_EQ(t.Name[0], "[System Idle]");
    EXPECT_EQ(t.Path[0], "[System Idle]");
    // The folder keeps its trailing slash and the name is what follows it, so /opt/c/c splits into
    // /opt/c/ and c.
    EXPECT_EQ(t.Name[3], "c");
    EXPECT_EQ(t.Path[3], "/opt/c/");
    EXPECT_EQ(t.TotalTicks[1], 30u) << "the first sample covers the whole life";
    for (uint32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(t.RespStatus[i], rsUnknown);
    // What the rest of the tick and the workers wrote.
    t.RespStatus[1] = 1234;          // a, responding
    t.RespStatus[3] = rsSaveAllData; // c, a kill in progress
    t.ZapstartCounter[3] = 2;
    t.WorkingSet[3] = 4096;
    t.PriorityState[3] = 1;
    // Cleared so that only the second tick's lookups are checked.
    looked.clear();

    // Next: listed as C, A, a new D, B; B's PID came back with a new start time.
    tick({fp(300, 3, "/opt/c/c", 55, 60), fp(100, 1, "/usr/bin/a", 10, 20),
          fp(400, 4, "/usr/bin/d", 7, 8), fp(200, 9, "/usr/bin/b2", 1, 1)});
    // The survivors C and A come first, in the order the new frame lists them, and the new
    // processes follow. B's PID 200 counts as new because its start time changed from 2 to 9.
    ASSERT_EQ(pids(), (std::vector<uint32_t>{0, 300, 100, 400, 200}));
    // Survivors keep the name and folder already in their entry, so only D and the reborn B go
    // through imagePath.
    EXPECT_EQ(looked, (std::vector<int>{400, 200})) << "only new processes are looked up";
    EXPECT_EQ(t.Name[1], "c");
    EXPECT_EQ(t.RespStatus[1], rsSaveAllData) << "the status moves with its process";
    EXPECT_EQ(t.ZapstartCounter[1], 2);
    EXPECT_EQ(t.WorkingSet[1], 4096u);
    EXPECT_EQ(t.PriorityState[1], 1);
    // C's kernel time went from 50 to 55 and its user time stayed at 60, giving 5 and 0. Without
    // the carried previous sample these would be the whole-life 55 and 60.
    EXPECT_EQ(t.KernelTicks[1], 5u) << "times against its own previous sample";
    EXPECT_EQ(t.UserTicks[1], 0u);
    EXPECT_EQ(t.Name[2], "a");
    EXPECT_EQ(t.RespStatus[2], 1234);
    // A shows 10 and 20 in both frames.
    EXPECT_EQ(t.TotalDelta[2], 1.0) << "no time used";
    // The new one and the reused PID start afresh.
    EXPECT_EQ(t.Name[3], "d");
    EXPECT_EQ(t.RespStatus[3], rsUnknown);
    EXPECT_EQ(t.PriorityState[3], 0);
    EXPECT_EQ(t.Name[4], "b2");
    EXPECT_EQ(t.StartTime[4], 9u);
    EXPECT_EQ(t.RespStatus[4], rsUnknown);
    EXPECT_EQ(t.ZapstartCounter[4], 0);
    // b2's first sample is its whole life, 1 + 1; the old B's 30 + 40 play no part.
    EXPECT_EQ(t.TotalTicks[4], 2u) << "no times inherited from the old process";
    // The previous tick's layout is kept: four entries (idle, 100, 200, 300), with B at entry 2.
    EXPECT_EQ(s.PrevProcCount, 4u);
    EXPECT_EQ(t.PrevPID[2], 200u);
}

TEST_F(Sampling, TheMergeClearsTheTickValuesSoNoEntryShowsAnotherProcesssFigures) {
    tick({fp(100, 1, "/usr/bin/a", 1000, 1000), fp(200, 2, "/usr/bin/b", 5000, 5000)});
    // B's first sample is its whole life, 5000 + 5000.
    ASSERT_EQ(s.ProcessTable.TotalTicks[2], 10000u);
    // A ends; B moves to entry 1, C takes entry 2 but cannot be named yet.
    api.setCapabilities({false, true, true});
    FakeFrame f;
    f.processes = {fp(200, 2, "/usr/bin/b", 5000, 5000), fp(300, 3, "/usr/bin/c", 9, 9)};
    api.queueFrame(f);
    ASSERT_TRUE(sampler.takeSnapshot(s, api));
    // Between the merge and the sampling, every live entry shows zero time. B, now at entry 1,
    // must not show A's 2000, and C, at entry 2, must not show B's 10000.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.ProcessTable.TotalTicks[i], 0u) << i;
        EXPECT_EQ(s.ProcessTable.TotalDelta[i], 0.0) << i;
    }
    // Sampling then fills B's entry but leaves C's blank.
    ASSERT_FALSE(sampler.sampleEntries(s, hooks()));
    EXPECT_TRUE(s.ProcessTable.Name[2].empty()) << "no process information: not named";
    EXPECT_EQ(s.ProcessTable.TotalTicks[2], 0u) << "and not sampled";
}

TEST_F(Sampling, NamesOfSystemProcessesUnknownOnesAndOddFolders) {
    FakeProcess kthread = fp(57, 1, "");
    kthread.info.kernelThread = true;
    FakeProcess other = fp(60, 1, "/usr/sbin/daemon");
    other.othersProcess = true;
    tick({fp(4, 1, "/sbin/init"), fp(11, 1, "/usr/bin/eleven"), kthread, other,
          fp(70, 1, "/home/u/[x]/tool"), fp(80, 1, "/usr/bin/after")});
    const TProcessTable& t = s.ProcessTable;
    // Every PID except 4 goes through imagePath, including the kernel thread and the other user's
    // process. PID 4 gets the system name without a lookup.
    EXPECT_EQ(looked, (std::vector<int>{11, 57, 60, 70, 80})) << "PID 4 is not looked up";
    // The pairs are folder, then name, per entry. The kernel thread and the folder with brackets
    // both come out as [System] even though they were looked up, and the unreadable process comes
    // out as Unknown.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"[System Idle]", "[System Idle]"},
        {"[System]", "[System]"},
        {"/usr/bin/", "eleven"},
        {"[System]", "[System]"},
        {"Unknown", "Unknown"},
        {"[System]", "[System]"},
        {"/usr/bin/", "after"}};
    for (uint32_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t.Path[i], want[i].first) << i;
        EXPECT_EQ(t.Name[i], want[i].second) << i;
    }

    // An "Unknown" process is tried again three times in seven, by the draw.
    FakeProcess readable = other;
    // The same process becomes readable, so a retry can now name it. It keeps its PID and start
    // time and stays a survivor.
    readable.othersProcess = false;
    const std::vector<FakeProcess> again = {
        fp(4, 1, "/sbin/init"),        fp(11, 1, "/usr/bin/eleven"), kthread, readable,
        fp(70, 1, "/home/u/[x]/tool"), fp(80, 1, "/usr/bin/after")};
    looked.clear();
    // One draw is used per tick, for the single Unknown entry. A 1 skips the retry, so nothing is
    // looked up and the name stays Unknown.
    draws = {1};
    tick(again);
    EXPECT_TRUE(looked.empty());
    EXPECT_EQ(t.Name[4], "Unknown");
    // A 6 is a retrying draw, so PID 60 is looked up again and its entry takes the real folder and
    // name.
    draws = {6};
    tick(again);
    EXPECT_EQ(looked, std::vector<int>{60});
    EXPECT_EQ(t.Path[4], "/usr/sbin/");
    EXPECT_EQ(t.Name[4], "daemon");
    EXPECT_GT(t.TotalDelta[4], 0.0) << "sampled";
}

TEST_F(Sampling, TheIconCacheHoldsOneRecordPerProgramAndRetriesAMissingIcon) {
    tick({fp(100, 1, "/usr/bin/ed"), fp(101, 1, "/USR/BIN/ED"), fp(102, 1, "/usr/bin/vi")});
    // /usr/bin/ed and /USR/BIN/ED are one program and vi makes the second record, so two in all.
    ASSERT_EQ(NumIconsList, 2u) << "one record per program, compared in upper case";
    EXPECT_EQ(extracted, (std::vector<std::string>{"/usr/bin/ed", "/usr/bin/vi"}));
    // No icon file was scripted for vi, so its record holds a null icon with no retries counted.
    EXPECT_TRUE(IconsList[1].Icon.isNull());
    EXPECT_EQ(IconsList[1].Retries, 0);

    // A new process of vi: an odd draw keeps the record as it is, an even one
    // extracts again into the same record.
    iconFiles.insert("/usr/bin/vi");
    // From here on, extracting vi yields a real icon.
    extracted.clear();
    // Only the new PIDs 103 and then 104 draw; the survivors 100 to 102 are not asked again.
    draws = {3};
    tick({fp(100, 1, "/usr/bin/ed"), fp(101, 1, "/USR/BIN/ED"), fp(102, 1, "/usr/bin/vi"),
          fp(103, 1, "/usr/bin/vi")});
    EXPECT_TRUE(extracted.empty());
    draws = {4};
    tick({fp(100, 1, "/usr/bin/ed"), fp(101, 1, "/USR/BIN/ED"), fp(102, 1, "/usr/bin/vi"),
          fp(104, 1, "/usr/bin/vi")});
    EXPECT_EQ(extracted, std::vector<std::string>{"/usr/bin/vi"});
    EXPECT_EQ(NumIconsList, 2u);
    // The second extraction filled the existing vi record instead of adding a third one.
    EXPECT_FALSE(IconsList[1].Icon.isNull());
}

TEST_F(Sampling, AFullTableKeepsItsSurvivorsFirst) {
    std::vector<FakeProcess> first;
    for (int k = 0; k < 1100; ++k)
        first.push_back(fp(1000 + k, 1, "/usr/bin/p" + std::to_string(k)));
    tick(first);
    // The table holds 1000 entries, entry 0 included, so only the first 999 listed processes fit:
    // PIDs 1000 to 1998.
    ASSERT_EQ(s.ProcCount, 1000u);
    EXPECT_EQ(s.ProcessTable.PID[999], 1998u) << "the surplus is passed over";

    // New processes listed first still come after every survivor.
    std::vector<FakeProcess> second;
    for (int k = 0; k < 50; ++k)
        second.push_back(fp(5000 + k, 1, "/usr/bin/new"));
    // The 50 new processes are listed ahead of all 1100 old ones.
    second.insert(second.end(), first.begin(), first.end());
    tick(second);
    ASSERT_EQ(s.ProcCount, 1000u);
    // The survivors keep entries 1 to 999 in their listed order. The table is full before any new
    // process could be placed, so nothing from the 5000 range gets in.
    EXPECT_EQ(s.ProcessTable.PID[1], 1000u);
    EXPECT_EQ(s.ProcessTable.PID[999], 1998u);
    EXPECT_EQ(s.ProcessTable.Name[999], "p998");
}

TEST_F(Sampling, OwnTicksAndAFailedSnapshot) {
    tick({fp(kOwn, 1, "/opt/v/Velmaris", 300, 200), fp(100, 1, "/usr/bin/a", 5, 5)});
    // On a first sample, OwnTicks is the own PID's whole-life time, 300 + 200.
    EXPECT_EQ(s.OwnTicks, 500u);
    EXPECT_EQ(pumps, 2) << "a turn of the message loop after each sampled entry";

    // A failed snapshot returns false and empties the table.
    api.failNextSnapshot();
    EXPECT_FALSE(sampler.takeSnapshot(s, api));
    EXPECT_EQ(s.ProcCount, 0u);
    // The next tick sees everything as new.
    looked.clear();
    tick({fp(kOwn, 1, "/opt/v/Velmaris", 300, 200), fp(100, 1, "/usr/bin/a", 5, 5)});
    // With ProcCount at 0 there are no survivors, so both processes are looked up as new, in
    // snapshot order.
    EXPECT_EQ(looked, (std::vector<int>{static_cast<int>(kOwn), 100}));
}

TEST_F(Sampling, AnExceptionEndsTheLoopAndLeavesTheRestAsMerged) {
    tick({fp(100, 1, "/usr/bin/a"), fp(200, 1, "/usr/bin/b")});
    FakeFrame f;
    // A survives with new times, C is new and B survives, so the merge puts A and B at entries 1
    // and 2 and C at entry 3.
    f.processes = {fp(100, 1, "/usr/bin/a", 50, 0), fp(300, 1, "/usr/bin/c", 60, 0),
                   fp(200, 1, "/usr/bin/b", 70, 0)};
    api.queueFrame(f);
    ASSERT_TRUE(sampler.takeSnapshot(s, api));
    SamplingHooks h = hooks();
    // Every lookup throws, but survivors need none, so only C's lookup fails.
    h.imagePath = [](const platform::ProcessInfo&) -> std::string {
        throw std::runtime_error("no path today");
    };
    // sampleEntries catches the exception and returns its message instead of letting it escape.
    const auto error = sampler.sampleEntries(s, h);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "no path today");
    // A, at entry 1, was sampled before the failure: 50 against its earlier sample.
    EXPECT_EQ(s.ProcessTable.TotalTicks[1], 50u);
    EXPECT_TRUE(s.ProcessTable.Name[3].empty());
    EXPECT_EQ(s.ProcessTable.TotalTicks[3], 0u) << "behind the failure: no sample";
    // B keeps the name the merge gave its entry.
    EXPECT_EQ(s.ProcessTable.Name[2], "b");
}
