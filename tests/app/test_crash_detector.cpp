/*
 * Tests the crash detector against a registry kept in a temporary folder. Each table case writes a
 * marker value, or leaves it out, then runs runCrashDetector with a fixed start time and a
 * last-tick time. It then checks the crashed and malformed flags, the reported last start and
 * crash time, and that the marker afterwards holds the new start. The helpers turn a double into
 * the 8 raw bytes the marker holds and read those bytes back, so cases can also store NaN and
 * infinity.
 */
#include "app/crash_detector.h"
#include "support/test_env.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

namespace {

// Builds the marker's expected binary form, which lets a case store finite, NaN or infinite times
// as well as valid ones.
std::string timeBytes(double value) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8); // the test machines are little-endian
    return bytes;
}

// Returns NaN when the marker is missing or is not exactly 8 bytes. NaN never equals a number, so
// a later EXPECT_DOUBLE_EQ against now also fails when the marker was not rewritten properly.
double storedTime(const platform::Registry& reg) {
    const auto value = reg.readBinary(RegRoot::CurrentUser, kLocalCfgKey, kCrashDetectorValue);
    if (!value || value->size() != 8)
        return std::nan("");
    double time = 0;
    std::memcpy(&time, value->data(), 8);
    return time;
}

} // namespace

// In the expected rows, the crash time is the later of the last tick and the last start. For
// example 44999.5 beats 44999.25, while a tick of 44990.0 or 0 yields 44999.25. A malformed marker
// gives a last start of 0, and the crash time falls back to now when both are zero.
TEST(CrashDetector, Table) {
    const double now = 45000.75;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::optional<RegValue> stored; // nullopt: no value
        double lastTick;
        bool crashed, malformed;
        double lastStart, crashTime;
    } cases[] = {
        {"absent", std::nullopt, 44999.5, false, false, 0, 0},
        {"present", RegValue{RegType::Binary, timeBytes(44999.25)}, 44999.5, true, false, 44999.25,
         44999.5},
        {"last tick older than the last start", RegValue{RegType::Binary, timeBytes(44999.25)},
         44990.0, true, false, 44999.25, 44999.25},
        {"no tick time on record", RegValue{RegType::Binary, timeBytes(44999.25)}, 0, true, false,
         44999.25, 44999.25},
        {"wrong size", RegValue{RegType::Binary, std::string("\x01\x02\x03\x04", 4)}, 44999.5, true,
         true, 0, 44999.5},
        {"wrong type", RegValue{RegType::String, timeBytes(44999.25)}, 44999.5, true, true, 0,
         44999.5},
        {"not a number", RegValue{RegType::Binary, timeBytes(nan)}, 44999.5, true, true, 0,
         44999.5},
        {"infinite", RegValue{RegType::Binary, timeBytes(inf)}, 44999.5, true, true, 0, 44999.5},
        // Nothing known at all: the crash is dated to its detection.
        {"malformed and no tick time", RegValue{RegType::Dword, std::string(4, '\0')}, 0, true,
         true, 0, now},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own registry folder, so no marker carries over from an earlier case.
        platform::Registry reg(vtest::makeTempDir("reg"));
        if (c.stored) {
            ASSERT_TRUE(
                reg.writeValue(RegRoot::CurrentUser, kLocalCfgKey, kCrashDetectorValue, *c.stored));
        }
        const CrashDetectorResult r = runCrashDetector(reg, now, c.lastTick);
        EXPECT_EQ(r.crashed, c.crashed);
        EXPECT_EQ(r.malformed, c.malformed);
        EXPECT_DOUBLE_EQ(r.lastStart, c.lastStart);
        EXPECT_DOUBLE_EQ(r.crashTime, c.crashTime);
        // Whatever was there, the marker now holds this start as 8 binary bytes.
        EXPECT_DOUBLE_EQ(storedTime(reg), now);
    }
}

// Times are formatted as year-month-day with a 24-hour clock, and a last start of 0 is shown as
// Unknown.
TEST(CrashDetector, LogLineAndTexts) {
    CrashDetectorResult r;
    r.crashed = true;
    r.crashTime = platform::dateTimeFromLocal(2024, 3, 5, 14, 7, 9);
    r.lastStart = platform::dateTimeFromLocal(2024, 3, 5, 9, 0, 0);
    EXPECT_EQ(crashLogLine(r).toStdString(),
              "! System Crash was detected at 2024-03-05 14:07:09. Last successful start: "
              "2024-03-05 09:00:00");
    // A malformed marker has no last start to show.
    r.lastStart = 0;
    EXPECT_TRUE(crashLogLine(r).endsWith(QStringLiteral("Last successful start: Unknown")));
}

// Writing and then removing the marker leaves nothing stored, so a later run with times 200.0 and
// 150.0 reports no crash.
TEST(CrashDetector, MarkerRemovedAndWrittenAgain) {
    platform::Registry reg(vtest::makeTempDir("reg"));
    writeCrashMarker(reg, 100.5);
    EXPECT_DOUBLE_EQ(storedTime(reg), 100.5);
    removeCrashMarker(reg);
    EXPECT_FALSE(reg.valueExists(RegRoot::CurrentUser, kLocalCfgKey, kCrashDetectorValue));
    // After a clean end the next start counts nothing.
    EXPECT_FALSE(runCrashDetector(reg, 200.0, 150.0).crashed);
}
