#pragma once
// Parsers of the /proc texts that the process layer reads. Plain functions on
// text, so that they run every tick without heap work where it matters
// (parseStatLine) and tests reach them with fixtures.
#include "platform/process_types.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// PF_KTHREAD in the flags field of /proc/PID/stat.
constexpr uint64_t kPfKthread = 0x00200000;

// The fields of one /proc/PID/stat line that we use, in the kernel's units.
struct StatLine {
    int pid = 0;
    std::string_view comm; // points into the parsed text
    char state = 0;
    int ppid = 0;
    uint64_t flags = 0;
    uint64_t minflt = 0;
    uint64_t majflt = 0;
    uint64_t utime = 0; // clock ticks
    uint64_t stime = 0; // clock ticks
    int nice = 0;
    uint32_t threads = 0;
    uint64_t startTime = 0; // clock ticks after boot
    int64_t rssPages = 0;
};

// Parses a stat line. The name runs from the first "(" to the last ")", since
// the name itself may hold blanks, ")" and line feeds. False for a text that
// is cut short before the resident-set field or malformed.
bool parseStatLine(std::string_view text, StatLine& out);

// Clock ticks (ticksPerSecond a second) to 100 ns units.
uint64_t ticksTo100ns(uint64_t ticks, long ticksPerSecond);

// One line of /proc/PID/maps.
struct MapEntry {
    uint64_t start = 0;
    uint64_t end = 0;
    char perms[5] = {}; // e.g. "r-xp"
    uint64_t offset = 0;
    uint64_t inode = 0;
    std::string_view path; // into the parsed text; may be empty or "[heap]" and the like
};

// Parses /proc/PID/maps; lines that do not parse are left out.
std::vector<MapEntry> parseMaps(std::string_view text);

// A path as the kernel shows it for a file that was deleted, without its
// " (deleted)" suffix.
std::string_view stripDeleted(std::string_view path);

// The distinct mapped files (paths beginning with "/"), ordered by their lowest
// address, except that `imagePath` comes first when it is among them. Entry
// points are left 0.
std::vector<ModuleInfo> modulesFromMaps(const std::vector<MapEntry>& maps,
                                        std::string_view imagePath);

struct AddressRange {
    uint64_t start = 0;
    uint64_t length = 0;
};
// The ranges an emptying of the working set pages out: every mapping with
// some access, anonymous or file, except the kernel's special mappings
// ([vvar], [vdso], [vsyscall], ...), which cannot be paged out.
std::vector<AddressRange> pageoutRanges(const std::vector<MapEntry>& maps);

// The /proc/meminfo values that the layer uses, in bytes.
struct Meminfo {
    uint64_t memTotal = 0;
    uint64_t memFree = 0;
    uint64_t memAvailable = 0; // MemFree + Buffers + Cached on kernels without it
    uint64_t buffers = 0;
    uint64_t cached = 0;
    uint64_t swapTotal = 0;
    uint64_t swapFree = 0;
    uint64_t commitLimit = 0;
    uint64_t committedAs = 0;
    uint64_t sReclaimable = 0;
    uint64_t sUnreclaim = 0;
    uint64_t kernelStack = 0;
    uint64_t pageTables = 0;
};
// None when MemTotal is missing.
std::optional<Meminfo> parseMeminfo(std::string_view text);

// The memory status from meminfo and our own address space: its size
// (`addressSpace`) and the part in use (`ownVirtualSize`).
MemoryStatus memoryStatusFrom(const Meminfo& m, uint64_t addressSpace, uint64_t ownVirtualSize);

// The /proc/PID/status values that the layer uses, in bytes.
struct StatusFields {
    bool hasRss = false; // false for kernel threads and texts without VmRSS
    uint64_t vmPeak = 0;
    uint64_t vmSize = 0;
    uint64_t vmHwm = 0;
    uint64_t vmRss = 0;
    uint64_t vmData = 0;
    uint64_t vmStk = 0;
    uint64_t vmPte = 0;
    uint64_t vmSwap = 0;
};
StatusFields parseStatusFields(std::string_view text);
ProcessMemoryCounters memoryCountersFrom(const StatusFields& s, uint64_t pageFaults);

// The line "cpu" of /proc/stat as system times (see SystemTimes).
std::optional<SystemTimes> parseCpuLine(std::string_view procStat, long ticksPerSecond);

struct LoadAvg {
    double one = 0, five = 0, fifteen = 0;
    uint32_t running = 0;
    uint32_t entities = 0; // processes and threads
};
std::optional<LoadAvg> parseLoadavg(std::string_view text);

// Handles in use from /proc/sys/fs/file-nr (allocated minus free).
std::optional<uint64_t> parseFileNr(std::string_view text);

// Performance information from its parts; commitPeak is left to the caller.
PerformanceInfo performanceInfoFrom(const Meminfo& m, uint64_t pageSize, uint64_t handles,
                                    uint64_t processes, uint64_t threads);

} // namespace platform
