/*
 * Turns /proc texts into plain structures: stat lines, maps, meminfo, status, the cpu line of
 * /proc/stat, loadavg and file-nr. Small cursor readers (readInt, readHex, skipBlanks) move a
 * shared position through a string_view and fail rather than guess on malformed or overflowing
 * input, and forEachLine hands each line to a lambda. StatLine::comm and MapEntry::path point into
 * the caller's text, so that text must outlive them. A second group of functions then maps the
 * parsed values onto the portable counters, module lists and page-out ranges.
 */
#include "platform/proc_parse.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A signed decimal number at text[pos]; moves pos behind it. Overflow fails.
bool readInt(std::string_view text, size_t& pos, int64_t& value) {
    bool neg = false;
    if (pos < text.size() && text[pos] == '-') {
        neg = true;
        ++pos;
    }
    if (pos >= text.size() || !isDigit(text[pos]))
        return false;
    uint64_t v = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        const uint64_t d = static_cast<uint64_t>(text[pos] - '0');
        // Checks before multiplying that v * 10 + d stays within INT64_MAX, so the largest value
        // accepted is INT64_MAX and a negative number goes no lower than -INT64_MAX.
        if (v > (static_cast<uint64_t>(INT64_MAX) - d) / 10)
            return false;
        v = v * 10 + d;
        ++pos;
    }
    value = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

bool readHex(std::string_view text, size_t& pos, uint64_t& value) {
    size_t start = pos;
    uint64_t v = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        // At most 16 hex digits fit in 64 bits; a 17th digit fails instead of shifting bits out.
        if (pos - start >= 16)
            return false;
        v = (v << 4) | d;
        ++pos;
    }
    value = v;
    // Fails when no digit was read, e.g. at "-" in "7f3a-7f4b".
    return pos > start;
}

void skipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
}

// Splits a text into lines without copying.
template <typename F> void forEachLine(std::string_view text, F&& f) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = text.size();
        f(text.substr(pos, nl - pos));
        // A final line without a line feed is still delivered, a trailing line feed adds no empty
        // last line, and blank lines in between come through as empty views.
        pos = nl + 1;
    }
}

// "Key:   1234 kB" -> bytes; plain numbers (no unit) are taken as they stand.
bool keyValue(std::string_view line, std::string_view& key, uint64_t& value) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    key = line.substr(0, colon);
    size_t pos = colon + 1;
    skipBlanks(line, pos);
    int64_t v = 0;
    if (!readInt(line, pos, v) || v < 0)
        return false;
    skipBlanks(line, pos);
    value = static_cast<uint64_t>(v);
    // "MemTotal:  16303480 kB" gives 16303480 * 1024 = 16694763520 bytes; a value with no unit,
    // such as a page count, stays as it is.
    if (line.substr(pos).starts_with("kB"))
        value *= 1024;
    return true;
}

bool isSpecialMapping(std::string_view path) {
    if (!path.starts_with("["))
        return false;
    // Only bracketed names are special, and of those the heap, stack and named anonymous mappings
    // are not, since they hold ordinary process memory; file paths and empty (anonymous) paths are
    // never special.
    return !(path == "[heap]" || path == "[stack]" || path.starts_with("[anon:") ||
             path.starts_with("[anon_shmem:") || path.starts_with("[stack:"));
}

} // namespace

// Only blanks may stand between the pid and the "(", and the rest of the line is read from the
// last ")", so a name holding ")" or blanks cannot shift the fields.
bool parseStatLine(std::string_view text, StatLine& out) {
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    size_t pos = 0;
    skipBlanks(text, pos);
    int64_t pid = 0;
    if (!readInt(text, pos, pid) || pid < 0 || pid > INT32_MAX)
        return false;
    skipBlanks(text, pos);
    if (pos != open)
        return false;
    out.pid = static_cast<int>(pid);
    out.comm = text.substr(open + 1, close - open - 1);

    pos = close + 1;
    // After the name there must be a blank and the one-letter state, the third field.
    if (pos + 2 > text.size() || text[pos] != ' ')
        return false;
    out.state = text[pos + 1];
    pos += 2;
    // Fields 4 to 24, one blank before each.
    int64_t f[25] = {};
    // f is indexed by the field number of the stat line (ppid is 4, rss is 24), so f[0] to f[3]
    // stay unused and any text after field 24 is ignored.
    for (int i = 4; i <= 24; ++i) {
        if (pos >= text.size() || text[pos] != ' ')
            return false;
        ++pos;
        if (!readInt(text, pos, f[i]))
            return false;
    }
    // The values cast to unsigned or int must be in range; the fault counts are clamped at 0 below
    // instead of failing, and nice (field 19) may be negative.
    if (f[4] < 0 || f[4] > INT32_MAX || f[20] < 0 || f[22] < 0 || f[14] < 0 || f[15] < 0)
        return false;
    out.ppid = static_cast<int>(f[4]);
    out.flags = static_cast<uint64_t>(f[9]);
    out.minflt = static_cast<uint64_t>(std::max<int64_t>(f[10], 0));
    out.majflt = static_cast<uint64_t>(std::max<int64_t>(f[12], 0));
    out.utime = static_cast<uint64_t>(f[14]);
    out.stime = static_cast<uint64_t>(f[15]);
    out.nice = static_cast<int>(f[19]);
    out.threads = static_cast<uint32_t>(f[20]);
    out.startTime = static_cast<uint64_t>(f[22]);
    out.rssPages = f[24];
    return true;
}

