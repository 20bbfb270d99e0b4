// The process list's passes on the plain model of rows.
#include "monitor/process_list.h"
#include "monitor/rule_table.h"
#include "monitor/rules_list.h"

#include <gtest/gtest.h>

namespace {

// These fields record what the hooks were asked, in call order, so tests can compare whole
// sequences.
struct Calls {
    QStringList log;
    std::vector<std::pair<QString, std::optional<uint32_t>>> deleted;
    std::vector<uint32_t> seeded, boosted, reRun;
};

class ProcessList : public ::testing::Test {
protected:
    void SetUp() override { ClearRules(); }
    void TearDown() override { ClearRules(); }

    // The rule row is found by name alone, so each test gives its rules distinct names. The image
    // of entry i is 10 + i, so image 11 marks entry 1.
    ProcessListHooks hooks() {
        ProcessListHooks h;
        h.findRule = [](const std::string& name, const std::string& path) {
            return FindRuleByMode(name, path);
        };
        h.ruleRow = [this](uint32_t rule) {
            return rules.find(rcName, QString::fromStdString(ProcsList[rule].Name));
        };
        h.writeLog = [this](const QString& line) { calls.log << line; };
        h.deleteReRunValue = [this](const QString& name, std::optional<uint32_t> rule) {
            calls.deleted.emplace_back(name, rule);
        };
        h.seedUnruledTrim = [this](uint32_t i) { calls.seeded.push_back(i); };
        h.startZapstartBoost = [this](uint32_t i, std::optional<uint32_t>) {
            calls.boosted.push_back(i);
        };
        h.writeReRunValue = [this](uint32_t i, std::optional<uint32_t>) {
            calls.reRun.push_back(i);
        };
        h.programImage = [](uint32_t i) { return static_cast<int>(10 + i); };
        h.pump = [] {};
        return h;
    }
    // Entry i of the table.
    void entry(uint32_t i, uint32_t pid, const std::string& path, const std::string& name,
               uint64_t start = 7) {
        s.ProcessTable.PID[i] = pid;
        s.ProcessTable.Path[i] = path;
        s.ProcessTable.Name[i] = name;
        s.ProcessTable.StartTime[i] = start;
        s.ProcessTable.Threads[i] = 3;
        s.ProcCount = std::max(s.ProcCount, i + 1);
    }
    // This adds the rule to the global table and a matching row with rule text "40". It assumes
    // the table has room for it.
    uint32_t addRule(const std::string& path, const std::string& name) {
        proc r;
        r.Path = path;
        r.Name = name;
        const uint32_t j = *AppendRule(r);
        rules.append(RuleRowTexts(r, QStringLiteral("40"), 0, 0));
        return j;
    }
    uint32_t refresh(ProcessListTotals totals = {}) {
        return RefreshProcessRows(processes, rules, s, totals, hooks());
    }

    TickState s;
    PlainRowList processes, rules;
    Calls calls;
};

} // namespace

