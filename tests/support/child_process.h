#pragma once
// A child process for tests of real process actions: starts vtest_child (or
// another program) with pipes on stdin and stdout, waits for its "ready" line,
// and on destruction closes its stdin, kills it and reaps it, so no child
// outlives its test.
#include "platform/process_types.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vtest {

class ChildProcess {
public:
    // Starts `program` with `args` and waits up to 10 s for "ready".
    explicit ChildProcess(std::vector<std::string> args, std::string program = VTEST_CHILD);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True once the child has said "ready".
    bool ready() const { return ready_; }
    // PID and start time, read when the child was ready.
    platform::ProcId id() const { return id_; }

    // The state letter of /proc/PID/stat ('R', 'S', 'T', 'Z', ...); 0 when gone.
    char state() const;
    // Waits until the state is one of `states`; false when the time is up.
    bool waitForState(const std::string& states,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // The thread IDs of /proc/PID/task.
    std::vector<int> threadIds() const;
    // A line of /proc/PID/status ("VmRSS:") as a number in bytes; -1 when missing.
    long long statusBytes(const std::string& key) const;

    // Reaps the child once it has ended; its wait status, or -1 when it did not
    // end within `timeout`.
    int reap(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    bool ready_ = false;
    bool reaped_ = false;
    platform::ProcId id_;
};

} // namespace vtest
