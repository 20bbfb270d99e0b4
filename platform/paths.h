#pragma once
#include <string>

namespace platform {

// Full path of our own program file (/proc/self/exe).
std::string programPath();
// Its folder, with a trailing "/".
std::string programDir();
// $XDG_CONFIG_HOME, default ~/.config (no trailing "/").
std::string configHome();
// $XDG_DATA_HOME, default ~/.local/share (no trailing "/").
std::string dataHome();
// The folder for files the program writes beside itself: the program folder
// when it is writable, else $XDG_DATA_HOME/velmaris/ (created 0700). Trailing "/".
std::string writableProgramDir();
// Creates a folder and its parents with mode 0700; true when it exists afterwards.
bool makePrivateDirs(const std::string& path);

} // namespace platform
