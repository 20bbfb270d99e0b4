/*
 * Wraps POSIX calls into the layer's file helpers: folder creation, atomic replacement of a file,
 * and whole-file reads that refuse anything but a regular file. writeFileAtomically builds on the
 * private writeAll and on syncDir, and readRegularFile builds on readAll. Each reports failure as
 * false, and every descriptor a helper opens is closed before it returns.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

bool isDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Examples: "a/b" gives "a", "name" gives "." and "/name" gives "/".
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may take only part of the data, so the loop goes on with the rest until nothing is
        // left.
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

bool makeDirs(const std::string& path, mode_t mode) {
    if (path.empty())
        return false;
    if (isDir(path))
        return true;
    // Walk down from the root, creating what is missing. Existing components
    // may be symbolic links to folders (a linked ~/.config is common).
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Starting at pos + 1 skips a leading slash: "/a/b" yields "/a", then "/a/b" once find
        // returns npos.
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty() || isDir(part))
            continue;
        // EEXIST is tolerated because the folder may appear between the check and mkdir; the final
        // isDir decides whether the result is usable.
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    return isDir(path);
}

void syncDir(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode) {
    const std::string dir = parentOf(path);
    std::string tmp = dir + "/.tmp-XXXXXX";
    // The temporary file sits in the target's folder, so the rename stays within one file system
    // and is atomic; mkostemp writes the generated name into tmp.
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // fchmod sets the mode exactly, without the umask that a create mode would pass through.
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, data) && fsync(fd) == 0;
    // close is evaluated first so the descriptor is closed even after an earlier failure.
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) {
        syncDir(dir);
        return true;
    }
    // Any failure, including a failed rename, removes the temporary file.
    unlink(tmp.c_str());
    return false;
}

bool readAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

bool readRegularFile(const std::string& path, std::string* out) {
    // O_NONBLOCK: a FIFO planted under the name must not block the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // fstat checks the file that was actually opened, not the name, which could point elsewhere by
    // now.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string data;
    // The size only reserves memory; reading goes on to end of file, so a file that grows
    // meanwhile is still read whole.
    data.reserve(static_cast<size_t>(st.st_size));
    const bool ok = readAll(fd, data);
    close(fd);
    // On failure out keeps its previous content.
    if (ok)
        *out = std::move(data);
    return ok;
}

} // namespace platform
