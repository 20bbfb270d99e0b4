/*
 * Carries out the platform-neutral part of the process actions. Each public action first applies
 * the PID refusals, then hands the work to a protected primitive that the platform subclass
 * supplies. suspend, resume, terminate and suspendedByUs share one per-identity suspension count
 * under one mutex, so a process we stopped several times is continued only by the matching last
 * resume.
 */
#include "platform/process_api.h"

namespace platform {

bool ProcessApi::isProtected(const ProcessInfo& p, int ownPid) {
    // PID 0 and negative PIDs fall under the first test as well.
    return p.pid <= 1 || p.pid == ownPid || p.kernelThread;
}

bool ProcessApi::refusedTarget(const ProcId& id) const {
    return id.pid <= 1 || id.pid == ownPid_;
}

std::optional<ProcId> ProcessApi::identify(int pid) {
    if (pid <= 0)
        return std::nullopt;
    const auto p = process(pid);
    if (!p)
        return std::nullopt;
    return p->id();
}

bool ProcessApi::setPriorityClass(const ProcId& id, PriorityClass cls) {
    if (id.pid <= 0)
        return false;
    // Our own process may be raised to High although refusedTarget rejects it: with ownPid_ 4321,
    // High passes and gets nice -10, while Idle for 4321 is refused.
    const bool ownHigh = id.pid == ownPid_ && cls == PriorityClass::High;
    if (refusedTarget(id) && !ownHigh)
        return false;
    return doSetNice(id, niceOf(cls));
}

bool ProcessApi::setAffinity(const ProcId& id, uint64_t mask) {
    if (refusedTarget(id) || mask == 0)
        return false;
    return doSetAffinity(id, mask);
}

bool ProcessApi::suspend(const ProcId& id) {
    if (refusedTarget(id))
        return false;
    std::lock_guard lock(suspendMutex_);
    auto it = suspendCounts_.find(id);
    if (it != suspendCounts_.end()) {
        ++it->second;
        return true;
    }
    // A process that is already stopped was stopped by someone else; we must
    // not take it over, or our resume would continue it against their will.
    const auto p = process(id.pid);
    if (!p || p->startTime != id.startTime || p->kernelThread)
        return false;
    // Stopped, traced, zombie and dead processes are left alone. The count is created only after
    // the stop signal was delivered, so a failed stop leaves nothing counted.
    if (p->state == 'T' || p->state == 't' || p->state == 'Z' || p->state == 'X')
        return false;
    if (!doSignal(id, Signal::Stop))
        return false;
    suspendCounts_.emplace(id, 1);
    return true;
}

bool ProcessApi::resume(const ProcId& id) {
    if (refusedTarget(id))
        return false;
    std::lock_guard lock(suspendMutex_);
    auto it = suspendCounts_.find(id);
    if (it == suspendCounts_.end())
        return false;
    // Suspensions still held keep the process stopped: two suspends and then one resume leave the
    // count at 1 and send nothing.
    if (--it->second > 0)
        return true;
    suspendCounts_.erase(it);
    return doSignal(id, Signal::Continue);
}

std::vector<ProcId> ProcessApi::suspendedByUs() const {
    std::lock_guard lock(suspendMutex_);
    std::vector<ProcId> out;
    out.reserve(suspendCounts_.size());
    for (const auto& [id, count] : suspendCounts_)
        out.push_back(id);
    return out;
}

bool ProcessApi::terminate(const ProcId& id, std::chrono::milliseconds wait) {
    if (refusedTarget(id))
        return false;
    const bool ended = doKill(id, wait);
    if (ended) {
        std::lock_guard lock(suspendMutex_);
        // A process that really ended leaves the count, so suspendedByUs no longer offers it for
        // resuming at exit.
        suspendCounts_.erase(id);
    }
    return ended;
}

bool ProcessApi::askToEnd(const ProcId& id) {
    if (refusedTarget(id))
        return false;
    return doSignal(id, Signal::Terminate);
}

bool ProcessApi::emptyWorkingSet(const ProcId& id) {
    if (id.pid <= 0)
        return false;
    return doEmptyWorkingSet(id);
}

bool ProcessApi::compactOwnHeap() {
    return doCompactOwnHeap();
}

} // namespace platform
