#pragma once
// The process list (the Processes page's ListView1) as the tick keeps it: a
// row per process, its caption the PID and its tag the process's start time,
// so that a PID that comes back for another process is another row. Two
// passes: the ended rows (every tick) and the new and refreshed rows with the
// run times of their rules (measuring ticks). They work on any RowList; the
// program hands them the list controls, tests a plain model.
#include "monitor/row_list.h"
#include "monitor/rule_matching.h"
#include "monitor/tick_state.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

enum ProcessColumn { pcPID = 0, pcName, pcUsage, pcUser, pcKernel, pcPath, pcMem, pcThreads };

// What the passes call out to.
struct ProcessListHooks {
    // The rule of a program by matching mode (FindRuleByMode).
    std::function<std::optional<uint32_t>(const std::string& name, const std::string& path)>
        findRule;
    // The rules-list row of a counted rule; -1 when it has none.
    std::function<int(uint32_t rule)> ruleRow;
    std::function<void(const QString& line)> writeLog;
    std::function<void(const QString& name, std::optional<uint32_t> rule)> deleteReRunValue;
    std::function<void(uint32_t i)> seedUnruledTrim;
    std::function<void(uint32_t i, std::optional<uint32_t> rule)> startZapstartBoost;
    std::function<void(uint32_t i, std::optional<uint32_t> rule)> writeReRunValue;
    // The image of entry i's program.
    std::function<int(uint32_t i)> programImage;
    // A turn of the message loop.
    std::function<void()> pump;
};

// The tick's values that the texts divide by.
struct ProcessListTotals {
    long double allTime = 0;          // the tick's processor time, idle included
    long double runAccumulator = 0;   // CpuRunAllIdle
    long double totalAccumulator = 0; // CpuTotalAllIdle
    size_t imageCount = 0;            // images in the shared image list
};

// The tick's processor time, idle included: the idle slot's TotalTicks and
// those of every entry (entries whose name holds ".SCR" left out while
// "Clean Screensaver" is on).
long double TickAllTime(const TickState& s, bool cleanScreensaver);

// "Usage (%)" of entry i; none for entry 0 when the tick's busy time exceeds
// its span.
std::optional<QString> UsageText(const TickState& s, uint32_t i, long double allTime);

// Logs and removes the rows whose process is no longer in the table, and
// leaves the run-time cells of their rules' rows with bare durations.
void RemoveEndedProcessRows(RowList& processes, RowList& rules, const TickState& s,
                            const ProcessPidIndex& pids, const ProcessListHooks& hooks);

// The process rows by their caption; built anew when rows came, went or
// moved, and kept up to date for the rows the pass appends.
class ProcessRowIndex {
public:
    int find(const RowList& rows, const QString& caption);
    void appended(const RowList& rows, const QString& caption, int row);

private:
    uint64_t generation_ = 0;
    std::unordered_map<QString, int> rowOf_;
};

// The rules-list row whose caption is a name (letter case ignored), searched
// from the second row round to the first; built anew when rows or captions
// change.
class RuleCaptionIndex {
public:
    int find(const RowList& rules, const QString& name);

private:
    uint64_t generation_ = 0;
    uint64_t changes_ = 0;
    std::unordered_map<QString, int> rowOf_;
};

// What the pass keeps from tick to tick, so that a tick looks rows up
// without reading every row.
struct ProcessListIndexes {
    ProcessRowIndex processes;
    RuleCaptionIndex ruleCaptions;
};

// Adds a row for every new process and brings the others up to date, credits
// the tick's processor time to the rules; returns the threads of the entries.
uint32_t RefreshProcessRows(RowList& processes, RowList& rules, TickState& s,
                            const ProcessListTotals& totals, const ProcessListHooks& hooks,
                            ProcessListIndexes* indexes = nullptr);

// What a process row is sorted by in a column: numbers for the PID, the
// shares and the threads, the digits of the memory cell as one number (none:
// 0), the name in upper case, the path as it is.
RowSortKey ProcessSortKey(const RowList& rows, int row, int column);
// The comparison of two process rows by a column in a direction (0 none,
// 1 ascending, 2 descending).
int CompareProcessRows(const RowList& rows, int a, int b, int column, int direction);
