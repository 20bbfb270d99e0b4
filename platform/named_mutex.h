#pragma once
// Named mutexes as open-file-description locks on files in
// $XDG_RUNTIME_DIR/velmaris/ (0700; fallback /tmp/velmaris-<uid>, checked to
// be ours). Every handle holds a shared lock on the mutex's file, and the one
// who creates it first wins the exclusive lock; so the mutex exists while any
// handle lives. The kernel releases a lock when its holder ends, however it
// ends, and no child process inherits one (the files are opened O_CLOEXEC).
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

    // Creates the mutex and takes it: Created. When another open file
    // description already holds it, also one in this process: AlreadyExists,
    // and the handle returned shares the existing mutex, which then lives on
    // until every handle is gone (callers that only test for a running
    // instance drop it at once). Failed, with no handle, when the lock file
    // cannot be made at all (empty name, no private lock folder).
    static std::unique_ptr<NamedMutex> create(std::string_view name, CreateResult* result);

    // Whether someone holds the mutex; takes nothing. A lock file that exists
    // but cannot be opened counts as held.
    static bool exists(std::string_view name);

    // The folder that holds the lock files, created 0700 when missing; empty
    // when neither place is a real folder of ours with mode 0700.
    static std::string lockFolder();
    static std::string lockFilePath(std::string_view name);

private:
    explicit NamedMutex(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace platform
