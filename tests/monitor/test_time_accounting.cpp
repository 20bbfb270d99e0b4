// Processor time accounting: the sample of one process and the tick's sums.
#include "monitor/time_accounting.h"

#include <gtest/gtest.h>

// Expected ticks are the low 32 bits of new minus previous. Wrapped: 2^32+200 − 4294967000 = 496.
// First sample from 0: only 7 of 5·2^32+7 is kept. A zero difference shows as a delta of 1.0, not
// 0.
TEST(TimeAccounting, SampleOfOneProcess) {
    struct Case {
        const char* what;
        uint64_t prevKernel, prevUser, kernel, user;
        uint32_t kTicks, uTicks, tTicks;
        double kDelta, uDelta, tDelta;
    } cases[] = {
        {"no time used", 500, 700, 500, 700, 0, 0, 0, 1.0, 1.0, 1.0},
        {"kernel only", 0, 700, 30000, 700, 30000, 0, 30000, 30000.0, 1.0, 30000.0},
        {"both", 100, 100, 300, 1100, 200, 1000, 1200, 200.0, 1000.0, 1200.0},
        {"low word wrapped", 4294967000u, 0, (1ull << 32) + 200, 0, 496, 0, 496, 496.0, 1.0, 496.0},
        {"first sample: its whole life in the low word", 0, 0, (5ull << 32) + 7, 9, 7, 9, 16, 7.0,
         9.0, 16.0},
    };
    for (const Case& c : cases) {
        TProcessTable t;
        t.PrevKernelTime[3] = c.prevKernel;
        t.PrevUserTime[3] = c.prevUser;
        // SampleEntryTimes reads PrevKernelTime and PrevUserTime, writes the ticks and deltas,
        // then stores the new 64-bit times as the next previous values.
        SampleEntryTimes(t, 3, c.kernel, c.user);
        EXPECT_EQ(t.KernelTicks[3], c.kTicks) << c.what;
        EXPECT_EQ(t.UserTicks[3], c.uTicks) << c.what;
        EXPECT_EQ(t.TotalTicks[3], c.tTicks) << c.what;
        EXPECT_EQ(t.KernelDelta[3], c.kDelta) << c.what;
        EXPECT_EQ(t.UserDelta[3], c.uDelta) << c.what;
        EXPECT_EQ(t.TotalDelta[3], c.tDelta) << c.what;
        EXPECT_EQ(t.PrevKernelTime[3], c.kernel) << c.what << ": all 64 bits kept";
        EXPECT_EQ(t.PrevUserTime[3], c.user) << c.what;
    }
}

namespace {

// Entries 0..n-1 with the given TotalDelta values.
TickState withEntries(std::initializer_list<double> deltas) {
    TickState s;
    uint32_t i = 0;
    for (double d : deltas)
        s.ProcessTable.TotalDelta[i++] = d;
    s.ProcCount = i;
    return s;
}

} // namespace

TEST(TimeAccounting, IdleShareAndSums) {
    // Elapsed 20 000 000, entries 5 000 000 in all: idle 15 000 000.
    TickState s = withEntries({0.0, 3000000.0, 2000000.0});
    s.PrevSystemTime = 1000;
    // The idle share goes into the idle slot as kernel ticks only. The sum of all is busy plus
    // idle.
    EXPECT_EQ(ComputeTickSums(s, true, 20001000), TickSumsOutcome::Measured);
    const TProcessTable& t = s.ProcessTable;
    EXPECT_EQ(t.TotalTicks[kIdleSlot], 15000000u);
    EXPECT_EQ(t.KernelTicks[kIdleSlot], 15000000u);
    EXPECT_EQ(t.UserTicks[kIdleSlot], 0u);
    EXPECT_EQ(t.TotalDelta[kIdleSlot], 15000000.0);
    EXPECT_EQ(s.TickElapsed, 20000000.0L);
    EXPECT_EQ(s.TickSpan, 20000000u);
    EXPECT_EQ(s.TickSumAll, 20000000.0L);
    EXPECT_EQ(s.TickSumBusy, 5000000.0L);
    EXPECT_EQ(s.TickBusyTotal, 5000000.0L);
    // Both clock fields move to now, so the next tick measures from 20 001 000.
    EXPECT_EQ(s.PrevSystemTime, 20001000u);
    EXPECT_EQ(s.SystemTime, 20001000u);

    // Processes busier than the elapsed time (several processors): no idle.
    s = withEntries({0.0, 9000000.0, 9000000.0});
    s.PrevSystemTime = 0;
    // Busy 18 000 000 exceeds the elapsed 10 000 000. Idle is held at 0 rather than going
    // negative, and the sum of all is the busy time alone.
    ComputeTickSums(s, true, 10000000);
    EXPECT_EQ(s.ProcessTable.TotalTicks[kIdleSlot], 0u);
    EXPECT_EQ(s.TickSumAll, 18000000.0L);
}