uint64_t ticksTo100ns(uint64_t ticks, long ticksPerSecond) {
    if (ticksPerSecond <= 0)
        ticksPerSecond = 100;
    const uint64_t hz = static_cast<uint64_t>(ticksPerSecond);
    // A divisor of 10000000, such as 100 Hz, needs a single multiply (100000 units a tick); any
    // other rate splits whole seconds from the remainder to keep the product small, e.g. 450 ticks
    // at 300 Hz give 1 * 10000000 + 150 * 10000000 / 300 = 15000000.
    if (10000000 % hz == 0)
        return ticks * (10000000 / hz);
    return ticks / hz * 10000000 + ticks % hz * 10000000 / hz;
}

std::vector<MapEntry> parseMaps(std::string_view text) {
    std::vector<MapEntry> out;
    forEachLine(text, [&](std::string_view line) {
        MapEntry e;
        size_t pos = 0;
        // Expected layout: "start-end perms offset maj:min inode path"; any deviation drops the
        // line.
        if (!readHex(line, pos, e.start) || pos >= line.size() || line[pos] != '-')
            return;
        ++pos;
        if (!readHex(line, pos, e.end) || e.end < e.start)
            return;
        skipBlanks(line, pos);
        if (pos + 4 > line.size())
            return;
        // Four permission letters are copied; perms[4] stays the zero from its initializer, so
        // perms is a terminated string.
        for (int i = 0; i < 4; ++i)
            e.perms[i] = line[pos + static_cast<size_t>(i)];
        pos += 4;
        skipBlanks(line, pos);
        if (!readHex(line, pos, e.offset))
            return;
        skipBlanks(line, pos);
        // Device "maj:min".
        uint64_t dev = 0;
        // The device numbers are only checked for form and then discarded.
        if (!readHex(line, pos, dev) || pos >= line.size() || line[pos] != ':')
            return;
        ++pos;
        if (!readHex(line, pos, dev))
            return;
        skipBlanks(line, pos);
        int64_t inode = 0;
        if (!readInt(line, pos, inode) || inode < 0)
            return;
        e.inode = static_cast<uint64_t>(inode);
        skipBlanks(line, pos);
        // The path is the rest of the line and is empty for anonymous mappings.
        e.path = line.substr(pos);
        out.push_back(e);
    });
    return out;
}

std::string_view stripDeleted(std::string_view path) {
    constexpr std::string_view suffix = " (deleted)";
    if (path.ends_with(suffix))
        path.remove_suffix(suffix.size());
    return path;
}

std::vector<ModuleInfo> modulesFromMaps(const std::vector<MapEntry>& maps,
                                        std::string_view imagePath) {
    std::vector<ModuleInfo> out;
    for (const MapEntry& e : maps) {
        if (!e.path.starts_with("/"))
            continue;
        // All mappings of one file, deleted or not, merge under its plain path into one span from
        // the lowest start to the highest end, gaps included: 0x1000-0x2000 and 0x5000-0x6000 give
        // base 0x1000, size 0x5000.
        const std::string_view path = stripDeleted(e.path);
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const ModuleInfo& m) { return m.path == path; });
        if (it == out.end()) {
            ModuleInfo m;
            m.path = std::string(path);
            m.base = e.start;
            m.size = e.end - e.start;
            out.push_back(std::move(m));
            continue;
        }
        const uint64_t end = std::max(it->base + it->size, e.end);
        it->base = std::min(it->base, e.start);
        it->size = end - it->base;
    }
    // A stable sort keeps first-seen order for modules of equal base.
    std::stable_sort(out.begin(), out.end(),
                     [](const ModuleInfo& a, const ModuleInfo& b) { return a.base < b.base; });
    if (!imagePath.empty()) {
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const ModuleInfo& m) { return m.path == imagePath; });
        if (it != out.end())
            std::rotate(out.begin(), it, it + 1);
    }
    return out;
}

