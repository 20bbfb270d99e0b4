#include "platform/extended.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {
constexpr int kBias = 16383;
} // namespace

std::array<uint8_t, 10> encodeExtended(Extended value) {
    std::array<uint8_t, 10> out{};
    uint64_t mantissa = 0;
    uint16_t exponent = 0;
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull; // quiet NaN
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        Extended a = std::fabs(value);
        int e = 0;
        Extended frac = std::frexp(a, &e); // a = frac * 2^e, frac in [0.5, 1)
        int biased = e - 1 + kBias;
        if (biased <= 0) {
            // Denormal: the mantissa keeps the value scaled to 2^(1 - bias - 63).
            frac = std::ldexp(frac, biased - 1);
            biased = 0;
        }
        // Exact where long double is the x87 format; where it is wider, round
        // to nearest and carry into the exponent.
        Extended scaled = std::nearbyint(std::ldexp(frac, 64));
        if (scaled >= std::ldexp(Extended(1), 64)) {
            scaled = std::ldexp(Extended(1), 63);
            ++biased;
        } else if (biased == 0 && scaled >= std::ldexp(Extended(1), 63)) {
            biased = 1; // a denormal rounded up to the smallest normal
        }
        if (biased >= 0x7FFF) {
            exponent = 0x7FFF;
            mantissa = 0x8000000000000000ull;
        } else {
            exponent = static_cast<uint16_t>(biased);
            mantissa = static_cast<uint64_t>(scaled);
        }
    }
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    const uint16_t se = static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0));
    out[8] = static_cast<uint8_t>(se);
    out[9] = static_cast<uint8_t>(se >> 8);
    return out;
}

Extended decodeExtended(const uint8_t* bytes) {
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    const uint16_t se = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
    const bool negative = (se & 0x8000) != 0;
    const int exponent = se & 0x7FFF;
    Extended value;
    if (exponent == 0x7FFF) {
        // Only a bare integer bit is infinity; any fraction bit is a NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<Extended>::infinity()
                                     : std::numeric_limits<Extended>::quiet_NaN();
    } else if (exponent == 0) {
        value = std::ldexp(static_cast<Extended>(mantissa), 1 - kBias - 63);
    } else {
        value = std::ldexp(static_cast<Extended>(mantissa), exponent - kBias - 63);
    }
    return negative ? -value : value;
}

} // namespace platform
