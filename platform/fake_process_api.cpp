/*
 * Keeps one current process list and the current system readings under a single mutex. The
 * test-side setters, and each snapshot() that takes a queued frame, pass through installLocked,
 * which re-applies the per-identity effects stored in effects_. Read overrides find a process by
 * PID and then compare its start time. Action overrides pick their target through targetLocked, or
 * the same checks written inline for a trim, change the current frame and effects_, and append
 * each attempt to actions_ with its done flag.
 */
#include "platform/fake_process_api.h"

#include <algorithm>

namespace platform {

FakeProcessApi::FakeProcessApi(int ownPid) : ProcessApi(ownPid) {}

void FakeProcessApi::setOwnPid(int pid) {
    std::lock_guard lock(mutex_);
    ownPid_ = pid;
}

void FakeProcessApi::setFrame(FakeFrame frame) {
    std::lock_guard lock(mutex_);
    installLocked(std::move(frame));
}

void FakeProcessApi::setProcesses(std::vector<FakeProcess> processes) {
    // A frame holding only processes leaves the clock and the system readings as they were,
    // because installLocked replaces only the readings a frame carries.
    FakeFrame frame;
    frame.processes = std::move(processes);
    setFrame(std::move(frame));
}

void FakeProcessApi::queueFrame(FakeFrame frame) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(frame));
}

size_t FakeProcessApi::queuedFrames() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void FakeProcessApi::failNextSnapshot() {
    std::lock_guard lock(mutex_);
    // The flag is consumed by the next snapshot(), even when that call also installs a queued
    // frame.
    failNext_ = true;
}

void FakeProcessApi::setClock(uint64_t value) {
    std::lock_guard lock(mutex_);
    clock_ = value;
}

void FakeProcessApi::advanceClock(uint64_t delta) {
    std::lock_guard lock(mutex_);
    clock_ += delta;
}

void FakeProcessApi::setSystemTimes(std::optional<SystemTimes> t) {
    std::lock_guard lock(mutex_);
    systemTimes_ = t;
}

void FakeProcessApi::setMemoryStatus(std::optional<MemoryStatus> m) {
    std::lock_guard lock(mutex_);
    memory_ = m;
}

void FakeProcessApi::setPerformanceInfo(std::optional<PerformanceInfo> p) {
    std::lock_guard lock(mutex_);
    performance_ = p;
}

void FakeProcessApi::setProcessorCount(int n) {
    std::lock_guard lock(mutex_);
    // Zero or negative counts become 1, so doSetAffinity's usable mask always contains at least
    // bit 0.
    processors_ = n > 0 ? n : 1;
}

void FakeProcessApi::setCapabilities(ProcessCapabilities c) {
    std::lock_guard lock(mutex_);
    caps_ = c;
}

// Returns a copy, so a test can inspect it without holding the lock.
std::optional<FakeProcess> FakeProcessApi::current(int pid) const {
    std::lock_guard lock(mutex_);
    const FakeProcess* p = findLocked(pid);
    if (!p)
        return std::nullopt;
    return *p;
}

std::vector<FakeAction> FakeProcessApi::actions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

void FakeProcessApi::clearActions() {
    std::lock_guard lock(mutex_);
    actions_.clear();
}

// Caller holds mutex_. Effects are keyed by the full ProcId, so a reused PID with a new start time
// inherits none of them. An affinity effect is applied only when it is nonzero.
void FakeProcessApi::installLocked(FakeFrame frame) {
    processes_.clear();
    for (FakeProcess& p : frame.processes) {
        auto it = effects_.find(p.info.id());
        if (it != effects_.end()) {
            const Effects& e = it->second;
            if (e.ended)
                continue;
            if (e.nice)
                p.info.nice = *e.nice;
            if (e.state)
                p.info.state = *e.state;
            if (e.affinity)
                p.affinity = e.affinity;
        }
        processes_.push_back(std::move(p));
    }
    // A reading the frame leaves empty keeps its current value.
    if (frame.clock)
        clock_ = *frame.clock;
    if (frame.systemTimes)
        systemTimes_ = frame.systemTimes;
    if (frame.memory)
        memory_ = frame.memory;
    if (frame.performance)
        performance_ = frame.performance;
}

// Linear scan by PID alone; the start time is not checked, and with duplicate PIDs the first entry
// wins.
FakeProcess* FakeProcessApi::findLocked(int pid) {
    for (FakeProcess& p : processes_)
        if (p.info.pid == pid)
            return &p;
    return nullptr;
}

