/*
 * Keeps the Run values as .desktop files in a user folder and a machine folder, chosen on each
 * call by folderFor. Writing checks the name and path, builds a minimal [Desktop Entry] whose
 * Exec= line comes from desktopExecQuote, and stores it with writeFileAtomically. Reading goes
 * through readRegularFile, entryValue and desktopExecUnquote, which undoes both layers that
 * desktopExecQuote adds. Apart from the two folder paths fixed at construction, the class keeps no
 * state.
 */
#include "platform/autostart.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kSuffix = ".desktop";

// Bytes from 0x80 up are not control characters here, so UTF-8 names and paths pass.
bool hasControlChar(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Without "/" the name cannot reach outside the folder when it is used as a file name.
bool validName(std::string_view name) {
    return !name.empty() && !hasControlChar(name) && name.find('/') == std::string_view::npos;
}

// The escapes of a string value of a desktop entry. A leading blank would be
// dropped by readers, so it is written as \s.
std::string escapeValue(std::string_view text) {
    // Only the backslash and a leading blank are escaped; writeRunValue has already refused
    // control characters. Example: " a\b" becomes "\sa\\b".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\')
            out += "\\\\";
        else if (text[i] == ' ' && i == 0)
            out += "\\s";
        else
            out += text[i];
    }
    return out;
}

std::string unescapeValue(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A single backslash at the very end is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default: // not an escape of this level; the Exec quoting may use it
            out += text[i];
            out += text[i + 1];
            break;
        }
        // Skips the character that was consumed as part of the escape.
        ++i;
    }
    return out;
}

// The raw value of a key in the [Desktop Entry] group; empty when missing.
std::optional<std::string> entryValue(const std::string& content, std::string_view key) {
    bool inGroup = false;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string_view line(content.data() + pos, end - pos);
        pos = end + 1;
        // Accepts files with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with('[')) {
            // Only keys inside [Desktop Entry] count; any later group header ends the search
            // there.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup || line.starts_with('#'))
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view k = line.substr(0, eq);
        // Blanks around "=" are ignored, but a key with a locale suffix such as "Exec[de]" does
        // not match.
        while (!k.empty() && k.back() == ' ')
            k.remove_suffix(1);
        if (k != key)
            continue;
        std::string_view v = line.substr(eq + 1);
        while (!v.empty() && v.front() == ' ')
            v.remove_prefix(1);
        // The first matching line wins.
        return std::string(v);
    }
    return std::nullopt;
}

bool isWritableDir(const std::string& dir) {
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(dir.c_str(), W_OK | X_OK) == 0;
}

// Whether the folder is writable, or missing and creatable: its nearest
// existing ancestor is a writable folder.
bool canMakeFolder(std::string dir) {
    for (;;) {
        struct stat st {};
        if (stat(dir.c_str(), &st) == 0)
            return isWritableDir(dir);
        const auto slash = dir.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        dir.resize(slash);
    }
}

} // namespace

// Example: "/opt/a b$" becomes "/opt/a b\$" inside quotes, and then "/opt/a b\\$" after
// escapeValue.
std::string desktopExecQuote(std::string_view path) {
    // The argument is always quoted; inside the quotes ", `, $ and \ take a
    // backslash, a literal % is %%; then the string escapes double every
    // backslash (so a literal backslash is four of them).
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escapeValue(quoted);
}

std::optional<std::string> desktopExecUnquote(std::string_view exec) {
    // The string escapes are undone first, the reverse of the order in which desktopExecQuote
    // applies them.
    const std::string text = unescapeValue(exec);
    // An Exec= value that is empty or only blanks names no program.
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return std::nullopt;
    std::string arg;
    if (text[i] == '"') {
        bool closed = false;
        for (++i; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                closed = true;
                break;
            }
            // A backslash before any other character is kept literally along with that character.
            if (c == '\\' && i + 1 < text.size() &&
                (text[i + 1] == '"' || text[i + 1] == '`' || text[i + 1] == '$' ||
                 text[i + 1] == '\\')) {
                arg += text[++i];
                continue;
            }
            arg += c;
        }
        if (!closed)
            return std::nullopt;
    } else {
        // An unquoted argument runs up to the first blank or tab.
        const size_t end = text.find_first_of(" \t", i);
        arg = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    // Field codes: %% is a literal %; any other code cannot be a program path.
    std::string out;
    for (size_t k = 0; k < arg.size(); ++k) {
        if (arg[k] != '%') {
            out += arg[k];
            continue;
        }
        if (k + 1 < arg.size() && arg[k + 1] == '%') {
            out += '%';
            ++k;
            continue;
        }
        // A field code such as %f means the argument is filled in at launch, so no path can be
        // returned.
        return std::nullopt;
    }
    // Example: Exec="" gives none.
    if (out.empty())
        return std::nullopt;
    return out;
}

