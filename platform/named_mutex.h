#pragma once
// Named mutexes as open-file-description write locks on files in
// $XDG_RUNTIME_DIR/velmaris/ (0700; fallback /tmp/velmaris-<uid>, checked to
// be ours). The kernel releases the lock when its holder ends, however it ends.
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class NamedMutex {
public:
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    enum class CreateResult { Created, AlreadyExists, Failed };

    // Creates the mutex and takes it. AlreadyExists when another open file
    // description holds it, also in this process; Failed when the lock file
    // cannot be made at all.
    static std::unique_ptr<NamedMutex> create(std::string_view name, CreateResult* result);

    // Whether someone holds the mutex; takes nothing. A lock file that exists
    // but cannot be opened counts as held.
    static bool exists(std::string_view name);

    // The folder that holds the lock files.
    static std::string lockFolder();
    static std::string lockFilePath(std::string_view name);

private:
    explicit NamedMutex(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace platform
