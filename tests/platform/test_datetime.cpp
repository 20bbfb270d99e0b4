/*
 * Tests the day-count date value: the whole part counts days from 1899-12-30 (value 0), and the
 * fraction is the time of day. The tests cover building it from local calendar fields, formatting
 * it as text, and converting to and from unix time in a local zone chosen through TZ.
 */
#include "platform/datetime.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Zone rules written out, so that no time zone database is needed.
void useZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

// A POSIX TZ rule: one hour east of UTC, with summer time from the last Sunday of March until
// 03:00 on the last Sunday of October.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// One millisecond as a fraction of a day.
constexpr double kMs = 1.0 / 86400000.0;

} // namespace

// Worked values: 1900-01-01 is 2 and 1970-01-01 is 25569. For -1.25 the whole part steps back to
// 1899-12-29, and the 0.25 then adds 06:00 forward. Month 14 of 2023 carries into February 2024.
TEST(DateTime, CalendarValues) {
    const struct {
        int y, mo, d, h, mi, s, ms;
        double value;
        const char* text;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0, "1899-12-30 00:00:00"},
        {1899, 12, 31, 0, 0, 0, 0, 1.0, "1899-12-31 00:00:00"},
        {1900, 1, 1, 0, 0, 0, 0, 2.0, "1900-01-01 00:00:00"},
        {1970, 1, 1, 0, 0, 0, 0, 25569.0, "1970-01-01 00:00:00"},
        {2000, 1, 1, 0, 0, 0, 0, 36526.0, "2000-01-01 00:00:00"},
        {2024, 2, 29, 18, 0, 0, 0, 45351.75, "2024-02-29 18:00:00"},
        {2024, 2, 29, 6, 30, 15, 500, 45351 + (6 * 3600 + 30 * 60 + 15.5) / 86400,
         "2024-02-29 06:30:15"},
        // Before the epoch the fraction still counts forward from midnight.
        {1899, 12, 29, 6, 0, 0, 0, -1.25, "1899-12-29 06:00:00"},
        // Fields beyond their range carry over.
        {2023, 14, 29, 0, 0, 0, 0, 45351.0, "2024-02-29 00:00:00"},
        {2024, 2, 28, 24, 0, 0, 0, 45351.0, "2024-02-29 00:00:00"},
        {2024, 3, 0, 0, 0, 0, 0, 45351.0, "2024-02-29 00:00:00"},
    };
    for (const auto& c : cases) {
        const DateTime v = dateTimeFromLocal(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        EXPECT_EQ(dateTimeToStr(c.value), c.text) << c.value;
    }
}

// Text rounds to the nearest millisecond before splitting the day: 0.4 ms before midnight becomes
// midnight, 0.6 ms before stays 23:59:59. Values outside 0001-01-01 to 9999-12-31, NaN and
// infinity give an empty string.
TEST(DateTime, TextRoundsToTheMillisecondAndRefusesNonsense) {
    EXPECT_EQ(dateTimeToStr(1.0 - 0.4 * kMs), "1899-12-31 00:00:00");
    EXPECT_EQ(dateTimeToStr(1.0 - 0.6 * kMs), "1899-12-30 23:59:59");
    EXPECT_EQ(dateTimeToStr(-693593.0), "0001-01-01 00:00:00");
    EXPECT_EQ(dateTimeToStr(2958465.5), "9999-12-31 12:00:00");
    EXPECT_EQ(dateTimeToStr(2958466.0), "");
    EXPECT_EQ(dateTimeToStr(-693594.0), "");
    EXPECT_EQ(dateTimeToStr(NAN), "");
    EXPECT_EQ(dateTimeToStr(INFINITY), "");
    EXPECT_TRUE(std::isnan(dateTimeToUnix(NAN)));
}

// The value is local wall-clock time. Unix 0 in the Berlin rule is 01:00, hence the extra 1/24,
// and 10:00 UTC in summer is 12:00 local, or 45474.5. The reverse direction must land within a
// millisecond.
TEST(DateTime, UnixTimeInLocalZones) {
    const struct {
        const char* tz;
        double unix;
        double value;
    } cases[] = {
        {"UTC0", 0, 25569.0},
        {kBerlin, 0, 25569.0 + 1.0 / 24},
        {"UTC0", 1709229600, 45351.75}, // 2024-02-29 18:00 UTC
        {kBerlin, 1719828000, 45474.5}, // 2024-07-01 10:00 UTC, summer time
        {kBerlin, 1704067200.25, 45292 + 1.0 / 24 + 0.25 / 86400},
        {"UTC0", -2209161600, 0.0},                   // 1899-12-30
        {"UTC0", -2209161600 - 86400 + 21600, -1.25}, // 1899-12-29 06:00
    };
    for (const auto& c : cases) {
        useZone(c.tz);
        EXPECT_NEAR(dateTimeFromUnix(c.unix), c.value, 1e-9) << c.tz << " " << c.unix;
        EXPECT_NEAR(dateTimeToUnix(c.value), c.unix, 1e-3) << c.tz << " " << c.value;
    }
}

TEST(DateTime, NowIsTheLocalWallClock) {
    useZone(kBerlin);
    const double before = static_cast<double>(time(nullptr));
    const DateTime now = nowDateTime();
    // time() truncates to whole seconds, so the upper bound adds one.
    const double after = static_cast<double>(time(nullptr)) + 1;
    const double unixNow = dateTimeToUnix(now);
    EXPECT_GE(unixNow, before - 0.001);
    EXPECT_LE(unixNow, after);
    // Through a year of unix times the round trip keeps the millisecond (the
    // start is fixed: the hour repeated at the end of summer time has no
    // value of its own).
    for (double t = 1704067200.5; t < 1704067200 + 366 * 86400.0; t += 86400 * 7 + 3600.123)
        EXPECT_NEAR(dateTimeToUnix(dateTimeFromUnix(t)), t, 1e-3) << t;
}
