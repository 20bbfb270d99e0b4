#pragma once
// The memory worker: empties the working sets of processes and measures them
// away from the GUI thread. The monitoring tick queues requests and books the
// reports through ExchangeMemoryRequests. The request list has one owner at a
// time, the side that took Busy (an atomic exchange with acquire order); the
// owner gives it back with a release store, written last. Neither side holds
// it for more than a few list operations, and the system calls run while the
// worker holds nothing.
#include "platform/process_api.h"
#include "tools/worker_thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct MemoryRequest {
    platform::ProcId id;
    bool trim = false;              // empty the working set, then measure
    std::optional<uint64_t> result; // working set in bytes; none while pending
    uint64_t serial = 0;            // tells the request apart while it is served
};

class TMemOptimyzer : public WorkerThread {
public:
    ~TMemOptimyzer() override { Stop(); }

    // True when the caller now owns the request list.
    bool TakeLists() { return !Busy.exchange(true, std::memory_order_acquire); }
    void GiveLists() { Busy.store(false, std::memory_order_release); }
    std::atomic<bool> Busy{false};

    // Owned by whoever holds Busy. The client appends pending requests and
    // removes reported ones; the worker fills in results and removes requests
    // it could not measure.
    std::vector<MemoryRequest> Requests;
    uint64_t NextSerial = 1;

    // Copies of the bound memory services (false: not available).
    std::atomic<bool> pGetProcessMemoryInfo{false};
    std::atomic<bool> pEmptyWorkingSet{false};
    // The process services the worker acts through; the client sets it before
    // it queues the first request.
    std::atomic<platform::ProcessApi*> Api{nullptr};

    // How often an idle worker looks for requests.
    static constexpr std::chrono::milliseconds kIdleWait{100};

protected:
    void Execute() override;

private:
    // Takes the list, waiting while the client holds it; false once
    // terminated.
    bool TakeListsWaiting();
};

// The client's turn: takes the list (waiting a bounded time while the worker
// holds it), appends a request when `add` is given, hands every reported
// request to `book` in list order and removes it, and gives the list back. A
// new measurement of a process that already waits to be served joins that
// request. False, with nothing done, when the list could not be had: the
// worker has finished, or held it past the wait.
struct MemoryRequestToAdd {
    platform::ProcId id;
    bool trim = false;
    // Already measured (the tick's own reading): reported at once.
    std::optional<uint64_t> measured;
};
bool ExchangeMemoryRequests(TMemOptimyzer& worker, const std::optional<MemoryRequestToAdd>& add,
                            const std::function<void(const platform::ProcId&, uint64_t)>& book);

// Books a reported working set against the one last known (0: none yet, the
// report becomes the reference): the bytes freed since, 0 for a rise. The
// report becomes the new reference.
uint64_t BookWorkingSet(uint64_t& known, uint64_t reported);
