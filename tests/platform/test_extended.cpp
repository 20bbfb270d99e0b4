#include "platform/extended.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace platform;

namespace {

using Bytes = std::array<uint8_t, 10>;

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

bool sameValue(Extended a, Extended b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

} // namespace

TEST(Extended, ValuesAndTheirImages) {
    const Extended inf = std::numeric_limits<Extended>::infinity();
    const struct {
        Extended value;
        Bytes image; // mantissa low byte first, then exponent and sign
    } cases[] = {
        {1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.5L, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}},
        {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {inf, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
        {-inf, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}},
        {std::numeric_limits<Extended>::quiet_NaN(), {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}},
        {10000.0L, {0, 0, 0, 0, 0, 0, 0x40, 0x9C, 0x0C, 0x40}},
        // A double's 0.1 widened: 53 significant bits, the rest zero.
        {static_cast<Extended>(0.1), {0, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}},
        // 2^64 - 1: every mantissa bit set.
        {18446744073709551615.0L, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3E, 0x40}},
        // The smallest normal and the smallest denormal number.
        {std::ldexp(1.0L, -16382), {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00}},
        {std::ldexp(1.0L, -16445), {1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}},
        {std::ldexp(3.0L, -16400), {0, 0, 0, 0, 0, 0x60, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(encodeExtended(c.value)), hex(c.image)) << static_cast<double>(c.value);
        EXPECT_TRUE(sameValue(decodeExtended(c.image.data()), c.value)) << hex(c.image);
    }
}

TEST(Extended, DecodesHandMadeImages) {
    const Extended inf = std::numeric_limits<Extended>::infinity();
    const struct {
        Bytes image;
        Extended value;
    } cases[] = {
        // 3.0 and -1.5
        {{0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}, 3.0L},
        {{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xBF}, -1.5L},
        // A signalling NaN and the x87 default NaN (negative, quiet).
        {{1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}, std::numeric_limits<Extended>::quiet_NaN()},
        {{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}, -std::numeric_limits<Extended>::quiet_NaN()},
        // A NaN with the integer bit clear is still a NaN.
        {{0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x7F}, std::numeric_limits<Extended>::quiet_NaN()},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}, -inf},
        // A zero mantissa under any exponent but the top one is zero.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x92}, -0.0L},
        // The mantissa counts as written, also without its integer bit.
        {{0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F}, 0.5L},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameValue(decodeExtended(c.image.data()), c.value))
            << hex(c.image) << " gave " << static_cast<double>(decodeExtended(c.image.data()));
}

TEST(Extended, RoundTripOfAccumulatorValues) {
    // Values like the statistics keep: large sums, fractions, negatives.
    const Extended values[] = {1.0L / 3,
                               1e300L * 1e300L,
                               123456789012345.678L,
                               -987654321.125L,
                               1e-300L / 1e300L,
                               0.1L,
                               std::numeric_limits<Extended>::max(),
                               std::numeric_limits<Extended>::min(),
                               std::numeric_limits<Extended>::lowest()};
    for (const Extended v : values) {
        const Bytes image = encodeExtended(v);
        EXPECT_TRUE(sameValue(decodeExtended(image.data()), v)) << hex(image);
        EXPECT_EQ(hex(encodeExtended(decodeExtended(image.data()))), hex(image));
    }
}
