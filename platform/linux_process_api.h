#pragma once
// The process services on Linux: /proc for every reading, pidfds for signals,
// setpriority and sched_setaffinity on every thread, process_madvise for
// paging out. See platform/process_api.h for the contract.
#include "platform/process_api.h"

#include <atomic>

namespace platform {

class LinuxProcessApi final : public ProcessApi {
public:
    // Probes the kernel once (capabilities()).
    LinuxProcessApi();

    bool snapshot(std::vector<ProcessInfo>& out) override;
    std::optional<ProcessInfo> process(int pid) override;
    std::string imagePath(const ProcId& id) override;
    std::optional<uint64_t> workingSet(const ProcId& id) override;
    std::optional<ProcessMemoryCounters> memoryCounters(const ProcId& id) override;
    std::vector<ModuleInfo> modules(const ProcId& id) override;
    std::vector<int> threadIds(const ProcId& id) override;
    std::optional<PriorityClass> priorityClass(const ProcId& id) override;

    ProcessCapabilities capabilities() const override { return caps_; }
    std::optional<SystemTimes> systemTimes() override;
    int processorCount() override;
    std::optional<MemoryStatus> memoryStatus() override;
    // commitPeak is the highest commit total this object has read.
    std::optional<PerformanceInfo> performanceInfo() override;
    uint64_t systemClock() override;

protected:
    bool doSetNice(const ProcId& id, int nice) override;
    bool doSetAffinity(const ProcId& id, uint64_t mask) override;
    bool doSignal(const ProcId& id, Signal sig) override;
    bool doKill(const ProcId& id, std::chrono::milliseconds wait) override;
    bool doEmptyWorkingSet(const ProcId& id) override;
    bool doCompactOwnHeap() override;

private:
    ProcessCapabilities caps_;
    std::atomic<uint64_t> commitPeak_{0};
};

} // namespace platform
