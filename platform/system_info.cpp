/*
 * Reads system-wide figures from /proc and the scheduler and turns them into the layer's records
 * through the parse functions. The tick rate and the page size are fetched into function-local
 * statics, which C++ initialises exactly once even when several threads make the first call
 * together. readMemoryStatus and readPerformanceInfo each read /proc/meminfo anew. In
 * readPerformanceInfo an unreadable file-nr or loadavg counts as 0 instead of failing the whole
 * reading.
 */
#include "platform/system_info.h"

#include "platform/atomic_file.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The size of a process's user address space.
uint64_t userAddressSpace() {
    // 32-bit builds get 3 GiB, aarch64 gets 2^48 bytes (256 TiB), and other 64-bit targets get
    // 2^47 bytes (128 TiB).
    if constexpr (sizeof(void*) == 4)
        return 3ULL << 30;
#if defined(__aarch64__)
    return 1ULL << 48;
#else
    return 1ULL << 47;
#endif
}

uint64_t ownVirtualSize() {
    char buf[256];
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return 0;
    uint64_t pages = 0;
    // The first field of statm is the size in pages, and parsing stops at the first non-digit:
    // "2500 310 ..." with 4096-byte pages gives 10,240,000 bytes.
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<uint64_t>(buf[i] - '0');
    return pages * pageSize();
}

} // namespace

long clockTicksPerSecond() {
    static const long hz = [] {
        const long v = sysconf(_SC_CLK_TCK);
        // A failed sysconf falls back to 100 ticks per second.
        return v > 0 ? v : 100L;
    }();
    return hz;
}

uint64_t pageSize() {
    static const uint64_t size = [] {
        const long v = sysconf(_SC_PAGESIZE);
        return v > 0 ? static_cast<uint64_t>(v) : uint64_t{4096};
    }();
    return size;
}

std::vector<int> allowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    // The positions in this list are what setAffinity's mask bits index: with allowed CPUs {2, 3,
    // 6}, bit 0 means CPU 2.
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set))
            cpus.push_back(i);
    return cpus;
}

int processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

bool readTextFile(const char* path, std::string& out) {
    out.clear();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = readAll(fd, out);
    close(fd);
    return ok;
}

std::optional<SystemTimes> readSystemTimes() {
    // The "cpu" line comes first; one read of its start is enough.
    char buf[512];
    const int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The buffer is not terminated; the string_view carries the length n.
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0)
        return std::nullopt;
    return parseCpuLine(std::string_view(buf, static_cast<size_t>(n)), clockTicksPerSecond());
}

std::optional<MemoryStatus> readMemoryStatus() {
    std::string text;
    if (!readTextFile("/proc/meminfo", text))
        return std::nullopt;
    const auto m = parseMeminfo(text);
    if (!m)
        return std::nullopt;
    return memoryStatusFrom(*m, userAddressSpace(), ownVirtualSize());
}

std::optional<LoadAvg> readLoadavg() {
    std::string text;
    if (!readTextFile("/proc/loadavg", text))
        return std::nullopt;
    return parseLoadavg(text);
}

std::optional<uint64_t> readOpenFileHandles() {
    std::string text;
    if (!readTextFile("/proc/sys/fs/file-nr", text))
        return std::nullopt;
    return parseFileNr(text);
}

uint64_t countProcesses() {
    const int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    uint64_t count = 0;
    // Aligned so that each record can be read in place as a dirent64, with d_reclen stepping to
    // the next one.
    alignas(8) char buf[32768];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        // Zero marks the end of the directory. An error also ends the loop and keeps the count
        // found so far.
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buf + off);
            // Only names starting with 1 to 9 are process folders, so entries such as "self" and
            // "stat" are skipped.
            if (d->d_name[0] >= '1' && d->d_name[0] <= '9')
                ++count;
            off += d->d_reclen;
        }
    }
    close(fd);
    return count;
}

std::optional<PerformanceInfo> readPerformanceInfo() {
    std::string text;
    if (!readTextFile("/proc/meminfo", text))
        return std::nullopt;
    const auto m = parseMeminfo(text);
    if (!m)
        return std::nullopt;
    const auto load = readLoadavg();
    return performanceInfoFrom(*m, pageSize(), readOpenFileHandles().value_or(0), countProcesses(),
                               load ? load->entities : 0);
}

uint64_t systemClock100ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // For example, 1 s and 500 ns give 10,000,005.
    return static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

} // namespace platform
