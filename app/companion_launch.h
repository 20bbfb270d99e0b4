#pragma once
#include <string>

// Starts a companion program by its absolute path, without arguments, a
// shell or PATH, with default signal handling and an empty signal mask, and
// without waiting for it. False when it could not be started.
bool launchCompanion(const std::string& path);
