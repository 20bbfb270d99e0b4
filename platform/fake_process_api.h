#pragma once
// A scripted ProcessApi for tests and benchmarks: the processes and system
// readings come from frames that the test sets, and every action that reaches
// the process layer is recorded, so a test can drive the monitoring tick
// through an exact scenario, frame after frame, and check what it asked for.
//
// Frames: setFrame() makes a frame current at once; queueFrame() lines frames
// up, and each snapshot() first moves to the next queued frame, so one frame
// stands for one tick. A frame's optional system readings replace the current
// ones when it becomes current; readings it leaves empty stay as they were.
//
// Effects: actions change the current frame as the real system would (nice of
// the process, stopped state, affinity, working set after a trim, a process
// that ended). Nice, stopped state, affinity and the end of a process stick to
// its identity: a later frame that lists the same ProcId shows them, and a
// process that was killed is left out of later frames. A trim changes only
// the current frame; the next frame's working set is what the test wrote.
//
// Refusals: the shared rules of ProcessApi apply (PID 0 or below, PID 1, our
// own process, kernel threads); a process marked `othersProcess` behaves as a
// process of another user: its path and modules cannot be read and every
// action on it fails. Refused actions that reach the fake are recorded with
// done = false; those that ProcessApi refuses by PID never reach it.
#include "platform/process_api.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct FakeProcess {
    ProcessInfo info; // pid, startTime, name, times, nice, state, workingSet, ...
    std::string imagePath;
    std::optional<ProcessMemoryCounters> memory; // default: working set from info
    std::vector<ModuleInfo> modules;
    std::vector<int> threadIds;   // empty: the main thread only
    uint64_t affinity = 0;        // mask last set (0 = never)
    bool othersProcess = false;   // another user's process
    bool refuseRaise = false;     // a lower nice than now is refused (no right to raise)
    bool ignoresAskToEnd = false; // SIGTERM does not end it
    std::optional<uint64_t> workingSetAfterTrim; // what an emptying leaves
};

struct FakeFrame {
    std::vector<FakeProcess> processes;
    std::optional<uint64_t> clock;
    std::optional<SystemTimes> systemTimes;
    std::optional<MemoryStatus> memory;
    std::optional<PerformanceInfo> performance;
};

enum class FakeActionKind {
    SetPriority, // value: the class's code (0x40, 0x4000, ...)
    SetAffinity, // value: the mask
    Suspend,     // a stop that was sent (the first counted suspension)
    Resume,      // a continue that was sent (the last suspension taken back)
    Terminate,   // value: the wait in milliseconds
    AskToEnd,
    EmptyWorkingSet,
    CompactOwnHeap,
};

struct FakeAction {
    FakeActionKind kind;
    ProcId id;
    uint64_t value = 0;
    bool done = false;
};

class FakeProcessApi final : public ProcessApi {
public:
    explicit FakeProcessApi(int ownPid = 4242);

    // Set up before the fake is shared with other threads.
    void setOwnPid(int pid);
    void setFrame(FakeFrame frame);
    void setProcesses(std::vector<FakeProcess> processes);
    void queueFrame(FakeFrame frame);
    size_t queuedFrames() const;
    // The next snapshot() fails (returns false with nothing), once.
    void failNextSnapshot();

    void setClock(uint64_t value);
    void advanceClock(uint64_t delta);
    void setSystemTimes(std::optional<SystemTimes> t);
    void setMemoryStatus(std::optional<MemoryStatus> m);
    void setPerformanceInfo(std::optional<PerformanceInfo> p);
    void setProcessorCount(int n);
    void setCapabilities(ProcessCapabilities c);

    // The process as it is now in the current frame, effects included.
    std::optional<FakeProcess> current(int pid) const;
    std::vector<FakeAction> actions() const;
    void clearActions();

    bool snapshot(std::vector<ProcessInfo>& out) override;
    std::optional<ProcessInfo> process(int pid) override;
    std::string imagePath(const ProcId& id) override;
    std::optional<uint64_t> workingSet(const ProcId& id) override;
    std::optional<ProcessMemoryCounters> memoryCounters(const ProcId& id) override;
    std::vector<ModuleInfo> modules(const ProcId& id) override;
    std::vector<int> threadIds(const ProcId& id) override;
    std::optional<PriorityClass> priorityClass(const ProcId& id) override;

    ProcessCapabilities capabilities() const override;
    std::optional<SystemTimes> systemTimes() override;
    int processorCount() override;
    std::optional<MemoryStatus> memoryStatus() override;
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
    struct Effects {
        std::optional<int> nice;
        std::optional<char> state;
        uint64_t affinity = 0;
        bool ended = false;
    };

    void installLocked(FakeFrame frame);
    FakeProcess* findLocked(int pid);
    const FakeProcess* findLocked(int pid) const;
    // The process with this identity that actions may touch; null otherwise.
    FakeProcess* targetLocked(const ProcId& id);
    void recordLocked(FakeActionKind kind, const ProcId& id, uint64_t value, bool done);
    void endLocked(const ProcId& id);

    mutable std::mutex mutex_;
    std::vector<FakeProcess> processes_;
    std::deque<FakeFrame> queue_;
    std::unordered_map<ProcId, Effects, ProcIdHash> effects_;
    std::vector<FakeAction> actions_;
    bool failNext_ = false;
    uint64_t clock_ = 0;
    std::optional<SystemTimes> systemTimes_;
    std::optional<MemoryStatus> memory_;
    std::optional<PerformanceInfo> performance_;
    int processors_ = 1;
    ProcessCapabilities caps_{true, true, true};
};

} // namespace platform
