/*
 * Finds the program's own file and folder through /proc/self/exe and the per-user config and data
 * folders through the XDG variables, falling back to folders under the home folder.
 * writableProgramDir picks the program folder when this process may write there, and otherwise a
 * private folder below the data home.
 */
#include "platform/paths.h"

#include "platform/atomic_file.h"

#include <cstdlib>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// HOME counts only when it is absolute; otherwise the password entry of the real user is used, and
// "/" when that too is missing, so callers always get a non-empty base.
std::string homeDir() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::string xdgDir(const char* var, const char* fallbackBelowHome) {
    const char* value = std::getenv(var);
    std::string dir =
        value && value[0] == '/' ? std::string(value) : homeDir() + "/" + fallbackBelowHome;
    // Trailing slashes are trimmed so that callers can append "/name"; the size check keeps a bare
    // "/" intact, e.g. "/home/a/.config//" becomes "/home/a/.config".
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

} // namespace

std::string programPath() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<size_t>(n));
    // A program file replaced while it runs is shown with this suffix.
    static constexpr std::string_view kDeleted = " (deleted)";
    // The size check keeps a path that is nothing but the suffix.
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
        path.resize(path.size() - kDeleted.size());
    return path;
}

std::string programDir() {
    const std::string path = programPath();
    const auto slash = path.find_last_of('/');
    // For "/usr/bin/tool" this yields "/usr/bin/"; with no slash at all, "./" stands for the
    // current folder.
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string configHome() {
    return xdgDir("XDG_CONFIG_HOME", ".config");
}

std::string dataHome() {
    return xdgDir("XDG_DATA_HOME", ".local/share");
}

std::string writableProgramDir() {
    const std::string dir = programDir();
    if (access(dir.c_str(), W_OK | X_OK) == 0)
        return dir;
    const std::string own = dataHome() + "/velmaris";
    makePrivateDirs(own);
    return own + "/";
}

bool makePrivateDirs(const std::string& path) {
    return makeDirs(path, 0700);
}

} // namespace platform