std::vector<AddressRange> pageoutRanges(const std::vector<MapEntry>& maps) {
    std::vector<AddressRange> out;
    for (const MapEntry& e : maps) {
        if (e.end <= e.start)
            continue;
        // Only mappings with none of read, write or execute (such as "---p") are skipped.
        if (e.perms[0] != 'r' && e.perms[1] != 'w' && e.perms[2] != 'x')
            continue; // guard pages hold nothing
        if (isSpecialMapping(e.path))
            continue;
        out.push_back({e.start, e.end - e.start});
    }
    return out;
}

std::optional<Meminfo> parseMeminfo(std::string_view text) {
    Meminfo m;
    bool total = false, avail = false;
    forEachLine(text, [&](std::string_view line) {
        std::string_view key;
        uint64_t v = 0;
        if (!keyValue(line, key, v))
            return;
        // Unknown keys are ignored, and a key that repeats keeps its last value.
        if (key == "MemTotal") {
            m.memTotal = v;
            total = true;
        } else if (key == "MemFree") {
            m.memFree = v;
        } else if (key == "MemAvailable") {
            m.memAvailable = v;
            avail = true;
        } else if (key == "Buffers") {
            m.buffers = v;
        } else if (key == "Cached") {
            m.cached = v;
        } else if (key == "SwapTotal") {
            m.swapTotal = v;
        } else if (key == "SwapFree") {
            m.swapFree = v;
        } else if (key == "CommitLimit") {
            m.commitLimit = v;
        } else if (key == "Committed_AS") {
            m.committedAs = v;
        } else if (key == "SReclaimable") {
            m.sReclaimable = v;
        } else if (key == "SUnreclaim") {
            m.sUnreclaim = v;
        } else if (key == "KernelStack") {
            m.kernelStack = v;
        } else if (key == "PageTables") {
            m.pageTables = v;
        }
    });
    if (!total)
        return std::nullopt;
    // Without MemAvailable the estimate is MemFree + Buffers + Cached, and either way it is
    // clamped to MemTotal.
    if (!avail)
        m.memAvailable = m.memFree + m.buffers + m.cached;
    m.memAvailable = std::min(m.memAvailable, m.memTotal);
    return m;
}

MemoryStatus memoryStatusFrom(const Meminfo& m, uint64_t addressSpace, uint64_t ownVirtualSize) {
    MemoryStatus s;
    s.totalPhys = m.memTotal;
    s.availPhys = std::min(m.memAvailable, m.memTotal);
    if (m.memTotal > 0) {
        const uint64_t used = m.memTotal - s.availPhys;
        // Integer percent of memory in use, truncated: 16 GiB total with 4 GiB available gives 75;
        // with MemTotal 0 the load stays 0.
        s.memoryLoad = static_cast<uint32_t>(used * 100 / m.memTotal);
    }
    s.totalSwap = m.swapTotal;
    s.freeSwap = std::min(m.swapFree, m.swapTotal);
    // The page-file totals are physical memory plus swap, each part clamped first.
    s.totalPageFile = s.totalPhys + s.totalSwap;
    s.availPageFile = s.availPhys + s.freeSwap;
    s.totalVirtual = addressSpace;
    // Yields 0 rather than wrapping when the process already uses the whole address space.
    s.availVirtual = addressSpace > ownVirtualSize ? addressSpace - ownVirtualSize : 0;
    return s;
}

StatusFields parseStatusFields(std::string_view text) {
    StatusFields s;
    forEachLine(text, [&](std::string_view line) {
        // Only "Vm" lines are parsed; hasRss records whether VmRSS appeared at all, since a
        // missing value and a zero both leave vmRss at 0.
        if (!line.starts_with("Vm"))
            return;
        std::string_view key;
        uint64_t v = 0;
        if (!keyValue(line, key, v))
            return;
        if (key == "VmPeak")
            s.vmPeak = v;
        else if (key == "VmSize")
            s.vmSize = v;
        else if (key == "VmHWM")
            s.vmHwm = v;
        else if (key == "VmRSS") {
            s.vmRss = v;
            s.hasRss = true;
        } else if (key == "VmData")
            s.vmData = v;
        else if (key == "VmStk")
            s.vmStk = v;
        else if (key == "VmPTE")
            s.vmPte = v;
        else if (key == "VmSwap")
            s.vmSwap = v;
    });
    return s;
}

ProcessMemoryCounters memoryCountersFrom(const StatusFields& s, uint64_t pageFaults) {
    ProcessMemoryCounters c;
    c.pageFaultCount = pageFaults;
    c.workingSetSize = s.vmRss;
    // Taking the maximum keeps every peak at least as large as its current value.
    c.peakWorkingSetSize = std::max(s.vmHwm, s.vmRss);
    c.quotaNonPagedPoolUsage = s.vmPte;
    c.quotaPeakNonPagedPoolUsage = s.vmPte;
    // Private data plus stack stands for the committed usage, with no separate peak.
    c.pagefileUsage = s.vmData + s.vmStk;
    c.peakPagefileUsage = c.pagefileUsage;
    c.virtualSize = s.vmSize;
    c.peakVirtualSize = std::max(s.vmPeak, s.vmSize);
    c.swapUsage = s.vmSwap;
    return c;
}

