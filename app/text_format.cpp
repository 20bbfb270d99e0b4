#include "app/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Inserts "," between groups of three characters, counted from the right.
std::string groupDigits(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

std::string intToGroupedStr(int64_t value) {
    // The magnitude as unsigned, so that the most negative value has one too.
    uint64_t magnitude =
        value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    std::string grouped = groupDigits(std::to_string(magnitude));
    return value < 0 ? "-" + grouped : grouped;
}

std::string floatToStr(long double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Lg", value);
    std::string text = buf;
    // %g writes an exponent from 10^15 on; the general format keeps its own
    // "E+nn" form for those, and never shows a locale's decimal comma.
    for (char& c : text) {
        if (c == ',')
            c = '.';
        if (c == 'e')
            c = 'E';
    }
    return text;
}

std::string floatToGroupedStr(long double value) {
    if (std::isnan(value) || std::isinf(value))
        return floatToStr(value);
    std::string text = floatToStr(std::fabs(value));
    // Only the whole-number digits are grouped; a fraction or exponent keeps its form.
    size_t end = text.find_first_not_of("0123456789");
    std::string head = text.substr(0, end);
    std::string tail = end == std::string::npos ? std::string() : text.substr(end);
    std::string grouped = groupDigits(head) + tail;
    return std::signbit(value) && value != 0 ? "-" + grouped : grouped;
}

std::string durationToStr(long double seconds) {
    // Negative, non-finite and out-of-range values cannot be shown as a duration.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 2147483648.0L)
        return "??:??:??";
    int32_t r = static_cast<int32_t>(seconds); // fractions dropped, never rounded
    std::string text;
    char buf[32];
    if (r >= 2592000) {
        int32_t n = r / 2592000;
        text += std::to_string(n) + " Months, ";
        r -= n * 2592000;
    }
    if (r >= 86400) {
        int32_t n = r / 86400;
        text += std::to_string(n) + " Days, ";
        r -= n * 86400;
    }
    const int32_t h = r / 3600;
    r -= h * 3600;
    const int32_t m = r / 60;
    r -= m * 60;
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, r);
    return text + buf;
}
