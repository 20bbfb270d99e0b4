/*
 * Keeps a start-time marker in the registry to tell whether the previous session ended without a
 * clean shut-down. runCrashDetector reads the marker, derives the crash time and last start,
 * removes the marker and writes the current time, so it belongs once at start. removeCrashMarker
 * at a clean end, and writeCrashMarker when that end is called off, keep the marker in step with
 * the session. A time is stored as the 8 raw bytes of its double, low byte first.
 */
#include "app/crash_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

std::string encodeTime(platform::DateTime value) {
    // A little-endian IEEE double, as the value has always been stored.
    uint64_t bits = 0;
    // memcpy takes the double's bits as they are, and the shifts then lay the bytes out
    // little-endian whatever the host's byte order.
    std::memcpy(&bits, &value, sizeof bits);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

std::optional<platform::DateTime> decodeTime(const platform::RegValue& value) {
    if (value.type != platform::RegType::Binary || value.data.size() != 8)
        return std::nullopt;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(static_cast<unsigned char>(value.data[i])) << (8 * i);
    platform::DateTime time = 0;
    std::memcpy(&time, &bits, sizeof time);
    // A NaN or infinite value is refused, so garbled bytes count as malformed.
    if (!std::isfinite(time))
        return std::nullopt;
    return time;
}

} // namespace

void writeCrashMarker(platform::Registry& registry, platform::DateTime now) {
    registry.writeBinary(platform::RegRoot::CurrentUser, kLocalCfgKey, kCrashDetectorValue,
                         encodeTime(now));
}

void removeCrashMarker(platform::Registry& registry) {
    registry.deleteValue(platform::RegRoot::CurrentUser, kLocalCfgKey, kCrashDetectorValue);
}

CrashDetectorResult runCrashDetector(platform::Registry& registry, platform::DateTime now,
                                     platform::DateTime lastTickTime) {
    CrashDetectorResult result;
    const auto stored =
        registry.readValue(platform::RegRoot::CurrentUser, kLocalCfgKey, kCrashDetectorValue);
    if (stored) {
        result.crashed = true;
        if (const auto start = decodeTime(*stored))
            result.lastStart = *start;
        else
            result.malformed = true;
        removeCrashMarker(registry);
        // Example: a malformed marker with tick 0 gives crash time 0, which falls back to now. A
        // tick of 45000.5 with a start of 45000.2 gives 45000.5.
        const platform::DateTime tick = std::isfinite(lastTickTime) ? lastTickTime : 0;
        result.crashTime = std::max(tick, result.lastStart);
        if (result.crashTime <= 0)
            result.crashTime = now;
    }
    writeCrashMarker(registry, now);
    return result;
}

QString crashTimeText(platform::DateTime value) {
    // 0 stands for an unknown time, such as the last start of a malformed marker.
    if (value == 0)
        return QStringLiteral("Unknown");
    return QString::fromStdString(platform::dateTimeToStr(value));
}

QString crashLogLine(const CrashDetectorResult& result) {
    return QStringLiteral("! System Crash was detected at ") + crashTimeText(result.crashTime) +
           QStringLiteral(". Last successful start: ") + crashTimeText(result.lastStart);
}
