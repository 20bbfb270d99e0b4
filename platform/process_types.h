#pragma once
// Plain values of the process layer: process identity, snapshot rows,
// priority classes, memory counters, modules and the system-wide readings.
// Times are in 100 ns units, memory sizes in bytes (64-bit) unless a field
// says otherwise.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// A process is its PID together with its start time (clock ticks after boot,
// field 22 of /proc/PID/stat). The same PID with another start time is
// another process; every action checks both before it touches anything.
struct ProcId {
    int pid = 0;
    uint64_t startTime = 0;
    friend bool operator==(const ProcId&, const ProcId&) = default;
};

struct ProcIdHash {
    size_t operator()(const ProcId& id) const noexcept {
        return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(id.pid)) << 40) ^
                                     id.startTime);
    }
};

// Priority classes with the numbers the stored rules use. On Linux a class is
// the nice value of every thread of the process (niceOf).
enum class PriorityClass : uint32_t {
    Idle = 0x40,
    BelowNormal = 0x4000,
    Normal = 0x20,
    AboveNormal = 0x8000,
    High = 0x80,
    Realtime = 0x100,
};

constexpr uint32_t priorityClassCode(PriorityClass c) {
    return static_cast<uint32_t>(c);
}
// The class of a stored number; none for a number that is no class.
std::optional<PriorityClass> priorityClassFromCode(uint32_t code);
// IDLE 19, BELOW_NORMAL 10, NORMAL 0, ABOVE_NORMAL -5, HIGH -10, REALTIME -20.
int niceOf(PriorityClass c);
// The class whose nice value is exactly `nice`; none for any other value.
std::optional<PriorityClass> priorityClassOfNice(int nice);

// One row of a process snapshot, all from a single read of /proc/PID/stat.
struct ProcessInfo {
    int pid = 0;
    int parentPid = 0;
    uint32_t threads = 0;
    uint64_t startTime = 0;    // clock ticks after boot
    bool kernelThread = false; // PF_KTHREAD
    char state = 0;            // 'R', 'S', 'D', 'T', 't', 'Z', ...
    int nice = 0;              // of the main thread
    uint64_t kernelTime = 0;   // stime, 100 ns
    uint64_t userTime = 0;     // utime, 100 ns
    uint64_t workingSet = 0;   // resident set, bytes
    std::string name;          // comm, raw bytes as the kernel gives them

    ProcId id() const { return {pid, startTime}; }
};

// The memory counters of one process, in the order of the memory dialog.
// Linux keeps no pool quotas and no peak of the private commit, so those
// fields carry the nearest thing it does keep (see each field).
struct ProcessMemoryCounters {
    uint64_t pageFaultCount = 0;             // minor + major faults
    uint64_t peakWorkingSetSize = 0;         // VmHWM
    uint64_t workingSetSize = 0;             // VmRSS
    uint64_t quotaPeakPagedPoolUsage = 0;    // none on Linux: 0
    uint64_t quotaPagedPoolUsage = 0;        // none on Linux: 0
    uint64_t quotaPeakNonPagedPoolUsage = 0; // VmPTE (no peak kept)
    uint64_t quotaNonPagedPoolUsage = 0;     // VmPTE, page tables held for the process
    uint64_t pagefileUsage = 0;              // VmData + VmStk, the private commit
    uint64_t peakPagefileUsage = 0;          // no peak kept: the same as pagefileUsage
    uint64_t virtualSize = 0;                // VmSize
    uint64_t peakVirtualSize = 0;            // VmPeak
    uint64_t swapUsage = 0;                  // VmSwap
};

// A file mapped into a process: the lowest address of its mappings and the
// span up to the end of the highest one.
struct ModuleInfo {
    std::string path; // " (deleted)" stripped
    uint64_t base = 0;
    uint64_t size = 0;
    uint64_t entryPoint = 0; // from the file's ELF header; 0 when unknown
};

// System times from /proc/stat line "cpu", 100 ns units. As on the other
// platform, kernel includes idle.
struct SystemTimes {
    uint64_t idle = 0;   // idle + iowait
    uint64_t kernel = 0; // system + irq + softirq + steal + idle + iowait
    uint64_t user = 0;   // user + nice
};

// The memory status, bytes. The "page file" is what can still be backed:
// physical memory plus swap. Virtual is our own address space.
struct MemoryStatus {
    uint32_t memoryLoad = 0; // percent of physical memory in use
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0; // MemAvailable
    uint64_t totalPageFile = 0;
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availVirtual = 0;
    uint64_t totalSwap = 0;
    uint64_t freeSwap = 0;
};

// System performance information. Memory values are counted in pages of
// `pageSize` bytes, as the other platform's record counts them.
struct PerformanceInfo {
    uint64_t commitTotal = 0;       // Committed_AS
    uint64_t commitLimit = 0;       // CommitLimit
    uint64_t commitPeak = 0;        // highest commitTotal this reader has seen
    uint64_t physicalTotal = 0;     // MemTotal
    uint64_t physicalAvailable = 0; // MemAvailable
    uint64_t systemCache = 0;       // Cached + Buffers
    uint64_t kernelTotal = 0;       // kernelPaged + kernelNonpaged
    uint64_t kernelPaged = 0;       // SReclaimable
    uint64_t kernelNonpaged = 0;    // SUnreclaim + KernelStack + PageTables
    uint64_t pageSize = 0;          // bytes
    uint64_t handleCount = 0;       // open files of the system (/proc/sys/fs/file-nr)
    uint64_t processCount = 0;
    uint64_t threadCount = 0; // scheduling entities (/proc/loadavg)
};

// What the kernel offers the layer; probed once. A missing capability makes
// the actions that need it fail quietly, like an entry point that is not bound.
struct ProcessCapabilities {
    bool procfs = false;         // /proc is mounted
    bool pidfd = false;          // pidfd_open and pidfd_send_signal
    bool processMadvise = false; // process_madvise
};

} // namespace platform
