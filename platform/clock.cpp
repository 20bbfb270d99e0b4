/*
 * Reads CLOCK_MONOTONIC as one nanosecond count.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

int64_t perfCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kPerfFreq + ts.tv_nsec;
}

} // namespace platform
