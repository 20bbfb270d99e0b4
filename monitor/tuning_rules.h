#pragma once
// The decisions of the tuning passes as plain functions: the priority ladder
// with its guards and the start boost, the derived level and the usage of an
// entry, the trim countdown, the spreading plan and the timer interval. The
// passes of the tick (monitor/tuning.cpp and its neighbours) feed them from the
// process table and act on what they answer.
#include "platform/process_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The classes a tuned process moves along, one step per tick.
inline constexpr std::array<platform::PriorityClass, 6> PriorityLadder = {
    platform::PriorityClass::Idle,   platform::PriorityClass::BelowNormal,
    platform::PriorityClass::Normal, platform::PriorityClass::AboveNormal,
    platform::PriorityClass::High,   platform::PriorityClass::Realtime,
};

// The place of a class on the ladder; none for no class.
std::optional<int> LadderIndex(std::optional<platform::PriorityClass> cls);

// Rule values from which the ladder's ends are open: REALTIME from 95 up,
// IDLE up to 5.
constexpr uint32_t kRealtimeFromValue = 95;
constexpr uint32_t kIdleUpToValue = 5;

// One step of the ladder for a process of class `current` that used `usage`
// percent against its `level` (both compared unsigned): one class up when
// 0 < usage < level, none when usage is 0 below the level, one class down
// when usage >= level. `guardValue` is the rule value of the entry's record:
// below 95 a step up stops at HIGH, above 5 a step down stops at BELOW_NORMAL.
// A class off the ladder (or none) stays as it is.
std::optional<platform::PriorityClass> LadderStep(std::optional<platform::PriorityClass> current,
                                                  uint32_t usage, uint32_t level,
                                                  uint32_t guardValue);

// The class of a process of a "Zap Start" rule: HIGH while its boost counter
// is above 0 (counting it down), NORMAL afterwards.
platform::PriorityClass ZapstartClass(int8_t& counter);

// The level of a rule of level 0, from the tick: the unruled entries per unit
// of unruled busy time (busy - ruled, 100 ns units), truncated. With no
// unruled time it is 5 when `aggressive`, else 0. A negative result (ruled
// time above the busy time) is kept as its 32-bit pattern, so compared
// unsigned it exceeds every usage.
uint32_t DerivedLevel(uint64_t busyTime, uint64_t ruledTime, uint32_t procCount,
                      uint32_t ruledCount, bool aggressive);

// The usage of an entry in percent of `total`: its own ticks, then each alike
// entry's share added, truncated after every addition; at most 99. A total
// of 0 gives 1.
uint32_t UsagePercent(uint32_t ticks, std::span<const uint32_t> alikeTicks, long double total);
constexpr uint32_t kMaxUsage = 99;

// What the trim countdown asks of the memory worker.
enum class MemoryAction { None, Measure, Trim };

struct TrimDecision {
    uint32_t countdown;
    MemoryAction action;
};

// The longest countdown the schedule sets itself (a share of 100 percent); a
// larger one, or a negative one from a stored or shared rule read unsigned,
// is taken as this.
constexpr uint32_t kMaxTrimCountdown = 100;
// The countdown of a process that did not run in the tick.
constexpr uint32_t kIdleTrimCountdown = 37;
// Every this many ticks a busy process at 0 is trimmed instead of reseeded.
constexpr uint32_t kTrimAnywayEvery = 123;

// One step of a rule's trim countdown for a process that used `totalDelta`
// of the tick's `deltaTotal` (values of 1.0 or less: it did not run).
// `optimizeMemory` is the program's option, `memOpt` the rule's.
TrimDecision NextTrimCountdown(uint32_t countdown, double totalDelta, long double deltaTotal,
                               bool optimizeMemory, bool memOpt, uint32_t tickCount);

// The processor of each marked process, in table order: a process takes the
// current processor and adds its load; once the loads since the last move
// reach total / n², the next processor follows, and after the last (or the
// 64th) the first again. Empty for one processor.
std::vector<uint32_t> SpreadingPlan(uint32_t processors, long double totalLoad,
                                    std::span<const double> loads);
constexpr uint32_t kMaxSpreadProcessors = 64;

// The program's own share of the tick in percent: own ticks * 100 divided by
// the all time rounded up; 0 when there is no all time.
uint32_t OwnSharePercent(uint32_t ownTicks, long double allTime);

// The next interval of the monitoring timer in ms: 1000 without a limit,
// else the interval changed by the relative excess of the own share over the
// limit, kept within 100 to 5000.
int NextTimerInterval(int interval, uint32_t ownPercent, int limit);
constexpr int kUnlimitedInterval = 1000;
constexpr int kMinInterval = 100;
constexpr int kMaxInterval = 5000;
