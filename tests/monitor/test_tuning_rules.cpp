// The decisions of the tuning passes, case by case: the ladder with its
// guards, the start boost, the derived level, the usage, the trim countdown,
// the spreading plan and the timer interval.
#include "monitor/tuning_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using platform::PriorityClass;

namespace {

constexpr auto Idle = PriorityClass::Idle;
constexpr auto Below = PriorityClass::BelowNormal;
constexpr auto Normal = PriorityClass::Normal;
constexpr auto Above = PriorityClass::AboveNormal;
constexpr auto High = PriorityClass::High;
constexpr auto Realtime = PriorityClass::Realtime;

// One LadderStep row. The 95 and 5 thresholds are tested against guard, not level: with High,
// usage 10, level 100 and guard 50 the climb stops at HIGH. current and expected are optional so
// that an unknown class comes out unknown.
struct LadderCase {
    const char* what;
    std::optional<PriorityClass> current;
    uint32_t usage;
    uint32_t level;
    uint32_t guard;
    std::optional<PriorityClass> expected;
};

} // namespace

// Usage below the level climbs one class, and usage at or above it falls one. Climbing past HIGH
// needs guard >= 95 and falling past BELOW_NORMAL needs guard <= 5; a class found beyond those
// bounds is pulled back. Usage 0 stays put unless the level is 0 too. Level -19 cast to 4294967277
// exceeds usage 99, so Normal climbs.
TEST(TuningRules, LadderStep) {
    const LadderCase cases[] = {
        {"below the level: one up", Normal, 10, 50, 50, Above},
        {"at the level: one down", Normal, 50, 50, 50, Below},
        {"above the level: one down", Above, 60, 50, 50, Normal},
        {"below 95 a climb stops at HIGH", High, 10, 50, 50, High},
        {"found at REALTIME below 95: back to HIGH", Realtime, 10, 50, 50, High},
        {"94 still stops at HIGH", High, 10, 94, 94, High},
        {"95 opens REALTIME", High, 10, 95, 95, Realtime},
        {"level 100 climbs to REALTIME", High, 99, 100, 100, Realtime},
        {"REALTIME is the top", Realtime, 99, 100, 100, Realtime},
        {"a surviving prohibition climbs like 110", High, 50, 110, 110, Realtime},
        {"the guard is the record's value", High, 10, 100, 50, High},
        {"usage 0 below the level: no step", Normal, 0, 50, 50, Normal},
        {"usage 0 at level 0: one down", Normal, 0, 0, 50, Below},
        {"above 5 a fall stops at BELOW_NORMAL", Below, 60, 50, 50, Below},
        {"found at IDLE above 5: lifted to BELOW_NORMAL", Idle, 60, 50, 50, Below},
        {"6 still stops at BELOW_NORMAL", Below, 60, 6, 6, Below},
        {"5 opens IDLE", Below, 60, 5, 5, Idle},
        {"a derived level 0 opens IDLE too", Below, 3, 0, 0, Idle},
        {"IDLE is the bottom", Idle, 10, 1, 1, Idle},
        {"a negative level read unsigned exceeds every usage", Normal, 99,
         static_cast<uint32_t>(-19), 0, Above},
        {"no class stays no class", std::nullopt, 10, 50, 50, std::nullopt},
        {"no class at the level stays too", std::nullopt, 60, 50, 50, std::nullopt},
    };
    for (const LadderCase& c : cases)
        EXPECT_EQ(LadderStep(c.current, c.usage, c.level, c.guard), c.expected) << c.what;
}

// The counter is decremented in place. A call made while it is positive gives HIGH; at 0 the class
// is NORMAL and the counter stays at 0.
TEST(TuningRules, ZapstartHoldsHighForTwoPassesThenNormal) {
    int8_t counter = 2;
    EXPECT_EQ(ZapstartClass(counter), High);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(ZapstartClass(counter), High);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(ZapstartClass(counter), Normal);
    EXPECT_EQ(counter, 0);
}

