// The cost of the process list's pass on the list controls: 1000 processes,
// every one new (first tick) or their texts changing (steady tick), against
// rules of which every tenth
// process has one, with 10 or 39998 rules in the table; and the sorting of
// both lists that ends every tick.
#include "monitor/process_list.h"
#include "monitor/rule_matching.h"
#include "monitor/rule_table.h"
#include "monitor/rules_list.h"

#include <QApplication>
#include <QIcon>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kProcesses = 1000;

struct Lists {
    QTreeWidget processTree, ruleTree;
    std::vector<QIcon> images{5};
    TreeRowList processes{&processTree, &images};
    TreeRowList rules{&ruleTree, &images};
    TickState s;
    ProcessListHooks hooks;
    RuleRowIndex ruleRows;
    ProcessListIndexes indexes;
    SortMemo processesSorted, rulesSorted;

    explicit Lists(uint32_t ruleCount) {
        processTree.setColumnCount(8);
        ruleTree.setColumnCount(6);
        ClearRules();
        for (uint32_t j = 0; j < ruleCount; ++j) {
            proc r;
            r.Path = "/opt/p" + std::to_string(j) + "/";
            r.Name = "prog" + std::to_string(j);
            AppendRule(r);
            rules.append(RuleRowTexts(r, QStringLiteral("40"), 1, 1));
        }
        s.ProcCount = kProcesses;
        for (uint32_t i = 0; i < kProcesses; ++i) {
            const uint32_t j = (i % 10 == 0) ? i / 10 % ruleCount : ruleCount + i;
            s.ProcessTable.PID[i] = 100 + i;
            s.ProcessTable.Path[i] = "/opt/p" + std::to_string(j) + "/";
            s.ProcessTable.Name[i] = "prog" + std::to_string(j);
            s.ProcessTable.Threads[i] = 4;
            s.ProcessTable.StartTime[i] = 1;
        }
        hooks.findRule = [](const std::string& name, const std::string& path) {
            return FindRuleByMode(name, path);
        };
        hooks.ruleRow = [this](uint32_t rule) { return ruleRows.rowOf(rules, rule); };
        hooks.writeLog = [](const QString&) {};
        hooks.deleteReRunValue = [](const QString&, std::optional<uint32_t>) {};
        hooks.seedUnruledTrim = [](uint32_t) {};
        hooks.startZapstartBoost = [](uint32_t, std::optional<uint32_t>) {};
        hooks.writeReRunValue = [](uint32_t, std::optional<uint32_t>) {};
        hooks.programImage = [](uint32_t) { return 1; };
        hooks.pump = [] {};
        tick(); // every row new
    }
    ~Lists() { ClearRules(); }

    void tick() {
        for (uint32_t i = 0; i < kProcesses; ++i) {
            s.ProcessTable.TotalDelta[i] = std::rand() % 1000000 + 2;
            s.ProcessTable.UserDelta[i] = s.ProcessTable.TotalDelta[i] / 2;
            s.ProcessTable.KernelDelta[i] = s.ProcessTable.TotalDelta[i] / 2;
            s.ProcessTable.WorkingSet[i] = (std::rand() % 4096 + 1) * 4096ull;
        }
        s.TickSpan = 20000000;
        s.TickBusyTotal = 10000000;
        ProcessListTotals totals;
        totals.allTime = 20000000;
        totals.runAccumulator = totals.totalAccumulator = 1000000;
        RefreshProcessRows(processes, rules, s, totals, hooks, &indexes);
    }
};

void BM_ListPassSteady(benchmark::State& state) {
    Lists lists(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state)
        lists.tick();
    state.counters["per_process"] = benchmark::Counter(
        kProcesses, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListPassSteady)->Arg(10)->Arg(39998)->Unit(benchmark::kMillisecond);

// The first measuring tick: a row for every process.
void BM_ListPassFirstTick(benchmark::State& state) {
    Lists lists(39998);
    for (auto _ : state) {
        state.PauseTiming();
        lists.processTree.clear();
        state.ResumeTiming();
        lists.tick();
    }
    state.counters["per_process"] = benchmark::Counter(
        kProcesses, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListPassFirstTick)->Unit(benchmark::kMillisecond);

// Sorting at the end of a tick: the process list by "Usage (%)", whose
// texts changed, and the rules list by "Name", which did not (arg 0), or by
// "Process RunTime", which the pass rewrote (arg 1).
void BM_SortAfterTick(benchmark::State& state) {
    Lists lists(39998);
    const int ruleColumn = state.range(0) != 0 ? rcRunTime : rcName;
    SortMemo processesSorted, rulesSorted;
    for (auto _ : state) {
        state.PauseTiming();
        lists.tick();
        state.ResumeTiming();
        SortRowsByKeys(
            lists.processes, [&](int row) { return ProcessSortKey(lists.processes, row, pcUsage); },
            pcUsage, 1, &processesSorted);
        SortRowsByKeys(
            lists.rules, [&](int row) { return RuleSortKey(lists.rules, row, ruleColumn); },
            ruleColumn, 1, &rulesSorted);
    }
}
BENCHMARK(BM_SortAfterTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