std::optional<SystemTimes> parseCpuLine(std::string_view procStat, long ticksPerSecond) {
    std::optional<SystemTimes> result;
    forEachLine(procStat, [&](std::string_view line) {
        // "cpu " with its blank matches only the aggregate line, not "cpu0" and the like, and only
        // the first match is used.
        if (result || !line.starts_with("cpu "))
            return;
        size_t pos = 3;
        // user nice system idle iowait irq softirq steal (guest and guest_nice are
        // already inside user and nice).
        int64_t v[8] = {};
        int n = 0;
        for (; n < 8; ++n) {
            skipBlanks(line, pos);
            // Reading stops at the first missing or negative field; later fields stay 0, and fewer
            // than four fields reject the line.
            if (!readInt(line, pos, v[n]) || v[n] < 0)
                break;
        }
        if (n < 4)
            return;
        auto t = [&](int i) { return ticksTo100ns(static_cast<uint64_t>(v[i]), ticksPerSecond); };
        SystemTimes s;
        s.idle = t(3) + t(4);
        s.user = t(0) + t(1);
        // Kernel time includes idle time: user 100, nice 0, system 50, idle 800, iowait 10 at 100
        // Hz give idle 81000000, user 10000000 and kernel 86000000.
        s.kernel = t(2) + t(5) + t(6) + t(7) + s.idle;
        result = s;
    });
    return result;
}

std::optional<LoadAvg> parseLoadavg(std::string_view text) {
    LoadAvg l;
    char* next = nullptr;
    const std::string copy(text); // strtod needs a terminated text
    const char* p = copy.c_str();
    double vals[3];
    for (double& v : vals) {
        // strtod skips leading blanks itself, so "0.52 0.58 0.59 2/1234 5678" yields three
        // averages; the trailing last-pid field is not read.
        v = std::strtod(p, &next);
        if (next == p)
            return std::nullopt;
        p = next;
    }
    l.one = vals[0];
    l.five = vals[1];
    l.fifteen = vals[2];
    std::string_view rest(p);
    size_t pos = 0;
    skipBlanks(rest, pos);
    int64_t running = 0, entities = 0;
    if (!readInt(rest, pos, running) || pos >= rest.size() || rest[pos] != '/')
        return std::nullopt;
    ++pos;
    if (!readInt(rest, pos, entities) || running < 0 || entities < 0)
        return std::nullopt;
    l.running = static_cast<uint32_t>(running);
    l.entities = static_cast<uint32_t>(entities);
    return l;
}

std::optional<uint64_t> parseFileNr(std::string_view text) {
    size_t pos = 0;
    skipBlanks(text, pos);
    int64_t allocated = 0, freeCount = 0;
    if (!readInt(text, pos, allocated) || allocated < 0)
        return std::nullopt;
    skipBlanks(text, pos);
    // A missing or bad free count counts as 0, and the result never goes below 0.
    if (!readInt(text, pos, freeCount) || freeCount < 0)
        freeCount = 0;
    return static_cast<uint64_t>(allocated > freeCount ? allocated - freeCount : 0);
}

PerformanceInfo performanceInfoFrom(const Meminfo& m, uint64_t pageSize, uint64_t handles,
                                    uint64_t processes, uint64_t threads) {
    PerformanceInfo p;
    // A page size of 0 is taken as 4096 so that the byte-to-page divisions cannot divide by zero;
    // every division truncates.
    if (pageSize == 0)
        pageSize = 4096;
    auto pages = [&](uint64_t bytes) { return bytes / pageSize; };
    p.pageSize = pageSize;
    p.commitTotal = pages(m.committedAs);
    p.commitLimit = pages(m.commitLimit);
    // The peak starts at the current total, so it is never below it until the caller supplies a
    // higher one.
    p.commitPeak = p.commitTotal;
    p.physicalTotal = pages(m.memTotal);
    p.physicalAvailable = pages(m.memAvailable);
    p.systemCache = pages(m.cached + m.buffers);
    p.kernelPaged = pages(m.sReclaimable);
    p.kernelNonpaged = pages(m.sUnreclaim + m.kernelStack + m.pageTables);
    p.kernelTotal = p.kernelPaged + p.kernelNonpaged;
    p.handleCount = handles;
    p.processCount = processes;
    p.threadCount = threads;
    return p;
}

} // namespace platform
