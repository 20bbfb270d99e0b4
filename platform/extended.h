#pragma once
// The 10-byte x87 extended floating-point format as it lies in memory: a
// 64-bit mantissa with its explicit integer bit, then 15 bits of exponent and
// the sign, little-endian. Written by hand so that it is the same on every
// machine, whatever long double is.
#include <array>
#include <cstdint>

namespace platform {

using Extended = long double;

std::array<uint8_t, 10> encodeExtended(Extended value);
Extended decodeExtended(const uint8_t* bytes);

} // namespace platform