// The idle entry and "new" have no rule, so only entries 0 and 2 are seeded. Every new row is
// boosted and gets its ReRun value written.
TEST_F(ProcessList, NewRowsHaveEveryColumnAndTheirRulesCountAStart) {
    const uint32_t ed = addRule("/usr/bin/", "ed");
    entry(0, 0, "[System Idle]", "[System Idle]", 0);
    entry(1, 300, "/usr/bin/", "ed");
    entry(2, 400, "/opt/", "new");
    s.ProcessTable.TotalDelta[1] = 1.0; // no time grew: the shares read 0
    EXPECT_EQ(refresh(), 9u);

    ASSERT_EQ(processes.count(), 3);
    EXPECT_EQ(processes.rows()[1].texts,
              (QStringList{"300", "ed", "0", "0", "0", "/usr/bin/", "Unknown", "3"}));
    EXPECT_EQ(processes.image(1), 11);
    EXPECT_EQ(processes.tag(1), 8u) << "the start time, one up";
    EXPECT_EQ(calls.log,
              (QStringList{"+ [System Idle] from [System Idle] started.",
                           "+ ed from /usr/bin/ started.", "+ new from /opt/ started."}));
    EXPECT_EQ(calls.seeded, (std::vector<uint32_t>{0, 2})) << "only entries without a rule";
    EXPECT_EQ(calls.boosted, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(calls.reRun, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(ProcsList[ed].RunCount, 1);
    EXPECT_EQ(ProcsList[ed].RunTime, 0.0L) << "no time in the first tick";
    EXPECT_EQ(rules.text(0, rcRunned), QStringLiteral("1"));
    EXPECT_EQ(rules.text(0, rcRunTime), QStringLiteral("00:00:00 (0%)"));
    EXPECT_EQ(rules.image(0), -1) << "no program icon yet: no image";
}

// The first refresh only makes the rows. The deltas set after it are what the second refresh turns
// into shares and run times.
TEST_F(ProcessList, RefreshedRowsSharesRunTimesAndTheIdleTimeOnceForTheIdleRule) {
    const uint32_t ed = addRule("/usr/bin/", "ed"); // rule 0 is not the idle entry's
    const uint32_t idleRule = addRule("[System Idle]", "[System Idle]");
    entry(0, 0, "[System Idle]", "[System Idle]", 0);
    entry(1, 300, "/usr/bin/", "ed");
    entry(2, 301, "/usr/bin/", "ed");
    refresh();

    TProcessTable& t = s.ProcessTable;
    t.TotalDelta[1] = 10000000; // 1 s
    t.UserDelta[1] = 7500000;
    t.KernelDelta[1] = 2500000;
    t.TotalDelta[2] = 10000000;
    t.UserDelta[2] = 10000000;
    s.TickSpan = 40000000;
    s.TickBusyTotal = 20000000; // 2 s idle
    ProcessListTotals totals;
    totals.allTime = 40000000;
    totals.runAccumulator = 40000; // 4 s in 100 us units
    totals.totalAccumulator = 80000;
    refresh(totals);

    // Usage is 25 because 1e7 of the 4e7 span is 25%. The 75 and 25 are the user and kernel parts
    // of the entry's own 1e7. The idle row reads 50: 2e7 busy out of 4e7 leaves 2e7 idle.
    EXPECT_EQ(processes.rows()[1].texts,
              (QStringList{"300", "ed", "25", "75", "25", "/usr/bin/", "Unknown", "3"}));
    EXPECT_EQ(processes.text(0, pcUsage), QStringLiteral("50"));
    EXPECT_EQ(processes.text(0, pcKernel), QStringLiteral("50"));
    EXPECT_EQ(processes.text(0, pcUser), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(static_cast<double>(ProcsList[ed].RunTime), 2.0) << "two processes, 1 s each";
    EXPECT_DOUBLE_EQ(static_cast<double>(ProcsList[idleRule].RunTime), 2.0)
        << "the idle time, once";
    // 2 s of run time against the 4 s run accumulator gives 50.00%. Against the 8 s total
    // accumulator (80000 in 100 us units) it gives 25.00%.
    EXPECT_EQ(rules.text(0, rcRunTime), QStringLiteral("00:00:02 (50.00%)"));
    EXPECT_EQ(rules.text(0, rcTotalRunTime), QStringLiteral("00:00:02 (25.00%)"));
    EXPECT_EQ(rules.text(0, rcRunned), QStringLiteral("2"));

    // Zero divisors give "0"; a busy time above the span leaves the idle row.
    s.TickSpan = 0;
    s.TickBusyTotal = 0;
    refresh(ProcessListTotals{});
    EXPECT_EQ(processes.text(0, pcUsage), QStringLiteral("0"));
    EXPECT_EQ(processes.text(1, pcUsage), QStringLiteral("0"));
    // The same deltas add another 2 s to ed, making 4 s. The zeroed accumulator turns the
    // percentage into "0%".
    EXPECT_EQ(rules.text(0, rcRunTime), QStringLiteral("00:00:04 (0%)"));
    // When busy time (200) exceeds the span (100), the idle share falls to 0 instead of going
    // negative.
    s.TickSpan = 100;
    s.TickBusyTotal = 200;
    refresh(ProcessListTotals{});
    EXPECT_EQ(processes.text(0, pcUsage), QStringLiteral("0"));
}

TEST_F(ProcessList, TheMemoryColumnWaitsForAMeasurementAndChangesOnlyWithIt) {
    entry(0, 0, "[System Idle]", "[System Idle]", 0);
    entry(1, 300, "/usr/bin/", "ed");
    // Even with the shown value equal to the measurement, a row that is new this refresh shows
    // "Unknown".
    s.ProcessTable.WorkingSetShown[1] = 5 << 20; // what an earlier row showed
    s.ProcessTable.WorkingSet[1] = 5 << 20;
    refresh();
    EXPECT_EQ(processes.text(1, pcMem), QStringLiteral("Unknown"));
    s.ProcessTable.WorkingSet[1] = 0;
    refresh();
    EXPECT_EQ(processes.text(1, pcMem), QStringLiteral("Unknown"));
    s.ProcessTable.WorkingSet[1] = 5 << 20;
    refresh();
    // The column is in KiB with thousands separators: 5 << 20 bytes is 5,120 KiB.
    EXPECT_EQ(processes.text(1, pcMem), QStringLiteral("5,120")) << "a new row shows it next";
    const int writes = processes.writes;
    refresh();
    EXPECT_EQ(processes.writes, writes) << "nothing changed, nothing written";
    s.ProcessTable.WorkingSet[1] = (5ull << 30) + 1024; // beyond 32 bits
    refresh();
    // (5 << 30) + 1024 bytes is 5,242,880 + 1 = 5,242,881 KiB.
    EXPECT_EQ(processes.text(1, pcMem), QStringLiteral("5,242,881"));
}

TEST_F(ProcessList, EndedRowsGoEachWithItsLineAndTheOthersKeepTheirImages) {
    const uint32_t b = addRule("/x/", "b");
    ProcsList[b].RunTime = 3;
    rules.setText(0, rcRunTime, QStringLiteral("00:00:03 (1.00%)"));
    // Each row gets image 20 + row and tag 8, which is start time 7 plus one as the table entries
    // expect. Row 1 is renamed "b" so it belongs to the rule.
    for (const char* pid : {"1", "2", "3", "4", "5"}) {
        const int row = processes.append({pid, QStringLiteral("p") + pid, "", "", "", "/x/"});
        processes.setImage(row, 20 + row);
        processes.setTag(row, 8);
    }
    processes.setText(1, pcName, QStringLiteral("b"));
    ProcessPidIndex pids;
    entry(0, 1, "/x/", "p1");
    entry(1, 4, "/x/", "p4");
    // The changed start time no longer matches the row's tag, so PID 5's row counts as ended.
    entry(2, 5, "/x/", "p5", 99); // PID 5 now belongs to another process
    pids.build(s.ProcessTable, s.ProcCount);
    RemoveEndedProcessRows(processes, rules, s, pids, hooks());

    ASSERT_EQ(processes.count(), 2);
    EXPECT_EQ(processes.text(0, pcPID), QStringLiteral("1"));
    EXPECT_EQ(processes.text(1, pcPID), QStringLiteral("4"));
    EXPECT_EQ(processes.image(0), 20);
    EXPECT_EQ(processes.image(1), 23) << "rows keep their own pictures";
    // Rows for PIDs 2, 3 and 5 are removed in order, each with its own line. Only the first
    // carries a rule index, and the rule's run time loses its percentage.
    EXPECT_EQ(calls.log, (QStringList{"- b from /x/ stopped.", "- p3 from /x/ stopped.",
                                      "- p5 from /x/ stopped."}));
    ASSERT_EQ(calls.deleted.size(), 3u);
    EXPECT_EQ(calls.deleted[0].second, b);
    EXPECT_EQ(calls.deleted[1].second, std::nullopt);
    EXPECT_EQ(rules.text(0, rcRunTime), QStringLiteral("00:00:03")) << "the bare duration";
}

TEST(ProcessListOrder, ColumnsCompareAsTheirKindOfValue) {
    PlainRowList rows;
    rows.append({"42", "ed", "5", "0", "0", "/usr/bin/", "9,999", "3"});
    rows.append({"7", "ED", "12", "0", "0", "/USR/bin/", "10,000", "12"});
    rows.append({"100", "awk", "0", "0", "0", "/usr/bin/", "Unknown", "1"});
    const struct {
        int column, a, b, order;
    } cases[] = {
        {pcPID, 1, 0, -1},  {pcName, 0, 1, 0}, {pcName, 2, 0, -1}, {pcUsage, 0, 1, -1},
        {pcPath, 1, 0, -1}, {pcMem, 0, 1, -1}, {pcMem, 2, 0, -1},  {pcThreads, 0, 1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareProcessRows(rows, c.a, c.b, c.column, 1), c.order) << c.column;
        EXPECT_EQ(CompareProcessRows(rows, c.a, c.b, c.column, 2), -c.order) << c.column;
        EXPECT_EQ(CompareProcessRows(rows, c.a, c.b, c.column, 0), 0) << c.column;
    }
    // An ascending sort on memory puts the "Unknown" row (PID 100) first and the 10,000 row (PID
    // 7) last.
    SortRows(rows, [&rows](int a, int b) { return CompareProcessRows(rows, a, b, pcMem, 1); });
    EXPECT_EQ(rows.text(0, pcPID), QStringLiteral("100"));
    EXPECT_EQ(rows.text(2, pcPID), QStringLiteral("7"));
}
