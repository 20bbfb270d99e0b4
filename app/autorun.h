#pragma once
// "Autorun Velmaris": the program's entry among the current user's autostart
// programs.
#include "platform/autostart.h"

#include <string>

// The name of the entry, in the user's and the machine-wide list.
inline constexpr char kAutorunName[] = "Velmaris";

// Deletes the machine-wide entry, then writes the user's entry for
// `programPath` (on) or deletes it (off). False when the user's entry could
// not be written.
bool ApplyAutorun(platform::Autostart& runKeys, bool on, const std::string& programPath);