const FakeProcess* FakeProcessApi::findLocked(int pid) const {
    for (const FakeProcess& p : processes_)
        if (p.info.pid == pid)
            return &p;
    return nullptr;
}

// Refuses a start-time mismatch, a kernel thread and another user's process, matching the refusals
// the action overrides need.
FakeProcess* FakeProcessApi::targetLocked(const ProcId& id) {
    FakeProcess* p = findLocked(id.pid);
    if (!p || p->info.startTime != id.startTime || p->info.kernelThread || p->othersProcess)
        return nullptr;
    return p;
}

void FakeProcessApi::recordLocked(FakeActionKind kind, const ProcId& id, uint64_t value,
                                  bool done) {
    actions_.push_back({kind, id, value, done});
}

// Marking the identity as ended makes installLocked drop it from every later frame. The erase
// invalidates pointers into processes_, so callers must not use their FakeProcess pointer
// afterwards.
void FakeProcessApi::endLocked(const ProcId& id) {
    effects_[id].ended = true;
    std::erase_if(processes_, [&](const FakeProcess& p) { return p.info.id() == id; });
}

bool FakeProcessApi::snapshot(std::vector<ProcessInfo>& out) {
    std::lock_guard lock(mutex_);
    // The queued frame is installed before the failure check, so a failing snapshot still uses up
    // one frame.
    if (!queue_.empty()) {
        installLocked(std::move(queue_.front()));
        queue_.pop_front();
    }
    // Cleared before the failure return, so a failed call leaves out empty.
    out.clear();
    if (failNext_) {
        failNext_ = false;
        return false;
    }
    for (const FakeProcess& p : processes_)
        out.push_back(p.info);
    return true;
}

std::optional<ProcessInfo> FakeProcessApi::process(int pid) {
    std::lock_guard lock(mutex_);
    // PIDs of 0 and below are never looked up.
    const FakeProcess* p = pid > 0 ? findLocked(pid) : nullptr;
    if (!p)
        return std::nullopt;
    return p->info;
}

std::string FakeProcessApi::imagePath(const ProcId& id) {
    std::lock_guard lock(mutex_);
    const FakeProcess* p = findLocked(id.pid);
    if (!p || p->info.startTime != id.startTime || p->othersProcess || p->info.kernelThread)
        return {};
    return p->imagePath;
}

std::optional<uint64_t> FakeProcessApi::workingSet(const ProcId& id) {
    std::lock_guard lock(mutex_);
    const FakeProcess* p = findLocked(id.pid);
    // Only the identity is checked, so kernel threads and other users' processes still report a
    // working set.
    if (!p || p->info.startTime != id.startTime)
        return std::nullopt;
    return p->info.workingSet;
}

std::optional<ProcessMemoryCounters> FakeProcessApi::memoryCounters(const ProcId& id) {
    std::lock_guard lock(mutex_);
    const FakeProcess* p = findLocked(id.pid);
    if (!p || p->info.startTime != id.startTime || p->info.kernelThread)
        return std::nullopt;
    if (p->memory)
        return p->memory;
    // Without scripted counters, only the working set and its peak are filled, both from
    // info.workingSet.
    ProcessMemoryCounters c;
    c.workingSetSize = c.peakWorkingSetSize = p->info.workingSet;
    return c;
}

std::vector<ModuleInfo> FakeProcessApi::modules(const ProcId& id) {
    std::lock_guard lock(mutex_);
    const FakeProcess* p = findLocked(id.pid);
    if (!p || p->info.startTime != id.startTime || p->othersProcess)
        return {};
    return p->modules;
}

std::vector<int> FakeProcessApi::threadIds(const ProcId& id) {
    std::lock_guard lock(mutex_);
    const FakeProcess* p = findLocked(id.pid);
    if (!p || p->info.startTime != id.startTime)
        return {};
    // An empty list stands for the main thread, whose ID equals the PID.
    if (p->threadIds.empty())
        return {p->info.pid};
    return p->threadIds;
}

std::optional<PriorityClass> FakeProcessApi::priorityClass(const ProcId& id) {
    std::lock_guard lock(mutex_);
    const FakeProcess* p = findLocked(id.pid);
    if (!p || p->info.startTime != id.startTime)
        return std::nullopt;
    // Read from the current nice, so it reflects any earlier doSetNice on this identity.
    return priorityClassOfNice(p->info.nice);
}

ProcessCapabilities FakeProcessApi::capabilities() const {
    std::lock_guard lock(mutex_);
    return caps_;
}

std::optional<SystemTimes> FakeProcessApi::systemTimes() {
    std::lock_guard lock(mutex_);
    return systemTimes_;
}

