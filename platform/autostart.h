#pragma once
// The Run keys as XDG autostart entries. The current user's Run key is
// $XDG_CONFIG_HOME/autostart/<name>.desktop; the machine-wide one is
// /etc/xdg/autostart/<name>.desktop, or the user's folder where that is not
// writable. A Run value names one program file; its Exec= line is quoted by
// the freedesktop.org Desktop Entry rules. Names or paths with control
// characters are refused, and so are empty names and names with "/".
// Entries are written atomically; in the user's folder (made 0700) they are
// 0600. Machine-wide entries are 0644 in a 0755 folder, since every user's
// session has to read them.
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
    // The program path of an entry (the first word of its Exec=); empty when
    // missing or when it names no program.
    std::optional<std::string> readRunValue(RunScope scope, std::string_view name) const;
    // True when the entry existed and is gone now.
    bool deleteRunValue(RunScope scope, std::string_view name);
    // Names (without ".desktop") of the entries of that scope.
    std::vector<std::string> listRunValues(RunScope scope) const;

    // The folder that a scope reads and writes right now: for Machine the
    // machine folder when it is writable or can be made, else the user's.
    std::string folderFor(RunScope scope) const;

private:
    std::string userDir_;
    std::string machineDir_;
};

// Quotes a program path for Exec= by the freedesktop.org Desktop Entry rules:
// the text as it stands in the file after "Exec=" (quoting, %%, then the
// escapes of a string value).
std::string desktopExecQuote(std::string_view path);
// Reverses desktopExecQuote for the first argument of an Exec= value; empty
// for an unterminated quote or a field code in that argument.
std::optional<std::string> desktopExecUnquote(std::string_view exec);

} // namespace platform
