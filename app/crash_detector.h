#pragma once
// The crash detector: a value that holds the start time of the running
// session. It is written at every start and removed by a clean shut-down, so a
// value found at start means the previous session ended without one.
#include "platform/datetime.h"
#include "platform/registry.h"

#include <QString>
#include <string_view>

inline constexpr std::string_view kLocalCfgKey = "Software\\Velmaris\\LocalCfg";
inline constexpr std::string_view kCrashDetectorValue = "CrashDetector";
inline constexpr std::string_view kConfigValue = "Velmaris";

struct CrashDetectorResult {
    bool crashed = false;             // the previous session did not end cleanly
    bool malformed = false;           // the stored value could not be read as a time
    platform::DateTime lastStart = 0; // start of the crashed session; 0 when unknown
    platform::DateTime crashTime = 0; // when the crash happened, as far as is known
};

// Evaluates and re-arms the detector: reads the stored value, then stores
// `now` in its place. A value that is not an 8-byte finite time still counts
// as a crash, with no known last start. The crash time is the later of the
// last tick time and the last start (either may be 0 or older than the
// crashed run); when neither is known it is `now`.
CrashDetectorResult runCrashDetector(platform::Registry& registry, platform::DateTime now,
                                     platform::DateTime lastTickTime);

// Removes the marker (a clean shut-down).
void removeCrashMarker(platform::Registry& registry);
// Writes the marker anew (a session end that was called off).
void writeCrashMarker(platform::Registry& registry, platform::DateTime now);

// A time as the statistics page and the log show it; "Unknown" for 0.
QString crashTimeText(platform::DateTime value);
// "! System Crash was detected at <crash>. Last successful start: <start>"
QString crashLogLine(const CrashDetectorResult& result);
