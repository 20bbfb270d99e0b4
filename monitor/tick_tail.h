#pragma once
// Plain parts of the tick's totals and tail: the totals over the counted
// entries, the processor usage, the graph steps with their hints, and the
// difference texts of the "General System Info" labels.
#include "monitor/process_table.h"

#include <QString>
#include <cstdint>
#include <optional>

// The tick's totals in 100 ns units, 64-bit.
struct TickTotals {
    uint64_t busy = 0;   // kernel + user of the counted entries
    uint64_t all = 0;    // the idle estimate + the counted entries' TotalTicks
    uint64_t kernel = 0; // kernel of the counted entries
    uint64_t user = 0;   // user of the counted entries
};

// Sums the entries 0 to count - 1 and the idle slot. With `cleanScreensaver`
// an entry whose upper-case name contains ".SCR" is left out.
TickTotals SumCountedTimes(const TProcessTable& table, uint32_t count, bool cleanScreensaver);

// The processor usage in percent: 100 less the idle estimate's share of the
// delta total, truncated, within 0 to 100.
int32_t CpuUsagePercent(long double idle, long double deltaTotal);

// One step of the processor graph, from the tick's busy and kernel times:
// the values of the lime (all) and red (kernel) points and the graph's hint.
struct GraphStep {
    int64_t all = 0;
    int64_t kernel = 0;
    QString hint;
};
GraphStep ProcessorGraphStep(int limit, uint64_t busy, uint64_t kernel);

// The selected process's point (none when it draws none) and hint line.
struct SelectedStep {
    std::optional<int64_t> point;
    QString line;
};
// Nothing at all (no point, no line) when the share cannot be formed.
std::optional<SelectedStep> SelectedProcessStep(int limit, uint32_t ticks, long double allTime,
                                                const QString& name);

// The change from `before` to `now` as a suffix: "" for none, " (+3)" for a
// rise, " (-3)" for a fall.
QString DeltaText(int64_t now, int64_t before);