int FakeProcessApi::processorCount() {
    std::lock_guard lock(mutex_);
    return processors_;
}

std::optional<MemoryStatus> FakeProcessApi::memoryStatus() {
    std::lock_guard lock(mutex_);
    return memory_;
}

std::optional<PerformanceInfo> FakeProcessApi::performanceInfo() {
    std::lock_guard lock(mutex_);
    return performance_;
}

uint64_t FakeProcessApi::systemClock() {
    std::lock_guard lock(mutex_);
    return clock_;
}

bool FakeProcessApi::doSetNice(const ProcId& id, int nice) {
    std::lock_guard lock(mutex_);
    FakeProcess* p = targetLocked(id);
    const auto cls = priorityClassOfNice(nice);
    // A nice with no matching class records code 0. The action is recorded even when it is
    // refused.
    const uint64_t code = cls ? priorityClassCode(*cls) : 0;
    // With refuseRaise, only a lower nice than the current one is refused. For example, at nice 5
    // a request for 0 fails, while 5 or 10 succeeds.
    const bool done = p && !(p->refuseRaise && nice < p->info.nice);
    if (done) {
        p->info.nice = nice;
        effects_[id].nice = nice;
    }
    recordLocked(FakeActionKind::SetPriority, id, code, done);
    return done;
}

bool FakeProcessApi::doSetAffinity(const ProcId& id, uint64_t mask) {
    std::lock_guard lock(mutex_);
    FakeProcess* p = targetLocked(id);
    // The guard at 64 avoids shifting by the full width. With 4 processors, usable is 0b1111: a
    // mask of 0b110000 is refused, and 0b10110 is stored as 0b0110. The log keeps the mask exactly
    // as requested.
    const uint64_t usable = processors_ >= 64 ? ~uint64_t{0} : (uint64_t{1} << processors_) - 1;
    const bool done = p && (mask & usable) != 0;
    if (done) {
        p->affinity = mask & usable;
        effects_[id].affinity = p->affinity;
    }
    recordLocked(FakeActionKind::SetAffinity, id, mask, done);
    return done;
}

bool FakeProcessApi::doSignal(const ProcId& id, Signal sig) {
    std::lock_guard lock(mutex_);
    FakeProcess* p = targetLocked(id);
    const bool done = p != nullptr;
    switch (sig) {
    case Signal::Stop:
        // Assigning to the optional returns the optional itself, so the dereference yields the 'T'
        // just stored in both the frame and effects_.
        if (done)
            p->info.state = *(effects_[id].state = 'T');
        recordLocked(FakeActionKind::Suspend, id, 0, done);
        break;
    case Signal::Continue:
        if (done)
            p->info.state = *(effects_[id].state = 'S');
        recordLocked(FakeActionKind::Resume, id, 0, done);
        break;
    case Signal::Terminate:
        // The record comes first because endLocked may remove the process. Here done means the
        // request was delivered, not that the process ended.
        recordLocked(FakeActionKind::AskToEnd, id, 0, done);
        // A stopped process does not end on this request, and neither does one marked
        // ignoresAskToEnd.
        if (done && !p->ignoresAskToEnd && p->info.state != 'T')
            endLocked(id);
        break;
    }
    return done;
}

bool FakeProcessApi::doKill(const ProcId& id, std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    const bool done = targetLocked(id) != nullptr;
    // The wait is only recorded; the fake ends the process at once, whatever its state.
    recordLocked(FakeActionKind::Terminate, id, static_cast<uint64_t>(wait.count()), done);
    if (done)
        endLocked(id);
    return done;
}

bool FakeProcessApi::doEmptyWorkingSet(const ProcId& id) {
    std::lock_guard lock(mutex_);
    FakeProcess* p = findLocked(id.pid);
    const bool done =
        p && p->info.startTime == id.startTime && !p->info.kernelThread && !p->othersProcess;
    // Without workingSetAfterTrim the trim still succeeds but changes nothing. It is not stored in
    // effects_, so the next frame shows the scripted value.
    if (done && p->workingSetAfterTrim) {
        p->info.workingSet = *p->workingSetAfterTrim;
        if (p->memory)
            p->memory->workingSetSize = *p->workingSetAfterTrim;
    }
    recordLocked(FakeActionKind::EmptyWorkingSet, id, 0, done);
    return done;
}

bool FakeProcessApi::doCompactOwnHeap() {
    std::lock_guard lock(mutex_);
    // Always succeeds. It is recorded under our own PID with start time 0.
    recordLocked(FakeActionKind::CompactOwnHeap, {ownPid_, 0}, 0, true);
    return true;
}

} // namespace platform
