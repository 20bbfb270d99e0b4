#pragma once
// The image path of a process as the monitoring tick names it: the program's
// folder (with its trailing "/") followed by its file name.
#include "platform/process_api.h"

#include <string>

inline constexpr char kSystemIdleName[] = "[System Idle]";
inline constexpr char kSystemName[] = "[System]";
inline constexpr char kUnknownName[] = "Unknown";

// "[System Idle]" for PID 0; "[System]" for PIDs 1 to 9 and kernel threads;
// "Unknown" when the program file cannot be read (another user's process, one
// that has gone); "Unknown" in place of a folder or name that is empty after
// trimming blanks and control characters; the empty text when the system
// offers no process information (/proc missing).
std::string ResolveImagePath(platform::ProcessApi& api, const platform::ProcessInfo& p);
