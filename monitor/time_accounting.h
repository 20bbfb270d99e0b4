#pragma once
// Processor time accounting of the tick: per-process times since the last
// sample and the idle share of the tick. Times are 100 ns counts; differences
// take the low 32 bits of both readings, modulo 2^32.
#include "monitor/tick_state.h"

#include <cstdint>

// The difference of the low 32 bits of two readings, modulo 2^32.
constexpr uint32_t LowDelta(uint64_t now, uint64_t before) {
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(before);
}

// Start of measuring: the time values of the entries 1 to ProcCount - 1 and
// their previous times are zeroed (the merge carries the zeros to the
// survivors, so each first sample covers the process's whole life), and the
// baseline becomes `now`.
void StartMeasuring(TickState& s, uint64_t now);

// The tick values of entry i all 0 (a process that could not be sampled).
void ZeroEntryTimes(TProcessTable& t, uint32_t i);

// Samples entry i from the process's kernel and user times now: the tick
// values and the previous times. Deltas not above 0 become 1.0.
void SampleEntryTimes(TProcessTable& t, uint32_t i, uint64_t kernelNow, uint64_t userNow);

enum class TickSumsOutcome {
    Measured,     // a measuring tick: elapsed time and idle share computed
    NotMeasuring, // the clock was not read; the idle slot kept its values
    // The tick came more than 2^32 units (about 7 minutes) after the last
    // one: the elapsed time cannot be told, so nothing is booked and the
    // caller clears Measuring; the baseline moved to `now`.
    Restarted,
};

// The tick's sums after the samples: TickSumAll, TickSumBusy, TickElapsed,
// the idle slot, and with them TickSpan and TickBusyTotal. `now` is read only
// while measuring.
TickSumsOutcome ComputeTickSums(TickState& s, bool measuring, uint64_t now);
