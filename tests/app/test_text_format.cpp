/*
 * Table tests for three text formatters. Each row pairs an input with its exact expected text, and
 * the value is added to any failure message.
 */
#include "app/text_format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// Digits are grouped in threes with commas, and a minus sign goes before the first group. Both
// int64 extremes are included, so the minimum, which has no positive counterpart, must format too.
TEST(TextFormat, IntToGroupedStr) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {2147483647, "2,147,483,647"},
        {-2147483648LL, "-2,147,483,648"},
        // Memory sizes are 64-bit.
        {17179869184LL, "17,179,869,184"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intToGroupedStr(c.value), c.text) << c.value;
}

// 123456789012345 is below 1e15 and is written in full and grouped, while 1e15 itself switches to
// exponent form. A fraction such as .5 is kept after the grouped integer part.
TEST(TextFormat, FloatToGroupedStr) {
    const struct {
        long double value;
        const char* text;
    } cases[] = {
        {0, "0"},          {1536, "1,536"}, {123456789012345.0L, "123,456,789,012,345"},
        {-1536, "-1,536"}, {999, "999"},    {1000.5L, "1,000.5"},
        {1e15L, "1E+15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatToGroupedStr(c.value), c.text) << static_cast<double>(c.value);
    // Whatever comes in, a text comes out.
    EXPECT_EQ(floatToGroupedStr(std::numeric_limits<long double>::quiet_NaN()), "NAN");
    EXPECT_EQ(floatToGroupedStr(-std::numeric_limits<long double>::infinity()), "-INF");
}

// Months count as 30 days (2592000 seconds), and a zero month or day part is left out. Fractions
// of a second are dropped, so 59.999 gives 59. For example, 2147483647 gives 828 months
// (2146176000), leaving 1307647. That gives 15 days (1296000), leaving 11647, which is 03:14:07.
// Negative values, anything from 2147483648 up, NaN and infinity all give question marks.
TEST(TextFormat, DurationToStr) {
    const struct {
        long double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {0.5L, "00:00:00"},
        {59.999L, "00:00:59"},
        {60, "00:01:00"},
        {3599, "00:59:59"},
        {3600, "01:00:00"},
        {86399, "23:59:59"},
        {86400, "1 Days, 00:00:00"},
        {172800, "2 Days, 00:00:00"},
        {2591999, "29 Days, 23:59:59"},
        {2592000, "1 Months, 00:00:00"},
        {2592000 + 86400 + 3661, "1 Months, 1 Days, 01:01:01"},
        {5184000 + 3600, "2 Months, 01:00:00"},
        {2147483647, "828 Months, 15 Days, 03:14:07"},
        // Values no run time can have.
        {-1, "??:??:??"},
        {2147483648.0L, "??:??:??"},
        {1e30L, "??:??:??"},
        {std::numeric_limits<long double>::quiet_NaN(), "??:??:??"},
        {std::numeric_limits<long double>::infinity(), "??:??:??"},
    };
    // Casting to double lets the long double value be printed in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(durationToStr(c.seconds), c.text) << static_cast<double>(c.seconds);
}
