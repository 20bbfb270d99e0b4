#include "app/start_phase_watch.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs the watch over a script of probes ('1' the mutex exists, '0' it does
// not) and returns the tick on which it stopped (0: still running).
struct Script {
    int stoppedAt = 0;
    StartPhaseWatch watch;
};

Script run(const std::string& probes, int interval = 100) {
    Script r;
    for (size_t i = 0; i < probes.size(); ++i) {
        if (!startPhaseTick(r.watch, interval, probes[i] == '1')) {
            r.stoppedAt = static_cast<int>(i) + 1;
            break;
        }
    }
    return r;
}

} // namespace

TEST(StartPhaseWatch, AppearsThenVanishes) {
    // Found at the first tick, seen at the second, gone at the third: over,
    // and the timer stops at the tick after.
    Script r = run("1101");
    EXPECT_TRUE(r.watch.over);
    EXPECT_TRUE(r.watch.seen);
    EXPECT_EQ(r.stoppedAt, 4);

    // Still there: not over.
    r = run("1111111");
    EXPECT_TRUE(r.watch.seen);
    EXPECT_FALSE(r.watch.over);
    EXPECT_EQ(r.stoppedAt, 0);

    // Seen at the tick after it was found even when it went meanwhile; its
    // absence then ends the phase at once.
    r = run("10");
    EXPECT_TRUE(r.watch.seen);
    EXPECT_TRUE(r.watch.over);
}

TEST(StartPhaseWatch, GivesUpAfterTwoMinutes) {
    // 100 ms: 1200 ticks are watched, the 1201st stops it with the phase not over.
    Script r = run(std::string(1300, '0'));
    EXPECT_EQ(r.stoppedAt, 1201);
    EXPECT_FALSE(r.watch.over);
    EXPECT_FALSE(r.watch.seen);
    // Another interval gives another limit.
    EXPECT_EQ(run(std::string(100, '0'), 2000).stoppedAt, 61);
}
