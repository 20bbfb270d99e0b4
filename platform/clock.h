#pragma once
#include <cstdint>

namespace platform {

// The performance counter: CLOCK_MONOTONIC in nanoseconds.
constexpr int64_t kPerfFreq = 1000000000;
int64_t perfCounter();

} // namespace platform
