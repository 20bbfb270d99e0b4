#include "platform/named_mutex.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// A folder is fit for our lock files only when it is a real folder (not a
// link), ours, and closed to everyone else. With create it is made when
// missing; without, a missing folder is the right place too (a probe then
// finds no lock file in it), so that probes look where creators lock.
bool privateFolder(const std::string& path, bool create) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return !create && errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700;
}

std::string findLockFolder(bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat st {};
        const std::string dir = std::string(runtime) + "/velmaris";
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && access(runtime, W_OK | X_OK) == 0 &&
            privateFolder(dir, create))
            return dir;
    }
    const std::string fallback = "/tmp/velmaris-" + std::to_string(geteuid());
    if (privateFolder(fallback, create))
        return fallback;
    return {};
}

// Lock file names: letters, digits, "-", "_" and "." (not leading) stay, every
// other byte becomes %XX, so names with spaces or "/" stay one plain file.
std::string encodeLockName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || (c == '.' && i > 0);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out + ".lock";
}

std::string lockPathIn(const std::string& folder, std::string_view name) {
    if (folder.empty() || name.empty())
        return {};
    return folder + "/" + encodeLockName(name);
}

bool setLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

std::string NamedMutex::lockFolder() {
    return findLockFolder(true);
}

std::string NamedMutex::lockFilePath(std::string_view name) {
    return lockPathIn(findLockFolder(true), name);
}

NamedMutex::~NamedMutex() {
    if (fd_ >= 0)
        close(fd_); // releases the lock of this open file description
}

// Every handle holds a shared (read) lock for as long as it lives, so the
// mutex exists while any handle does. The one who creates it is the one who
// wins the exclusive lock on a file nobody else holds; it then shares it.
std::unique_ptr<NamedMutex> NamedMutex::create(std::string_view name, CreateResult* result) {
    CreateResult dummy;
    CreateResult& res = result ? *result : dummy;
    res = CreateResult::Failed;
    const std::string path = lockPathIn(findLockFolder(true), name);
    if (path.empty())
        return nullptr;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<NamedMutex> handle(new NamedMutex(fd));
    // Another creator holds the exclusive lock only for a moment; a bounded
    // number of tries covers that.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (setLock(fd, F_WRLCK)) {
            setLock(fd, F_RDLCK); // converting our own lock cannot fail
            res = CreateResult::Created;
            return handle;
        }
        if (errno != EAGAIN && errno != EACCES)
            return nullptr;
        if (setLock(fd, F_RDLCK)) {
            res = CreateResult::AlreadyExists;
            return handle;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    res = CreateResult::AlreadyExists;
    return nullptr;
}

bool NamedMutex::exists(std::string_view name) {
    const std::string path = lockPathIn(findLockFolder(false), name);
    if (path.empty())
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT; // there but not for us to open: count it as held
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return true;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    close(fd);
    return held;
}

} // namespace platform