// Equal busy and ruled time gives level 0, or 5 when aggressive. Ruled time above busy gives a
// negative level, expected as its unsigned pattern. The last row checks that a busy value of 2^32
// + 500 is used whole.
TEST(TuningRules, DerivedLevel) {
    struct Case {
        const char* what;
        uint64_t busy, ruledTime;
        uint32_t count, ruledCount;
        bool aggressive;
        uint32_t expected;
    } const cases[] = {
        {"no unruled time", 1000, 1000, 20, 2, false, 0},
        {"no unruled time, aggressive", 1000, 1000, 20, 2, true, 5},
        {"unruled entries per unruled time", 2000, 1000, 12, 2, false, 1},
        {"a busy tick gives 0", 10000000, 0, 200, 0, false, 0},
        {"ruled time above busy: negative, kept as its pattern", 1000, 2000, 20, 1, false,
         static_cast<uint32_t>(-1)},
        {"sums past 32 bits are not cut", (1ull << 32) + 500, 0, 11, 1, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DerivedLevel(c.busy, c.ruledTime, c.count, c.ruledCount, c.aggressive),
                  c.expected)
            << c.what;
}

// Each entry's percent is truncated before adding, and the sum is capped at 99. 15 of 1000 ticks
// is 1.5, which truncates to 1, so three entries give 3 where the summed 45 ticks would give 4. A
// zero total yields 1.
TEST(TuningRules, UsagePercent) {
    struct Case {
        const char* what;
        uint32_t ticks;
        std::vector<uint32_t> alike;
        long double total;
        uint32_t expected;
    } const cases[] = {
        {"share of the total", 500, {}, 1000, 50},
        {"truncated", 999, {}, 1000, 99},
        {"no time at all", 0, {}, 1000, 0},
        {"total 0", 500, {}, 0, 1},
        {"capped at 99", 2000, {}, 1000, 99},
        {"alike entries added, truncated after each", 15, {15, 15}, 1000, 3},
        {"alike entries capped too", 600, {600}, 1000, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsagePercent(c.ticks, c.alike, c.total), c.expected) << c.what;
}

// The countdown drops by one each pass, and at 1 a busy process is trimmed. At 0 it is reseeded
// from the share of total: 300000 of 1000000 gives 30, and under 1 percent gives 2, but tick 246
// (every 123rd) trims instead. A delta of 1.0 or less is idle and sets 37. Out-of-range values, -1
// read unsigned included, clamp to 99.
TEST(TuningRules, TrimCountdown) {
    using A = MemoryAction;
    constexpr long double total = 1000000;
    struct Case {
        const char* what;
        uint32_t countdown;
        double delta;
        // optimize off returns Measure with the countdown unchanged. memOpt off gives None for a
        // busy process and Measure for an idle one.
        bool optimize, memOpt;
        uint32_t tick;
        uint32_t expected;
        MemoryAction action;
    } const cases[] = {
        {"counts down", 5, 1000, true, true, 7, 4, A::None},
        {"2 counts down to 1", 2, 1000, true, true, 7, 1, A::None},
        {"at 1 a busy process is trimmed", 1, 1000, true, true, 7, 0, A::Trim},
        {"at 0 reseeded from its share", 0, 300000, true, true, 7, 30, A::None},
        {"a share below 1 percent reseeds 2", 0, 5000, true, true, 7, 2, A::None},
        {"every 123rd tick trimmed at 0", 0, 1000, true, true, 246, 0, A::Trim},
        {"option off: measured at 0", 0, 1000, false, true, 7, 0, A::Measure},
        {"option off: measured at 1", 1, 1000, false, true, 7, 1, A::Measure},
        {"rule without Mem Optimize: nothing", 0, 1000, true, false, 7, 0, A::None},
        {"idle: trimmed, 37 ticks", 0, 1.0, true, true, 7, 37, A::Trim},
        {"idle at 1 as well", 1, 0.5, true, true, 7, 37, A::Trim},
        {"idle without Mem Optimize: measured", 1, 1.0, true, false, 7, 37, A::Measure},
        {"idle with the option off: measured", 0, 1.0, false, true, 7, 37, A::Measure},
        {"a negative countdown from outside is clamped", static_cast<uint32_t>(-1), 1000, true,
         true, 7, 99, A::None},
        {"a huge one too", 500, 1000, true, true, 7, 99, A::None},
    };
    for (const Case& c : cases) {
        const TrimDecision d =
            NextTrimCountdown(c.countdown, c.delta, total, c.optimize, c.memOpt, c.tick);
        EXPECT_EQ(d.countdown, c.expected) << c.what;
        EXPECT_EQ(d.action, c.action) << c.what;
    }
}

// In these rows a processor takes loads until their sum reaches total / n², then the next one
// follows, wrapping after the last. For 2 processors and total 4000 the threshold is 1000, so 500
// and 500 share processor 0 and the following 1000 goes to 1.
TEST(TuningRules, SpreadingPlan) {
    struct Case {
        const char* what;
        uint32_t processors;
        long double total;
        std::vector<double> loads;
        std::vector<uint32_t> expected;
    } const cases[] = {
        {"one processor: nothing", 1, 4000, {1000, 1000}, {}},
        {"two processors, three quarter loads", 2, 4000, {1000, 1000, 1000}, {0, 1, 0}},
        {"small loads share a processor", 2, 4000, {500, 500, 1000}, {0, 0, 1}},
        {"threshold is total / n squared", 3, 900, {100, 100, 100, 100}, {0, 1, 2, 0}},
        {"nothing marked", 4, 900, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpreadingPlan(c.processors, c.total, c.loads), c.expected) << c.what;

    // More processors than a mask holds: after the 64th the first again.
    const std::vector<double> loads(65, 1.0);
    // Total 70² sets the threshold to 1, so each load advances. The indices wrap at 64, not at 70.
    const auto plan = SpreadingPlan(70, 70.0L * 70.0L, loads);
    ASSERT_EQ(plan.size(), 65u);
    EXPECT_EQ(plan[63], 63u);
    EXPECT_EQ(plan[64], 0u);
}

// The rows fit interval − interval × (limit − own) / 100, truncated toward zero: 930 − 65 = 865
// and 1050 − 10 = 1040, while own 17 gives 1000 + 100. The result is clamped to 100..5000, and
// limit 0 gives 1000 here.
TEST(TuningRules, TimerInterval) {
    struct Case {
        int interval;
        uint32_t own;
        int limit;
        int expected;
    } const cases[] = {
        {1000, 17, 7, 1100},                      // the share above the limit stretches it
        {1000, 0, 7, 930},                        // no share: 7 percent shorter
        {930, 0, 7, 865},    {1050, 6, 7, 1040},  // the division truncates toward zero
        {105, 0, 7, 100},                         // not below 100
        {100, 0, 7, 100},    {5000, 50, 7, 5000}, // not above 5000
        {4000, 70, 7, 5000}, {2000, 99, 0, 1000}, // no limit: 1000
        {100, 0, 0, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextTimerInterval(c.interval, c.own, c.limit), c.expected)
            << c.interval << " ms, own " << c.own << ", limit " << c.limit;

    EXPECT_EQ(OwnSharePercent(1000000, 19999999.5L), 5u) << "the all time rounded up";
    // A tiny share truncates to 0, and a zero all time gives 0.
    EXPECT_EQ(OwnSharePercent(300, 20000000), 0u);
    EXPECT_EQ(OwnSharePercent(300, 0), 0u) << "no all time: no share";
}
