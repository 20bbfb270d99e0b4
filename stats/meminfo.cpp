/*
 * Turns the text of /proc/meminfo into a MemoryStatus in bytes. field scans the text line by line
 * for one key and converts its kB figure. parseMeminfo calls it for the physical and swap figures
 * and derives the load percentage from them. readMemoryStatus only supplies the file's text.
 */
#include "stats/meminfo.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The value of one "Key:   1234 kB" line, in bytes.
std::optional<uint64_t> field(std::string_view text, std::string_view key) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // A line matches only when the key is followed directly by a colon, so looking for
        // "MemFree" does not pick up a longer key that starts with it.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ':')
            continue;
        std::string_view rest = line.substr(key.size() + 1);
        // Skips the blanks after the colon: "MemTotal:   16384 kB" gives 16384 kB, returned as
        // 16777216 bytes.
        const size_t digits = rest.find_first_of("0123456789");
        if (digits == std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(digits);
        uint64_t kb = 0;
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kb);
        if (ec != std::errc())
            return std::nullopt;
        // A kB figure whose byte count would not fit in 64 bits is treated as unreadable.
        if (kb > UINT64_MAX / 1024)
            return std::nullopt;
        return kb * 1024;
    }
    // Reached when no line carries the key.
    return std::nullopt;
}

} // namespace

std::optional<MemoryStatus> parseMeminfo(std::string_view text) {
    const auto total = field(text, "MemTotal");
    if (!total || *total == 0)
        return std::nullopt;
    MemoryStatus status;
    status.totalPhys = *total;
    // Older kernels have no MemAvailable; free memory is the least we know.
    status.availPhys = field(text, "MemAvailable").value_or(field(text, "MemFree").value_or(0));
    // The clamp keeps the unsigned subtraction below from wrapping round.
    if (status.availPhys > status.totalPhys)
        status.availPhys = status.totalPhys;
    status.totalPageFile = field(text, "SwapTotal").value_or(0);
    status.availPageFile = field(text, "SwapFree").value_or(0);
    // MemTotal is non-zero here, so the division is defined: 8000 kB total with 2000 kB available
    // gives (8192000 - 2048000) * 100 / 8192000 = 75.
    status.memoryLoad =
        static_cast<int32_t>((status.totalPhys - status.availPhys) * 100 / status.totalPhys);
    return status;
}

std::optional<MemoryStatus> readMemoryStatus() {
    std::ifstream in("/proc/meminfo");
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parseMeminfo(text.str());
}
