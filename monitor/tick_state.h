#pragma once
// What the head of the monitoring tick fills and hands to the rest of the
// tick: the per-process table with its counts, the time baselines and the
// tick's sums. TForm1 holds it (it derives from it), so the members keep their
// names there; tests use it without a window.
#include "monitor/process_table.h"
#include "platform/extended.h"

#include <cstdint>

struct TickState {
    TProcessTable ProcessTable;
    uint32_t ProcCount = 0;     // entries in use in this tick
    uint32_t PrevProcCount = 0; // and in the previous one

    // Clock readings of the tick (100 ns units, monotonic): the baseline of
    // the last measuring tick and the reading of this one.
    uint64_t PrevSystemTime = 0;
    uint64_t SystemTime = 0;
    // TotalTicks of our own process at its last sample.
    uint32_t OwnTicks = 0;

    // The tick's sums, valid until the tick ends.
    platform::Extended TickSumAll = 0;  // idle slot + every entry's TotalDelta; at least 1
    platform::Extended TickSumBusy = 0; // TotalDelta of entries 1 to ProcCount - 1
    platform::Extended TickElapsed = 0; // elapsed clock time; 0 when not measuring
    // The same as the process list reads them: the elapsed time as a 32-bit
    // count and the busy sum.
    uint32_t TickSpan = 0;
    platform::Extended TickBusyTotal = 0;
};
