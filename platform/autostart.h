#pragma once
// The Run keys as XDG autostart entries. The current user's Run key is
// $XDG_CONFIG_HOME/autostart/<name>.desktop; the machine-wide one is
// /etc/xdg/autostart/<name>.desktop, or the user's folder where that is not
// writable. A Run value names one program file; its Exec= line is quoted as
// the Desktop Entry specification says. Names or paths with control
// characters are refused.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RunScope { User, Machine };

class Autostart {
public:
    // The default folders.
    Autostart();
    // Other folders (tests); machineDir may be unwritable to test the fallback.
    Autostart(std::string userDir, std::string machineDir);

    bool writeRunValue(RunScope scope, std::string_view name, std::string_view programPath);
    // The program path of an entry written by writeRunValue; empty when missing.
    std::optional<std::string> readRunValue(RunScope scope, std::string_view name) const;
    bool deleteRunValue(RunScope scope, std::string_view name);
    // Names (without ".desktop") of the entries of that scope.
    std::vector<std::string> listRunValues(RunScope scope) const;

    // The folder that a scope writes to right now (after the fallback).
    std::string folderFor(RunScope scope) const;

private:
    std::string userDir_;
    std::string machineDir_;
};

// Quotes a program path for Exec= as the Desktop Entry specification says.
std::string desktopExecQuote(std::string_view path);
// Reverses desktopExecQuote for the first argument of an Exec= value.
std::optional<std::string> desktopExecUnquote(std::string_view exec);

} // namespace platform
