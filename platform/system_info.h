#pragma once
// System-wide readings from /proc for the monitoring tick and the statistics:
// plain functions, each a read of one or two small files.
#include "platform/proc_parse.h"
#include "platform/process_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

long clockTicksPerSecond();
uint64_t pageSize();

// The CPUs we may run on, ascending. Processor k of an affinity mask is the
// k-th of them.
std::vector<int> allowedCpus();
// The number of processors: the size of our own allowed set, at least 1.
int processorCount();

std::optional<SystemTimes> readSystemTimes();
std::optional<MemoryStatus> readMemoryStatus();
std::optional<LoadAvg> readLoadavg();
// Open files of the whole system.
std::optional<uint64_t> readOpenFileHandles();
// The number of processes (numeric entries of /proc).
uint64_t countProcesses();
// commitPeak is the commit total of this reading; a reader that keeps a peak
// over time raises it (LinuxProcessApi does).
std::optional<PerformanceInfo> readPerformanceInfo();

// The wall clock in 100 ns units since 1970; only differences mean anything.
uint64_t systemClock100ns();

// The whole text of a small file such as those in /proc; false when it cannot
// be opened or read.
bool readTextFile(const char* path, std::string& out);

} // namespace platform
