/*
 * Implements ProcessApi on Linux through /proc and pidfds. Reads parse the stat, status, maps, exe
 * and task entries of a PID, then use sameProcess to confirm that the start time still matches the
 * requested ProcId, mostly after reading, so the data belonged to that identity. Actions first
 * open a pidfd and verify it through openVerified, so signals go through the pidfd rather than the
 * bare PID. Nice and affinity are applied thread by thread through forEveryThread. The constructor
 * probes procfs, pidfd and process_madvise support once into caps_, and performanceInfo keeps a
 * running commit peak in an atomic.
 */
#include "platform/linux_process_api.h"

#include "platform/proc_parse.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

#ifndef SYS_pidfd_send_signal
// Fallback definitions, used only when the system headers lack these names.
#define SYS_pidfd_send_signal 424
#endif
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_process_madvise
#define SYS_process_madvise 440
#endif
#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace platform {

namespace {

// A stat line is a few hundred bytes; the name is at most 64.
constexpr size_t kStatBufSize = 1024;
// The kernel takes at most this many ranges per process_madvise call.
constexpr size_t kMaxIov = 1024;

// Owns one descriptor and closes it on destruction. Declaring the move constructor makes it
// move-only; move assignment swaps, so the target's old descriptor closes when the source is
// destroyed.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            close(fd_);
    }
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Returns -1, with errno from the syscall, when no pidfd can be opened.
int pidfdOpen(int pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool pidfdSignal(int pidfd, int sig) {
    return syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
}

void procPath(char* buf, size_t cap, int pid, const char* leaf) {
    std::snprintf(buf, cap, "/proc/%d/%s", pid, leaf);
}

// One read(2) of a small file relative to `dirfd`; the length read or -1.
ssize_t readOnce(int dirfd, const char* path, char* buf, size_t cap) {
    // Only one read is made, so a file longer than cap comes back cut short. The buffer is not
    // NUL-terminated; callers rely on the returned length.
    const int fd = openat(dirfd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n;
    do {
        n = read(fd, buf, cap);
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n;
}

// buf must hold kStatBufSize bytes.
bool readStat(int pid, char* buf, StatLine& s) {
    char path[48];
    procPath(path, sizeof path, pid, "stat");
    const ssize_t n = readOnce(AT_FDCWD, path, buf, kStatBufSize);
    return n > 0 && parseStatLine(std::string_view(buf, static_cast<size_t>(n)), s);
}

void fillInfo(const StatLine& s, ProcessInfo& p) {
    p.pid = s.pid;
    p.parentPid = s.ppid;
    p.threads = s.threads;
    p.startTime = s.startTime;
    p.kernelThread = (s.flags & kPfKthread) != 0;
    p.state = s.state;
    p.nice = s.nice;
    p.kernelTime = ticksTo100ns(s.stime, clockTicksPerSecond());
    p.userTime = ticksTo100ns(s.utime, clockTicksPerSecond());
    // A zero or negative resident count gives 0. Otherwise the count is in pages; for example, 250
    // pages with a 4096-byte page size give 1,024,000 bytes.
    p.workingSet = s.rssPages > 0 ? static_cast<uint64_t>(s.rssPages) * pageSize() : 0;
    p.name.assign(s.comm.data(), s.comm.size());
}

// Whether the PID still has the identity's start time.
bool sameProcess(const ProcId& id, StatLine* out = nullptr) {
    char buf[kStatBufSize];
    StatLine s;
    if (!readStat(id.pid, buf, s) || s.startTime != id.startTime)
        return false;
    if (out) {
        *out = s;
        // The copy carries only the numeric fields; comm is left empty.
        out->comm = {};
    }
    return true;
}

// A pidfd of the process, once its start time is checked. The pidfd is taken
// first: a PID that was reused before it shows another start time, one that
// is reused after it leaves the pidfd pointing at the ended process.
std::optional<UniqueFd> openVerified(const ProcId& id, bool refuseKernelThread) {
    UniqueFd pidfd(pidfdOpen(id.pid));
    if (!pidfd)
        return std::nullopt;
    StatLine s;
    if (!sameProcess(id, &s)) {
        errno = ESRCH;
        return std::nullopt;
    }
    if (refuseKernelThread && (s.flags & kPfKthread)) {
        errno = EPERM;
        return std::nullopt;
    }
    return pidfd;
}

std::vector<int> listTasks(int pid) {
    std::vector<int> tids;
    char path[48];
    procPath(path, sizeof path, pid, "task");
    DIR* dir = opendir(path);
    // A process that is gone yields an empty list.
    if (!dir)
        return tids;
    while (const dirent* e = readdir(dir)) {
        int tid = 0;
        const char* c = e->d_name;
        // Skips "." and "..". The IDs come back in directory order, not sorted.
        if (*c < '0' || *c > '9')
            continue;
        for (; *c >= '0' && *c <= '9'; ++c)
            tid = tid * 10 + (*c - '0');
        tids.push_back(tid);
    }
    closedir(dir);
    return tids;
}

// Runs `fn` (which returns 0 or an errno) on every thread, and again on
// threads that started meanwhile. A thread that ended (ESRCH) is passed over;
// any other error ends the walk and is returned.
template <typename F> int forEveryThread(int pid, F&& fn) {
    std::vector<int> done;
    // Up to four passes. A pass that finds no new thread stops the walk early; a thread started
    // after the fourth pass is not reached. For example, if pass 1 handles 100 and 101 and pass 2
    // finds 102, pass 3 sees nothing new and stops.
    for (int pass = 0; pass < 4; ++pass) {
        bool fresh = false;
        for (int tid : listTasks(pid)) {
            if (std::find(done.begin(), done.end(), tid) != done.end())
                continue;
            fresh = true;
            done.push_back(tid);
            const int err = fn(tid);
            if (err != 0 && err != ESRCH)
                return err;
        }
        if (!fresh)
            break;
    }
    // No thread listed at all means the process is gone.
    return done.empty() ? ESRCH : 0;
}

// The entry point of an ELF file mapped at `base`; 0 when unknown.
uint64_t elfEntry(const std::string& path, uint64_t base) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return 0;
    unsigned char hdr[sizeof(Elf64_Ehdr)];
    const ssize_t n = pread(fd.get(), hdr, sizeof hdr, 0);
    // A header at least the size of the 32-bit form is required; a 64-bit class with a shorter
    // read, or an unknown class, leaves the entry at 0.
    if (n < static_cast<ssize_t>(sizeof(Elf32_Ehdr)) || std::memcmp(hdr, ELFMAG, SELFMAG) != 0)
        return 0;
    uint16_t type = 0;
    uint64_t entry = 0;
    if (hdr[EI_CLASS] == ELFCLASS64 && n >= static_cast<ssize_t>(sizeof(Elf64_Ehdr))) {
        Elf64_Ehdr e;
        std::memcpy(&e, hdr, sizeof e);
        type = e.e_type;
        entry = e.e_entry;
    } else if (hdr[EI_CLASS] == ELFCLASS32) {
        Elf32_Ehdr e;
        std::memcpy(&e, hdr, sizeof e);
        type = e.e_type;
        entry = e.e_entry;
    }
    if (entry == 0)
        return 0;
    // A position-independent file's addresses count from where it was loaded.
    return type == ET_DYN ? base + entry : type == ET_EXEC ? entry : 0;
}

} // namespace

LinuxProcessApi::LinuxProcessApi() : ProcessApi(static_cast<int>(getpid())) {
    // Probes run once. A zero-length process_madvise on our own pidfd reports support unless it
    // fails with ENOSYS.
    caps_.procfs = access("/proc/self/stat", R_OK) == 0;
    UniqueFd self(pidfdOpen(ownPid_));
    caps_.pidfd = static_cast<bool>(self);
    if (self) {
        iovec none{};
        const long r = syscall(SYS_process_madvise, self.get(), &none, 0, MADV_PAGEOUT, 0);
        caps_.processMadvise = r >= 0 || errno != ENOSYS;
    }
}

bool LinuxProcessApi::snapshot(std::vector<ProcessInfo>& out) {
    UniqueFd proc(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc) {
        out.clear();
        return false;
    }
    size_t count = 0;
    // getdents64 is called directly on a fixed buffer, and each stat is opened relative to the
    // /proc descriptor.
    alignas(8) char dents[32768];
    char buf[kStatBufSize];
    char path[NAME_MAX + 8];
    for (;;) {
        const long got = syscall(SYS_getdents64, proc.get(), dents, sizeof dents);
        // A read error ends the listing like its end does, and the call still returns true with
        // what was gathered.
        if (got <= 0)
            break;
        for (long off = 0; off < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(dents + off);
            off += d->d_reclen;
            const char* name = d->d_name;
            // Only names starting with 1 to 9 are PIDs; the other entries, such as self, are
            // skipped.
            if (name[0] < '1' || name[0] > '9')
                continue;
            const size_t len = std::strlen(name);
            if (len > NAME_MAX)
                continue;
            std::memcpy(path, name, len);
            std::memcpy(path + len, "/stat", 6);
            const ssize_t n = readOnce(proc.get(), path, buf, sizeof buf);
            StatLine s;
            if (n <= 0 || !parseStatLine(std::string_view(buf, static_cast<size_t>(n)), s))
                continue; // gone meanwhile
            // Existing entries of out are reused and only then extended; the resize at the end
            // drops leftovers from a longer earlier list.
            ProcessInfo& p = count < out.size() ? out[count] : out.emplace_back();
            ++count;
            fillInfo(s, p);
        }
    }
    out.resize(count);
    return true;
}

std::optional<ProcessInfo> LinuxProcessApi::process(int pid) {
    // Looks up by PID alone; there is no identity to check.
    if (pid <= 0)
        return std::nullopt;
    char buf[kStatBufSize];
    StatLine s;
    if (!readStat(pid, buf, s))
        return std::nullopt;
    ProcessInfo p;
    fillInfo(s, p);
    return p;
}

std::string LinuxProcessApi::imagePath(const ProcId& id) {
    if (id.pid <= 0)
        return {};
    char path[48];
    procPath(path, sizeof path, id.pid, "exe");
    char buf[PATH_MAX + 16];
    const ssize_t n = readlink(path, buf, sizeof buf);
    // readlink does not NUL-terminate, and a result that fills the buffer may be cut short, so
    // both cases give an empty path.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf)
        return {};
    // Checked after the read: a match now means the link belonged to this process.
    if (!sameProcess(id))
        return {};
    return std::string(stripDeleted(std::string_view(buf, static_cast<size_t>(n))));
}

std::optional<uint64_t> LinuxProcessApi::workingSet(const ProcId& id) {
    if (id.pid <= 0)
        return std::nullopt;
    StatLine s;
    if (!sameProcess(id, &s))
        return std::nullopt;
    return s.rssPages > 0 ? static_cast<uint64_t>(s.rssPages) * pageSize() : 0;
}

std::optional<ProcessMemoryCounters> LinuxProcessApi::memoryCounters(const ProcId& id) {
    if (id.pid <= 0)
        return std::nullopt;
    char path[48];
    procPath(path, sizeof path, id.pid, "status");
    std::string text;
    // Read before the identity check, for the same reason as imagePath.
    if (!readTextFile(path, text))
        return std::nullopt;
    StatLine s;
    if (!sameProcess(id, &s))
        return std::nullopt;
    const StatusFields f = parseStatusFields(text);
    if (!f.hasRss)
        return std::nullopt; // a kernel thread has no memory of its own
    // The fault count passed is the sum of the minor and major faults from stat.
    return memoryCountersFrom(f, s.minflt + s.majflt);
}

std::vector<ModuleInfo> LinuxProcessApi::modules(const ProcId& id) {
    if (id.pid <= 0)
        return {};
    char path[48];
    procPath(path, sizeof path, id.pid, "maps");
    std::string text;
    if (!readTextFile(path, text))
        return {};
    // imagePath makes its own identity check; the maps text is checked again afterwards.
    const std::string image = imagePath(id);
    if (!sameProcess(id))
        return {};
    std::vector<ModuleInfo> mods = modulesFromMaps(parseMaps(text), image);
    for (ModuleInfo& m : mods)
        m.entryPoint = elfEntry(m.path, m.base);
    return mods;
}

std::vector<int> LinuxProcessApi::threadIds(const ProcId& id) {
    if (id.pid <= 0)
        return {};
    std::vector<int> tids = listTasks(id.pid);
    if (!sameProcess(id))
        return {};
    std::sort(tids.begin(), tids.end());
    return tids;
}

std::optional<PriorityClass> LinuxProcessApi::priorityClass(const ProcId& id) {
    if (id.pid <= 0)
        return std::nullopt;
    StatLine s;
    if (!sameProcess(id, &s))
        return std::nullopt;
    return priorityClassOfNice(s.nice);
}

std::optional<SystemTimes> LinuxProcessApi::systemTimes() {
    return readSystemTimes();
}

int LinuxProcessApi::processorCount() {
    return platform::processorCount();
}

std::optional<MemoryStatus> LinuxProcessApi::memoryStatus() {
    return readMemoryStatus();
}

std::optional<PerformanceInfo> LinuxProcessApi::performanceInfo() {
    auto info = readPerformanceInfo();
    if (!info)
        return std::nullopt;
    // The CAS loop only ever raises the peak. compare_exchange_weak reloads peak on failure, and
    // the loop ends once the total is no longer above it. For example, with a peak of 100 and a
    // total of 120, 120 is stored and returned.
    uint64_t peak = commitPeak_.load(std::memory_order_relaxed);
    while (info->commitTotal > peak &&
           !commitPeak_.compare_exchange_weak(peak, info->commitTotal, std::memory_order_relaxed)) {
    }
    info->commitPeak = std::max(peak, info->commitTotal);
    return info;
}

uint64_t LinuxProcessApi::systemClock() {
    return systemClock100ns();
}

bool LinuxProcessApi::doSetNice(const ProcId& id, int nice) {
    const auto pidfd = openVerified(id, true);
    if (!pidfd)
        return false;
    const int err = forEveryThread(id.pid, [nice](int tid) {
        // With PRIO_PROCESS and a thread ID, setpriority changes that one thread's nice on Linux,
        // hence the walk over threads. errno is left at 0 on success.
        return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0 ? 0 : errno;
    });
    errno = err;
    return err == 0;
}

bool LinuxProcessApi::doSetAffinity(const ProcId& id, uint64_t mask) {
    const std::vector<int> cpus = allowedCpus();
    cpu_set_t set;
    CPU_ZERO(&set);
    bool any = false;
    // Mask bits index the allowed-CPU list, not CPU numbers. With allowed CPUs {2, 5, 7}, a mask
    // of 0b101 selects CPUs 2 and 7. Bits past the list are ignored, and a mask that selects no
    // CPU fails before the process is touched.
    for (size_t k = 0; k < cpus.size() && k < 64; ++k) {
        if ((mask >> k) & 1) {
            CPU_SET(cpus[k], &set);
            any = true;
        }
    }
    if (!any)
        return false;
    const auto pidfd = openVerified(id, true);
    if (!pidfd)
        return false;
    const int err = forEveryThread(id.pid, [&set](int tid) {
        return sched_setaffinity(tid, sizeof set, &set) == 0 ? 0 : errno;
    });
    errno = err;
    return err == 0;
}

bool LinuxProcessApi::doSignal(const ProcId& id, Signal sig) {
    const auto pidfd = openVerified(id, true);
    if (!pidfd)
        return false;
    // Any signal other than Stop and Continue maps to SIGTERM.
    const int signo = sig == Signal::Stop ? SIGSTOP : sig == Signal::Continue ? SIGCONT : SIGTERM;
    return pidfdSignal(pidfd->get(), signo);
}

bool LinuxProcessApi::doKill(const ProcId& id, std::chrono::milliseconds wait) {
    const auto pidfd = openVerified(id, true);
    if (!pidfd || !pidfdSignal(pidfd->get(), SIGKILL))
        return false;
    // The pidfd turns readable once the process has ended.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{pidfd->get(), POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX)));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

bool LinuxProcessApi::doEmptyWorkingSet(const ProcId& id) {
    std::string text;
    // For our own process, each range is advised directly with madvise, and success means at least
    // one range was paged out.
    if (id.pid == ownPid_) {
        if (!sameProcess(id) || !readTextFile("/proc/self/maps", text))
            return false;
        bool any = false;
        for (const AddressRange& r : pageoutRanges(parseMaps(text)))
            if (madvise(reinterpret_cast<void*>(r.start), r.length, MADV_PAGEOUT) == 0)
                any = true;
        return any;
    }

    // Kernel threads are not refused at this step.
    const auto pidfd = openVerified(id, false);
    if (!pidfd)
        return false;
    char path[48];
    procPath(path, sizeof path, id.pid, "maps");
    if (!readTextFile(path, text))
        return false;
    const std::vector<AddressRange> ranges = pageoutRanges(parseMaps(text));
    std::vector<iovec> iov;
    iov.reserve(ranges.size());
    for (const AddressRange& r : ranges)
        iov.push_back({reinterpret_cast<void*>(r.start), r.length});

    // A range the kernel will not page out (locked, unmapped meanwhile) ends a
    // call early; go on behind it, so one such range does not spoil the rest.
    bool any = false;
    size_t i = 0;
    while (i < iov.size()) {
        // Ranges go in batches of at most kMaxIov.
        const size_t n = std::min(iov.size() - i, kMaxIov);
        const long r =
            syscall(SYS_process_madvise, pidfd->get(), iov.data() + i, n, MADV_PAGEOUT, 0);
        if (r < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            // These errors concern the whole process or the call itself, so the trim stops.
            if (err == ENOSYS || err == EPERM || err == ESRCH || err == EBADF) {
                errno = err;
                return false;
            }
            // Any other error skips the batch's first range and retries from the next one.
            ++i;
            continue;
        }
        // r is the number of bytes advised. The loop counts the ranges fully covered, then resumes
        // after the range the call stopped in. For example, with ranges of 4096, 8192 and 4096 and
        // r = 6000, one range is covered and i advances by 2; with r = 16384, all three are
        // covered and i advances by 3.
        uint64_t left = static_cast<uint64_t>(r);
        size_t covered = 0;
        while (covered < n && left >= iov[i + covered].iov_len) {
            left -= iov[i + covered].iov_len;
            ++covered;
        }
        any = any || r > 0;
        i += covered == n ? n : covered + 1;
    }
    if (!any)
        errno = EINVAL;
    return any;
}

bool LinuxProcessApi::doCompactOwnHeap() {
    // The result of malloc_trim is not checked, so this always reports success.
    malloc_trim(0);
    return true;
}

} // namespace platform