Autostart::Autostart() : Autostart(configHome() + "/autostart", "/etc/xdg/autostart") {}

Autostart::Autostart(std::string userDir, std::string machineDir)
    : userDir_(std::move(userDir)), machineDir_(std::move(machineDir)) {}

// Evaluated on every call, so the machine scope can move between folders when permissions change.
std::string Autostart::folderFor(RunScope scope) const {
    if (scope == RunScope::User)
        return userDir_;
    // Only a privileged user may write the machine-wide folder; everyone else
    // gets the same entry in their own folder.
    return canMakeFolder(machineDir_) ? machineDir_ : userDir_;
}

bool Autostart::writeRunValue(RunScope scope, std::string_view name, std::string_view programPath) {
    if (!validName(name) || programPath.empty() || hasControlChar(programPath))
        return false;
    std::string dir = folderFor(scope);
    // Machine-wide entries are read by every user's session.
    bool shared = scope == RunScope::Machine && dir == machineDir_;
    // canMakeFolder can promise a folder that mkdir still fails to make; the entry then goes to
    // the user's folder with the private modes.
    if (!makeDirs(dir, shared ? 0755 : 0700)) {
        if (!shared)
            return false;
        dir = userDir_;
        shared = false;
        if (!makeDirs(dir, 0700))
            return false;
    }
    std::string content = "[Desktop Entry]\nType=Application\nName=";
    content += escapeValue(name);
    content += "\nExec=";
    content += desktopExecQuote(programPath);
    content += "\n";
    // The file name is the raw name plus ".desktop"; only the Name= value is escaped.
    return writeFileAtomically(dir + "/" + std::string(name) + std::string(kSuffix), content,
                               shared ? 0644 : 0600);
}

std::optional<std::string> Autostart::readRunValue(RunScope scope, std::string_view name) const {
    if (!validName(name))
        return std::nullopt;
    std::string content;
    // A symbolic link at the entry's name is not followed, so such an entry reads as missing.
    if (!readRegularFile(folderFor(scope) + "/" + std::string(name) + std::string(kSuffix),
                         &content))
        return std::nullopt;
    const auto exec = entryValue(content, "Exec");
    if (!exec)
        return std::nullopt;
    return desktopExecUnquote(*exec);
}

bool Autostart::deleteRunValue(RunScope scope, std::string_view name) {
    if (!validName(name))
        return false;
    const std::string dir = folderFor(scope);
    const std::string path = dir + "/" + std::string(name) + std::string(kSuffix);
    struct stat st {};
    // lstat examines the name itself, so a symbolic link entry is removed rather than its target,
    // and a folder is refused.
    if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || unlink(path.c_str()) != 0)
        return false;
    // Makes the removal itself durable, not just the directory entry change in memory.
    syncDir(dir);
    return true;
}

std::vector<std::string> Autostart::listRunValues(RunScope scope) const {
    std::vector<std::string> names;
    DIR* dir = opendir(folderFor(scope).c_str());
    if (!dir)
        return names;
    const int dfd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view file = entry->d_name;
        // A file called just ".desktop" is skipped, since it would give an empty name.
        if (file.size() <= kSuffix.size() || !file.ends_with(kSuffix))
            continue;
        struct stat st {};
        // Symbolic links are left out, matching readRunValue, which would not open them.
        if (fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.emplace_back(file.substr(0, file.size() - kSuffix.size()));
    }
    closedir(dir);
    // readdir returns names in no fixed order; sorting makes the list stable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform
