// The /proc parsers and the system readings built on them.
#include "platform/proc_parse.h"
#include "platform/system_info.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Fields 3 to 24 of a stat line after the name, with a few of them filled in.
std::string statTail(char state, int ppid, uint64_t flags, int utime, int stime, int nice,
                     int threads, uint64_t start, int rss) {
    // The string starts at field 3, the state, right after ") ". The fixed numbers fill the fields
    // in between: "7 7 0 -1" are the process group, session, terminal and terminal process group,
    // and "2000 300 5 1" are minor faults, child minor faults, major faults and child major
    // faults. "0 0 20" are the child user and system times and the priority, and 12345678 is the
    // virtual size. The line goes on past the resident set with further fields and a line feed, as
    // a kernel line does.
    return std::string(" ") + state + " " + std::to_string(ppid) + " 7 7 0 -1 " +
           std::to_string(flags) + " 2000 300 5 1 " + std::to_string(utime) + " " +
           std::to_string(stime) + " 0 0 20 " + std::to_string(nice) + " " +
           std::to_string(threads) + " 0 " + std::to_string(start) + " 12345678 " +
           std::to_string(rss) + " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0\n";
}

} // namespace

// Each name here contains blanks, ')', '(', a line feed, nothing at all, or text shaped like a
// whole stat line. The tail that follows has no ')', so the expected fields only come out when the
// name is taken to end at the line's last ')'.
TEST(StatLine, NamesWithBlanksParenthesesAndLineFeeds) {
    struct Case {
        std::string comm;
    } cases[] = {{"bash"},
                 {"Web Content"},
                 {"a) S 1 (b"},
                 {")"},
                 {"two\nlines"},
                 {""},
                 {"x) R 99 7 7 0 -1 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ("}};
    for (const Case& c : cases) {
        const std::string line =
            "4321 (" + c.comm + ")" + statTail('S', 17, 0x400040, 150, 75, -5, 3, 98765, 900);
        StatLine s;
        ASSERT_TRUE(parseStatLine(line, s)) << c.comm;
        EXPECT_EQ(s.pid, 4321);
        EXPECT_EQ(s.comm, c.comm);
        EXPECT_EQ(s.state, 'S');
        EXPECT_EQ(s.ppid, 17);
        EXPECT_EQ(s.minflt, 2000u);
        EXPECT_EQ(s.majflt, 5u);
        EXPECT_EQ(s.utime, 150u);
        EXPECT_EQ(s.stime, 75u);
        EXPECT_EQ(s.nice, -5);
        EXPECT_EQ(s.threads, 3u);
        EXPECT_EQ(s.startTime, 98765u);
        EXPECT_EQ(s.rssPages, 900);
        EXPECT_EQ(s.flags & kPfKthread, 0u);
    }
}

TEST(StatLine, KernelThreadFlagAndLargeValues) {
    const std::string line =
        "2 (kthreadd)" + statTail('S', 0, 0x208040, 0, 0, 0, 1, 4294967396ULL, 0);
    StatLine s;
    ASSERT_TRUE(parseStatLine(line, s));
    EXPECT_NE(s.flags & kPfKthread, 0u);
    // 4294967396 is 2^32 + 100, so a start time held in 32 bits would come out as 100.
    EXPECT_EQ(s.startTime, 4294967396ULL); // past 32 bits
}

TEST(StatLine, RejectsTruncatedAndMalformedLines) {
    const std::string good = "4321 (bash)" + statTail('S', 1, 0, 1, 1, 0, 1, 5, 9);
    // Each line lacks something a stat line needs: any text, a closing ')', an opening '(', a
    // numeric PID, a blank after ')', the fields from the virtual size on, or a numeric user time.
    const std::string bad[] = {
        "",
        "4321 (bash",
        "4321 bash) S 1",
        "(bash)" + statTail('S', 1, 0, 1, 1, 0, 1, 5, 9),
        "x4321 (bash)" + statTail('S', 1, 0, 1, 1, 0, 1, 5, 9),
        "4321 (bash)S 1 7 7 0 -1 0",
        good.substr(0, good.find(" 12345678")), // cut before the resident set
        "4321 (bash) S 1 7 7 0 -1 0 2000 300 5 1 x 75",
    };
    StatLine s;
    // The good line is checked first with the same StatLine, so each failure below comes from the
    // line itself.
    EXPECT_TRUE(parseStatLine(good, s));
    for (const std::string& line : bad)
        EXPECT_FALSE(parseStatLine(line, s)) << line;
}

TEST(StatLine, TicksBecomeHundredNanoseconds) {
    // The result is ticks times 10^7 divided by the tick rate: 150 ticks at 100 Hz give
    // 1,500,000,000 / 100 = 15,000,000.
    EXPECT_EQ(ticksTo100ns(150, 100), 15000000u); // 1.5 s
    EXPECT_EQ(ticksTo100ns(250, 250), 10000000u); // 1 s
    // 10^7 / 300 is not a whole number, so only multiplying before dividing gives exactly
    // 10,000,000 for 300 ticks at 300 Hz.
    EXPECT_EQ(ticksTo100ns(300, 300), 10000000u); // a rate that does not divide 10^7
    // 10^7 / 300 = 33333.3, truncated to 33333.
    EXPECT_EQ(ticksTo100ns(1, 300), 33333u);
    // Fifty years at 100 Hz is 157,680,000,000 ticks, or 1.5768 × 10^18 in 100 ns units, which is
    // still below 2^64.
    EXPECT_EQ(ticksTo100ns(100ULL * 86400 * 365 * 50, 100), 10000000ULL * 86400 * 365 * 50);
}

namespace {
// The sample holds 13 mappings and one line that is no mapping. Anonymous lines end in a blank
// after inode 0, and one file name has a blank and a " (deleted)" suffix. The guard page has no
// access bits, and the executable's three mappings appear after libc's.
const char* kMaps =
    "55d0c1000000-55d0c1021000 rw-p 00000000 00:00 0                          [heap]\n"
    "7f0000000000-7f0000100000 rw-p 00000000 00:00 0 \n"
    "7f0000100000-7f0000101000 ---p 00000000 00:00 0 \n"
    "7f0000200000-7f0000228000 r--p 00000000 08:01 2222                       "
    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f0000228000-7f00003bd000 r-xp 00028000 08:01 2222                       "
    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f0000400000-7f0000401000 r--p 00000000 08:01 3333                       "
    "/tmp/my lib.so (deleted)\n"
    "7f0000500000-7f0000502000 r--p 00000000 08:01 1311                       /opt/app/prog\n"
    "7f0000502000-7f0000505000 r-xp 00002000 08:01 1311                       /opt/app/prog\n"
    "7f0000505000-7f0000506000 rw-p 00005000 08:01 1311                       /opt/app/prog\n"
    "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]\n"
    "7ffd000f0000-7ffd000f4000 r--p 00000000 00:00 0                          [vvar]\n"
    "7ffd000f4000-7ffd000f6000 r-xp 00000000 00:00 0                          [vdso]\n"
    "not a mapping line\n"
    "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]\n";
} // namespace

TEST(Maps, ModulesAreDistinctFilesWithTheImageFirst) {
    const auto maps = parseMaps(kMaps);
    // The line that is no mapping is dropped, leaving 13.
    ASSERT_EQ(maps.size(), 13u);
    // Only file-backed mappings become modules, one per distinct path. The image named here comes
    // first even though its lines follow libc's.
    const auto mods = modulesFromMaps(maps, "/opt/app/prog");
    ASSERT_EQ(mods.size(), 3u);
    EXPECT_EQ(mods[0].path, "/opt/app/prog");
    EXPECT_EQ(mods[0].base, 0x7f0000500000u);
    // A module spans from its lowest start to its highest end: 0x7f0000506000 - 0x7f0000500000 =
    // 0x6000 across three mappings, and for libc 0x7f00003bd000 - 0x7f0000200000 = 0x1bd000.
    EXPECT_EQ(mods[0].size, 0x6000u);
    EXPECT_EQ(mods[1].path, "/usr/lib/x86_64-linux-gnu/libc.so.6");
    EXPECT_EQ(mods[1].base, 0x7f0000200000u);
    EXPECT_EQ(mods[1].size, 0x1bd000u);
    EXPECT_EQ(mods[2].path, "/tmp/my lib.so"); // blank kept, " (deleted)" gone
    EXPECT_EQ(mods[2].size, 0x1000u);
}

TEST(Maps, PageoutSkipsGuardPagesAndKernelMappings) {
    // Ranges stay one per mapping and are not merged per file: the nine expected are the heap, the
    // anonymous mapping, libc's two mappings, the deleted file, the executable's three mappings
    // and the stack.
    const auto ranges = pageoutRanges(parseMaps(kMaps));
    auto has = [&](uint64_t start) {
        for (const auto& r : ranges)
            if (r.start == start)
                return true;
        return false;
    };
    EXPECT_TRUE(has(0x55d0c1000000u));  // heap
    EXPECT_TRUE(has(0x7f0000000000u));  // anonymous
    EXPECT_TRUE(has(0x7f0000228000u));  // file
    EXPECT_TRUE(has(0x7f0000400000u));  // deleted file
    EXPECT_TRUE(has(0x7ffd00000000u));  // stack
    EXPECT_FALSE(has(0x7f0000100000u)); // guard page
    EXPECT_FALSE(has(0x7ffd000f0000u)); // [vvar]
    EXPECT_FALSE(has(0x7ffd000f4000u)); // [vdso]
    // [vsyscall] is also left out.
    EXPECT_FALSE(has(0xffffffffff600000u));
    EXPECT_EQ(ranges.size(), 9u);
    // The first range is the heap: 0x55d0c1021000 - 0x55d0c1000000 = 0x21000.
    EXPECT_EQ(ranges[0].length, 0x21000u);
}

TEST(Meminfo, SixtyFourBitBytesLoadAndPageFile) {
    const char* text = "MemTotal:       24682076 kB\n"
                       "MemFree:        20000000 kB\n"
                       "MemAvailable:   12341038 kB\n"
                       "Buffers:            1856 kB\n"
                       "Cached:           318668 kB\n"
                       "SwapTotal:       8388604 kB\n"
                       "SwapFree:        8388000 kB\n"
                       "SReclaimable:      66836 kB\n"
                       "SUnreclaim:        31684 kB\n"
                       "KernelStack:        2980 kB\n"
                       "PageTables:         1508 kB\n"
                       "CommitLimit:    12341036 kB\n"
                       "Committed_AS:      97096 kB\n"
                       "HugePages_Total:       0\n";
    const auto m = parseMeminfo(text);
    ASSERT_TRUE(m);
    // The two extra numbers are the virtual total and the part taken from it to give availVirtual.
    const auto s = memoryStatusFrom(*m, 1ULL << 47, 1ULL << 30);
    EXPECT_EQ(s.totalPhys, 24682076ULL * 1024);
    EXPECT_EQ(s.availPhys, 12341038ULL * 1024);
    // (24682076 - 12341038) / 24682076 is exactly one half, so the load is 50.
    EXPECT_EQ(s.memoryLoad, 50u);
    // The page file counts RAM plus swap, for both total and free.
    EXPECT_EQ(s.totalPageFile, (24682076ULL + 8388604) * 1024);
    EXPECT_EQ(s.availPageFile, (12341038ULL + 8388000) * 1024);
    EXPECT_EQ(s.totalVirtual, 1ULL << 47);
    EXPECT_EQ(s.availVirtual, (1ULL << 47) - (1ULL << 30));

    // With 4096-byte pages, each page is 4 kB, so every kB figure is divided by 4 to give a page
    // count; 515 is expected back as the handle count.
    const auto p = performanceInfoFrom(*m, 4096, 515, 130, 182);
    EXPECT_EQ(p.physicalTotal, 24682076ULL / 4);
    EXPECT_EQ(p.kernelPaged, 66836u / 4);
    // Nonpaged kernel memory is SUnreclaim plus KernelStack plus PageTables.
    EXPECT_EQ(p.kernelNonpaged, (31684u + 2980 + 1508) / 4);
    EXPECT_EQ(p.kernelTotal, p.kernelPaged + p.kernelNonpaged);
    // The system cache is Cached plus Buffers.
    EXPECT_EQ(p.systemCache, (318668u + 1856) / 4);
    EXPECT_EQ(p.commitLimit, 12341036u / 4);
    EXPECT_EQ(p.handleCount, 515u);
}

TEST(Meminfo, OlderKernelWithoutAvailableAndBrokenText) {
    const auto m = parseMeminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\n"
                                "Cached: 250 kB\n");
    ASSERT_TRUE(m);
    // Without MemAvailable, the available figure is MemFree + Buffers + Cached = 100 + 50 + 250 =
    // 400 kB.
    EXPECT_EQ(m->memAvailable, 400u * 1024);
    // (1000 - 400) / 1000 gives a load of 60.
    EXPECT_EQ(memoryStatusFrom(*m, 0, 0).memoryLoad, 60u);
    // MemTotal is required; free memory alone does not parse.
    EXPECT_FALSE(parseMeminfo("MemFree: 100 kB\n"));
    EXPECT_FALSE(parseMeminfo(""));
}

TEST(SystemTimes, CpuLineSumsAsTheOtherPlatformCountsThem) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    const auto t =
        parseCpuLine("cpu  100 20 300 4000 50 6 7 8 9 10\ncpu0 1 2 3 4 5 6 7 8 0 0\n", 100);
    ASSERT_TRUE(t);
    // User time is user plus nice: 100 + 20 = 120.
    EXPECT_EQ(t->user, 120u * 100000);
    // Idle time is idle plus iowait: 4000 + 50 = 4050.
    EXPECT_EQ(t->idle, 4050u * 100000);
    // Kernel time is system + irq + softirq + steal plus the idle sum, while guest and guest_nice
    // are left out. The expected values come from the aggregate "cpu" line alone.
    EXPECT_EQ(t->kernel, (300u + 6 + 7 + 8 + 4050) * 100000);
    // Text with no cpu line gives nothing.
    EXPECT_FALSE(parseCpuLine("intr 1 2 3\n", 100));
}

TEST(SystemTimes, LoadavgAndOpenFiles) {
    // The fields are the three load averages, running/total scheduling entities and the last PID.
    const auto l = parseLoadavg("0.99 0.36 0.14 3/182 7726\n");
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->one, 0.99);
    EXPECT_EQ(l->running, 3u);
    EXPECT_EQ(l->entities, 182u);
    EXPECT_FALSE(parseLoadavg("garbage"));
    // Only the first field of file-nr, the open handles, is read.
    EXPECT_EQ(parseFileNr("515\t0\t2465471\n"), 515u);
    EXPECT_FALSE(parseFileNr(""));
}

TEST(SystemTimes, LiveReadingsHangTogether) {
    const auto a = readSystemTimes();
    ASSERT_TRUE(a);
    // Kernel time includes idle time, so it can never be below it.
    EXPECT_GE(a->kernel, a->idle);
    const auto b = readSystemTimes();
    ASSERT_TRUE(b);
    EXPECT_GE(b->idle, a->idle);
    EXPECT_GE(b->kernel + b->user, a->kernel + a->user);

    // The processor count must equal the number of CPUs the process may run on.
    EXPECT_EQ(static_cast<size_t>(processorCount()), allowedCpus().size());
    const auto m = readMemoryStatus();
    ASSERT_TRUE(m);
    EXPECT_GT(m->totalPhys, 0u);
    EXPECT_LE(m->availPhys, m->totalPhys);
    EXPECT_LE(m->memoryLoad, 100u);
    EXPECT_LT(m->availVirtual, m->totalVirtual);
    const auto p = readPerformanceInfo();
    ASSERT_TRUE(p);
    EXPECT_GT(p->processCount, 0u);
    // Every process has at least one thread.
    EXPECT_GE(p->threadCount, p->processCount);
    EXPECT_EQ(p->pageSize, pageSize());
}

TEST(PriorityClasses, NiceValuesAndStoredNumbers) {
    struct Case {
        PriorityClass cls;
        uint32_t code;
        int nice;
    } cases[] = {{PriorityClass::Idle, 0x40, 19},  {PriorityClass::BelowNormal, 0x4000, 10},
                 {PriorityClass::Normal, 0x20, 0}, {PriorityClass::AboveNormal, 0x8000, -5},
                 {PriorityClass::High, 0x80, -10}, {PriorityClass::Realtime, 0x100, -20}};
    for (const Case& c : cases) {
        EXPECT_EQ(priorityClassCode(c.cls), c.code);
        EXPECT_EQ(priorityClassFromCode(c.code), c.cls);
        EXPECT_EQ(niceOf(c.cls), c.nice);
        EXPECT_EQ(priorityClassOfNice(c.nice), c.cls);
    }
    // Only the six exact nice values map to a class; values between them, such as 3 or -1, give
    // none.
    EXPECT_FALSE(priorityClassOfNice(3));
    EXPECT_FALSE(priorityClassOfNice(-1));
    EXPECT_FALSE(priorityClassFromCode(0));
    EXPECT_FALSE(priorityClassFromCode(0x1234));
}