TEST(TimeAccounting, FirstTickReadsNoClockAndKeepsTheIdleSlot) {
    TickState s = withEntries({0.0, 400.0});
    s.ProcessTable.TotalDelta[kIdleSlot] = 77;
    s.ProcessTable.TotalTicks[kIdleSlot] = 77;
    s.PrevSystemTime = 5;
    // Without measuring, no clock is read: the elapsed time stays 0 and the idle slot keeps its
    // 77. That 77 still counts: 400 + 77 = 477.
    EXPECT_EQ(ComputeTickSums(s, false, 999999), TickSumsOutcome::NotMeasuring);
    EXPECT_EQ(s.TickElapsed, 0.0L);
    EXPECT_EQ(s.PrevSystemTime, 5u);
    EXPECT_EQ(s.ProcessTable.TotalTicks[kIdleSlot], 77u);
    EXPECT_EQ(s.TickSumAll, 477.0L);

    // Nothing at all: the sum of all stands at 1.
    TickState empty;
    ComputeTickSums(empty, false, 0);
    EXPECT_EQ(empty.TickSumAll, 1.0L);
    EXPECT_EQ(empty.TickSumBusy, 0.0L);
}

TEST(TimeAccounting, ATickBeyondThe32BitSpanRestartsMeasuringInsteadOfBookingAWrappedIdleTime) {
    TickState s = withEntries({0.0, 1000.0});
    s.ProcessTable.TotalDelta[kIdleSlot] = 5;
    s.ProcessTable.TotalTicks[kIdleSlot] = 5;
    s.PrevSystemTime = 100;
    // 2^32 units of 100 ns are about 429 s. The gap here is that plus 2 s, too large for the
    // 32-bit TickSpan.
    const uint64_t now = 100 + (1ull << 32) + 20000000; // 7 minutes and 2 s later
    EXPECT_EQ(ComputeTickSums(s, true, now), TickSumsOutcome::Restarted);
    EXPECT_EQ(s.TickElapsed, 0.0L);
    EXPECT_EQ(s.ProcessTable.TotalTicks[kIdleSlot], 5u) << "no wrapped idle time";
    EXPECT_EQ(s.PrevSystemTime, now) << "the next tick measures from here";

    // A clock that went back counts the same way.
    s.PrevSystemTime = 500;
    EXPECT_EQ(ComputeTickSums(s, true, 400), TickSumsOutcome::Restarted);
}

TEST(TimeAccounting, StartOfMeasuringZeroesThePreviousTimes) {
    TickState s;
    s.ProcCount = 3;
    for (uint32_t i = 0; i < 4; ++i) {
        s.ProcessTable.PrevKernelTime[i] = 10 + i;
        s.ProcessTable.PrevUserTime[i] = 20 + i;
        s.ProcessTable.TotalDelta[i] = 30 + i;
    }
    // StartMeasuring sets the clock mark and zeroes previous times and TotalDelta only below
    // ProcCount, so entry 3 keeps its 13.
    StartMeasuring(s, 1234);
    EXPECT_EQ(s.PrevSystemTime, 1234u);
    for (uint32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(s.ProcessTable.PrevKernelTime[i], 0u);
        EXPECT_EQ(s.ProcessTable.PrevUserTime[i], 0u);
        EXPECT_EQ(s.ProcessTable.TotalDelta[i], 0.0);
    }
    EXPECT_EQ(s.ProcessTable.PrevKernelTime[3], 13u) << "past the entries in use";
}
