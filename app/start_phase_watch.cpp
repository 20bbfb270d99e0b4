/*
 * Steps the watch once per timer tick, using the caller's check for the mutex.
 */
#include "app/start_phase_watch.h"

bool startPhaseTick(StartPhaseWatch& watch, int intervalMs, bool mutexExists) {
    // At 500 ms per tick the limit is 240 ticks; a non-positive interval counts as 1 ms.
    const int limit = 120000 / (intervalMs > 0 ? intervalMs : 1);
    ++watch.ticks;
    if (watch.ticks > limit || watch.over)
        return false;
    if (!watch.seen) {
        if (!watch.opened) {
            watch.opened = mutexExists;
        } else {
            watch.opened = false;
            watch.seen = true;
        }
    }
    if (watch.seen && !mutexExists)
        watch.over = true;
    return true;
}
