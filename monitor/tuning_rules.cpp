/*
 * Implements the tuning decisions as functions of their arguments alone, except ZapstartClass,
 * which counts down the caller's counter. LadderStep turns a class into its ladder index through
 * LadderIndex, moves it by at most one place and turns it back; DerivedLevel and UsagePercent
 * compute the level and the usage it compares. NextTrimCountdown and NextTimerInterval take the
 * previous countdown or interval and return the next one, and SpreadingPlan turns a list of loads
 * into processor numbers.
 */
#include "monitor/tuning_rules.h"

#include <algorithm>
#include <cmath>

using platform::PriorityClass;

std::optional<int> LadderIndex(std::optional<PriorityClass> cls) {
    if (!cls)
        return std::nullopt;
    // A linear search over the six classes; a class not on the ladder gives none, so LadderStep
    // hands it back unchanged.
    for (size_t k = 0; k < PriorityLadder.size(); ++k)
        if (PriorityLadder[k] == *cls)
            return static_cast<int>(k);
    return std::nullopt;
}

std::optional<PriorityClass> LadderStep(std::optional<PriorityClass> current, uint32_t usage,
                                        uint32_t level, uint32_t guardValue) {
    const auto index = LadderIndex(current);
    if (!index)
        return current;
    constexpr int top = static_cast<int>(PriorityLadder.size()) - 1;
    int idx = *index;
    // Example: usage 30 against level 50 at NORMAL (index 2) moves to ABOVE_NORMAL (index 3).
    if (usage < level) {
        // A process that used nothing is not raised.
        if (usage == 0)
            return current;
        if (idx < top)
            ++idx;
        // This also runs when the process already sits at REALTIME, so with a guard below 95 a
        // "step up" from REALTIME lands on HIGH.
        if (idx == top && guardValue < kRealtimeFromValue)
            idx = top - 1;
    } else {
        if (idx > 0)
            --idx;
        // Likewise a process already at IDLE with a guard above 5 is lifted to BELOW_NORMAL even
        // on a step down.
        if (idx == 0 && guardValue > kIdleUpToValue)
            idx = 1;
    }
    return PriorityLadder[static_cast<size_t>(idx)];
}

PriorityClass ZapstartClass(int8_t& counter) {
    // A counter of 0 or below gives NORMAL and is left as it is.
    if (counter > 0) {
        --counter;
        return PriorityClass::High;
    }
    return PriorityClass::Normal;
}

uint32_t DerivedLevel(uint64_t busyTime, uint64_t ruledTime, uint32_t procCount,
                      uint32_t ruledCount, bool aggressive) {
    const int64_t unruledTime = static_cast<int64_t>(busyTime) - static_cast<int64_t>(ruledTime);
    // Only an exact zero takes this branch; a negative difference goes on to the division.
    if (unruledTime == 0)
        return aggressive ? 5 : 0;
    const int64_t unruled = static_cast<int64_t>(procCount) - static_cast<int64_t>(ruledCount);
    // Example: 3 unruled processes over 60 units of unruled time give trunc(300 / 60) = 5.
    const long double level = std::trunc(static_cast<long double>(unruled) * 100.0L /
                                         static_cast<long double>(unruledTime));
    // Keep the low 32 bits, as a signed level read unsigned would.
    return static_cast<uint32_t>(static_cast<int64_t>(level));
}

uint32_t UsagePercent(uint32_t ticks, std::span<const uint32_t> alikeTicks, long double total) {
    // Covers 0 and any negative total, so the division below never divides by zero.
    if (total <= 0)
        return 1;
    long double u = std::trunc(static_cast<long double>(ticks) * 100.0L / total);
    for (const uint32_t other : alikeTicks)
        u = std::trunc(u + static_cast<long double>(other) * 100.0L / total);
    return u > kMaxUsage ? kMaxUsage : static_cast<uint32_t>(u);
}

TrimDecision NextTrimCountdown(uint32_t countdown, double totalDelta, long double deltaTotal,
                               bool optimizeMemory, bool memOpt, uint32_t tickCount) {
    // Example: a countdown of 4294967295 is taken as 100 and returns 99.
    const uint32_t c = std::min(countdown, kMaxTrimCountdown);
    // Above 1 the countdown only counts down and asks nothing of the memory worker.
    if (c > 1)
        return {c - 1, MemoryAction::None};
    if (totalDelta > 1.0) {
        if (!optimizeMemory)
            return {c, MemoryAction::Measure};
        if (!memOpt)
            return {c, MemoryAction::None};
        // A trim happens at 1, or at 0 on every 123rd tick; otherwise 0 is reseeded below.
        if (c == 1 || tickCount % kTrimAnywayEvery == 0)
            return {0, MemoryAction::Trim};
        // The countdown is reseeded with the process's share of the tick: 30 of 200 gives 15.
        long double share = deltaTotal > 0 ? std::trunc(totalDelta * 100.0L / deltaTotal) : 0;
        share = std::clamp<long double>(share, 0, kMaxTrimCountdown);
        const auto next = static_cast<uint32_t>(share);
        // A share of 0 becomes 2, which counts down to 1 in the next tick and is trimmed in the
        // one after.
        return {next == 0 ? 2u : next, MemoryAction::None};
    }
    return {kIdleTrimCountdown,
            optimizeMemory && memOpt ? MemoryAction::Trim : MemoryAction::Measure};
}

std::vector<uint32_t> SpreadingPlan(uint32_t processors, long double totalLoad,
                                    std::span<const double> loads) {
    std::vector<uint32_t> plan;
    // Zero processors give an empty plan as well.
    if (processors <= 1)
        return plan;
    const uint32_t n = std::min(processors, kMaxSpreadProcessors);
    // The processors' own count, not the capped one: the share stays as the
    // machine's.
    const long double threshold =
        totalLoad / static_cast<long double>(processors) / static_cast<long double>(processors);
    plan.reserve(loads.size());
    uint32_t cpu = 0;
    long double acc = 0;
    // With threshold 50, loads 30, 30, 10 give processors 0, 0, 1: the second load brings the sum
    // to 60, so the third starts on the next processor.
    for (const double load : loads) {
        plan.push_back(cpu);
        acc += load;
        if (acc >= threshold) {
            // Wraps to processor 0 after n - 1.
            cpu = cpu + 1 < n ? cpu + 1 : 0;
            acc = 0;
        }
    }
    return plan;
}

uint32_t OwnSharePercent(uint32_t ownTicks, long double allTime) {
    // Rounding up makes any positive all time below 1 count as 1.
    const long double all = std::ceil(allTime);
    if (all <= 0)
        return 0;
    return static_cast<uint32_t>(
        std::min<long double>(std::trunc(static_cast<long double>(ownTicks) * 100.0L / all),
                              static_cast<long double>(UINT32_MAX)));
}

int NextTimerInterval(int interval, uint32_t ownPercent, int limit) {
    // A limit of 0 or below means no limit, whatever the interval and share.
    if (limit <= 0)
        return kUnlimitedInterval;
    const int64_t i = interval;
    // Example: interval 1000, own share 30, limit 10 give 1000 + 1000 * 20 / 100 = 1200; a share
    // of 0 gives 900. Integer division truncates toward zero.
    const int64_t n = i + i * (static_cast<int64_t>(ownPercent) - limit) / 100;
    return static_cast<int>(std::clamp<int64_t>(n, kMinInterval, kMaxInterval));
}
