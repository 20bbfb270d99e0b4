#pragma once
// The process services that the monitoring tick, the process tools and the
// worker threads use: one interface, with a Linux implementation over /proc
// (platform/linux_process_api.h) and a scripted one for tests and benchmarks
// (platform/fake_process_api.h).
//
// Identity: a process is a ProcId (PID and start time). Readings and actions
// that take a ProcId first check that the PID still has that start time and
// do nothing when it has not: a process that ended and whose PID came back is
// never touched. Actions on another process go through a pidfd, opened before
// the start time is checked.
//
// Refusals: every action refuses a PID of 0 or below before any system call.
// The actions that kill, stop, renice or pin a process (setPriorityClass,
// setAffinity, suspend, resume, terminate, askToEnd) also refuse PID 1, kernel
// threads and our own process; the one exception is setPriorityClass(own,
// High), which the program asks for itself on every tick. Callers may use
// isProtected() to grey out commands, but need not: the layer refuses either
// way. Emptying the working set is refused only for PIDs of 0 or below (our
// own process is trimmed with madvise).
//
// Failures: processes of other users, processes that have gone and refused
// system calls make an action return false and a reading return nothing
// (std::nullopt, an empty text or an empty list). Nothing here throws.
//
// Threads: every member may be called from several threads at once (the tick
// on the GUI thread, the memory worker, the responsiveness worker).
//
// Cost: snapshot() is one getdents pass over /proc and one read of each
// /proc/PID/stat into a stack buffer; it reuses the caller's vector, so a
// tick that keeps its vector does no heap work for processes it saw before.
// The other readings cost a read or two of small /proc files.
#include "platform/process_types.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class ProcessApi {
public:
    // How long terminate() waits for the process to end by default.
    static constexpr std::chrono::milliseconds kTerminateWait{2000};

    virtual ~ProcessApi() = default;
    ProcessApi(const ProcessApi&) = delete;
    ProcessApi& operator=(const ProcessApi&) = delete;

    // Our own PID.
    int ownPid() const { return ownPid_; }

    // Whether the layer refuses to kill, stop, renice or pin this process:
    // PID 0 or below, PID 1, a kernel thread or our own process.
    static bool isProtected(const ProcessInfo& p, int ownPid);
    bool isProtected(const ProcessInfo& p) const { return isProtected(p, ownPid_); }

    // ---- Readings ----

    // Every process but the idle pseudo-process (PID 0, which callers add
    // themselves). `out` is overwritten; false (and `out` empty) when the
    // process list cannot be read at all.
    virtual bool snapshot(std::vector<ProcessInfo>& out) = 0;
    // One process as it is now; none when it does not exist.
    virtual std::optional<ProcessInfo> process(int pid) = 0;
    // The identity of a PID now; none when it does not exist.
    std::optional<ProcId> identify(int pid);

    // The full path of the program file, " (deleted)" stripped; empty when it
    // cannot be read (kernel threads, other users' processes, gone).
    virtual std::string imagePath(const ProcId& id) = 0;
    // The resident set in bytes.
    virtual std::optional<uint64_t> workingSet(const ProcId& id) = 0;
    virtual std::optional<ProcessMemoryCounters> memoryCounters(const ProcId& id) = 0;
    // The mapped files, the program file first (see ModuleInfo).
    virtual std::vector<ModuleInfo> modules(const ProcId& id) = 0;
    // The thread IDs; the main thread's ID is the PID.
    virtual std::vector<int> threadIds(const ProcId& id) = 0;
    // The class whose nice value the main thread has exactly; none for any
    // other nice value ("no class") or when the process cannot be read.
    virtual std::optional<PriorityClass> priorityClass(const ProcId& id) = 0;

    // ---- Actions (refusals above; true only when done) ----

    // Sets the class's nice value on every thread, also on threads that start
    // while it runs. False when any thread refused (a raise without the right
    // to it) or the process is gone. Never a real-time policy.
    bool setPriorityClass(const ProcId& id, PriorityClass cls);
    // Binds every thread to the processors of `mask`: bit k is the k-th CPU of
    // our own allowed set (see allowedCpus()). Bits past that set are ignored;
    // false when none is left.
    bool setAffinity(const ProcId& id, uint64_t mask);
    // Stops the process (SIGSTOP) and counts the suspension for this identity;
    // a further suspend only counts. False, and nothing counted, when the
    // process is already stopped by someone else: such a process is never
    // continued by us.
    bool suspend(const ProcId& id);
    // Takes back one counted suspension; the last one continues the process
    // (SIGCONT). False when we hold no suspension of it.
    bool resume(const ProcId& id);
    // The processes we hold suspended (to resume them at exit).
    std::vector<ProcId> suspendedByUs() const;
    // SIGKILL, then a wait of at most `wait` for the end. True only when the
    // process really ended (it may still await its parent's reaping).
    bool terminate(const ProcId& id, std::chrono::milliseconds wait = kTerminateWait);
    // SIGTERM: asks the process to end; true when the signal was delivered.
    bool askToEnd(const ProcId& id);
    // Pages out the process's memory (process_madvise with MADV_PAGEOUT over
    // its mappings; madvise for our own process). True when the kernel took
    // the request for some memory; on false, errno tells why where a system
    // call refused. Without swap, anonymous memory stays resident.
    bool emptyWorkingSet(const ProcId& id);
    // Gives free heap memory of our own process back to the system
    // (malloc_trim). Other processes' heaps cannot be compacted on Linux.
    bool compactOwnHeap();

    // ---- System ----

    virtual ProcessCapabilities capabilities() const = 0;
    virtual std::optional<SystemTimes> systemTimes() = 0;
    // The size of our own allowed CPU set, at least 1.
    virtual int processorCount() = 0;
    virtual std::optional<MemoryStatus> memoryStatus() = 0;
    virtual std::optional<PerformanceInfo> performanceInfo() = 0;
    // The wall clock in 100 ns units; only differences mean anything.
    virtual uint64_t systemClock() = 0;

protected:
    explicit ProcessApi(int ownPid) : ownPid_(ownPid) {}

    enum class Signal { Stop, Continue, Terminate };

    // The primitives behind the actions. The public members have already
    // refused what the rules above refuse by PID; each primitive checks the
    // identity and refuses kernel threads itself (except doEmptyWorkingSet,
    // which simply fails for them).
    virtual bool doSetNice(const ProcId& id, int nice) = 0;
    virtual bool doSetAffinity(const ProcId& id, uint64_t mask) = 0;
    virtual bool doSignal(const ProcId& id, Signal sig) = 0;
    virtual bool doKill(const ProcId& id, std::chrono::milliseconds wait) = 0;
    virtual bool doEmptyWorkingSet(const ProcId& id) = 0;
    virtual bool doCompactOwnHeap() = 0;

    int ownPid_;

private:
    // PID 1 and our own process, for the actions that kill, stop, renice or pin.
    bool refusedTarget(const ProcId& id) const;

    mutable std::mutex suspendMutex_;
    std::unordered_map<ProcId, int, ProcIdHash> suspendCounts_;
};

} // namespace platform
