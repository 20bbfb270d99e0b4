#pragma once
// Number and duration texts shared by every page: "," between groups of three
// digits whatever the locale, "." as the decimal separator.
#include <cstdint>
#include <string>

// Grouped decimal text of a whole number: 1234567 -> "1,234,567".
std::string intToGroupedStr(int64_t value);
// Grouped text of a byte count or other whole number kept as an extended
// value; up to 15 significant digits as the general float format gives them.
std::string floatToGroupedStr(long double value);
// Seconds as "[n Months, ][n Days, ]hh:mm:ss" (months of 30 days); fractions
// are dropped. "??:??:??" for values that cannot be rendered.
std::string durationToStr(long double seconds);
// The general float format: up to 15 significant digits, no exponent for
// whole numbers below 10^15, "." as the decimal separator.
std::string floatToStr(long double value);
