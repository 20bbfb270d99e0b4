/*
 * Books processor time per process between samples, and the tick's sums. StartMeasuring zeroes the
 * deltas and sets the clock baseline. SampleEntryTimes then books each entry's kernel and user
 * change since its previous reading. ComputeTickSums adds the entries, sets the idle slot to the
 * elapsed clock time less the booked time, and moves the baseline in PrevSystemTime.
 */
#include "monitor/time_accounting.h"

#include <algorithm>
#include <cmath>

void StartMeasuring(TickState& s, uint64_t now) {
    TProcessTable& t = s.ProcessTable;
    const uint32_t count = std::min<uint32_t>(s.ProcCount, kProcessTableSize);
    // Entry 0 is left as it is.
    for (uint32_t i = 1; i < count; ++i) {
        t.KernelDelta[i] = t.UserDelta[i] = t.TotalDelta[i] = 0.0;
        t.PrevKernelTime[i] = t.PrevUserTime[i] = 0;
    }
    s.PrevSystemTime = now;
}

void ZeroEntryTimes(TProcessTable& t, uint32_t i) {
    t.KernelTicks[i] = t.UserTicks[i] = t.TotalTicks[i] = 0;
    t.KernelDelta[i] = t.UserDelta[i] = t.TotalDelta[i] = 0.0;
}

void SampleEntryTimes(TProcessTable& t, uint32_t i, uint64_t kernelNow, uint64_t userNow) {
    // Wrapping readings still subtract correctly: before 0xFFFFFFF0 and now 0x100000010 give 32.
    const uint32_t kernel = LowDelta(kernelNow, t.PrevKernelTime[i]);
    const uint32_t user = LowDelta(userNow, t.PrevUserTime[i]);
    t.PrevKernelTime[i] = kernelNow;
    t.PrevUserTime[i] = userNow;
    t.KernelTicks[i] = kernel;
    t.UserTicks[i] = user;
    t.TotalTicks[i] = kernel + user;
    const double k = kernel;
    const double u = user;
    double total = u + k;
    // A process with no time since its last sample still gets 1.0, so none of its deltas is zero.
    t.TotalDelta[i] = total > 0 ? total : 1.0;
    t.UserDelta[i] = u > 0 ? u : 1.0;
    t.KernelDelta[i] = k > 0 ? k : 1.0;
}

TickSumsOutcome ComputeTickSums(TickState& s, bool measuring, uint64_t now) {
    TProcessTable& t = s.ProcessTable;
    const uint32_t count = std::min<uint32_t>(s.ProcCount, kProcessTableSize);
    platform::Extended entries = 0;
    platform::Extended busy = 0;
    for (uint32_t i = 0; i < count; ++i) {
        entries += t.TotalDelta[i];
        if (i > 0)
            busy += t.TotalDelta[i];
    }
    const platform::Extended all = entries > 0 ? entries : 1.0;

    TickSumsOutcome outcome = TickSumsOutcome::NotMeasuring;
    s.TickElapsed = 0;
    s.TickSpan = 0;
    if (measuring) {
        s.SystemTime = now;
        // After a gap this long, no idle time is booked, but the baseline still moves at the end.
        if (now - s.PrevSystemTime > UINT32_MAX) {
            outcome = TickSumsOutcome::Restarted;
        } else {
            outcome = TickSumsOutcome::Measured;
            s.TickSpan = LowDelta(now, s.PrevSystemTime);
            s.TickElapsed = s.TickSpan;
            const platform::Extended idleTime =
                all > s.TickElapsed ? 0 : std::trunc(s.TickElapsed - all);
            const auto idle = static_cast<uint32_t>(idleTime);
            t.KernelTicks[kIdleSlot] = idle;
            t.TotalTicks[kIdleSlot] = idle;
            t.UserTicks[kIdleSlot] = 0;
            t.TotalDelta[kIdleSlot] = idle;
        }
        s.PrevSystemTime = now;
    }

    // In a tick without measuring, the idle slot keeps its earlier value and is still added here.
    const platform::Extended sumAll = t.TotalDelta[kIdleSlot] + entries;
    s.TickSumAll = sumAll > 0 ? sumAll : 1.0;
    s.TickSumBusy = busy;
    s.TickBusyTotal = busy;
    return outcome;
}
