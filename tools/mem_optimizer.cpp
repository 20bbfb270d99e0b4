#include "tools/mem_optimizer.h"

#include <algorithm>
#include <thread>

bool TMemOptimyzer::TakeListsWaiting() {
    // The client holds the list for a few list operations only.
    while (!TakeLists())
        if (!WaitFor(std::chrono::milliseconds(1)))
            return false;
    return true;
}

void TMemOptimyzer::Execute() {
    while (!Terminated()) {
        std::optional<MemoryRequest> job;
        if (TakeLists()) {
            const auto pending = std::find_if(Requests.begin(), Requests.end(),
                                              [](const MemoryRequest& r) { return !r.result; });
            if (pending != Requests.end())
                job = *pending;
            GiveLists();
        }
        if (!job) {
            WaitFor(kIdleWait);
            continue;
        }

        // The work itself, holding nothing.
        std::optional<uint64_t> size;
        if (platform::ProcessApi* api = Api.load(std::memory_order_acquire)) {
            if (job->trim && pEmptyWorkingSet.load())
                api->emptyWorkingSet(job->id);
            // Without the measuring service no size is reported at all.
            if (pGetProcessMemoryInfo.load())
                size = api->workingSet(job->id);
        }

        if (!TakeListsWaiting())
            break;
        const auto it = std::find_if(Requests.begin(), Requests.end(), [&](const MemoryRequest& r) {
            return r.serial == job->serial;
        });
        if (it != Requests.end()) {
            // A process that cannot be measured (gone, not ours) is dropped.
            if (size)
                it->result = size;
            else
                Requests.erase(it);
        }
        GiveLists();
    }
    // The list is not lent again: keep it for good. The client finds it taken
    // and Finished set, and leaves it alone.
    while (!TakeLists())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool ExchangeMemoryRequests(TMemOptimyzer& worker, const std::optional<MemoryRequestToAdd>& add,
                            const std::function<void(const platform::ProcId&, uint64_t)>& book) {
    // The worker holds the list for microseconds; a longer hold means it is
    // finishing or stuck, and the request is given up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!worker.TakeLists()) {
        if (worker.Finished.load(std::memory_order_acquire) ||
            std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    // The list goes back however this turn ends.
    struct Give {
        TMemOptimyzer& w;
        ~Give() { w.GiveLists(); }
    } give{worker};

    uint64_t added = 0;
    if (add) {
        const auto waiting =
            std::find_if(worker.Requests.begin(), worker.Requests.end(),
                         [&](const MemoryRequest& r) { return !r.result && r.id == add->id; });
        if (waiting != worker.Requests.end() && !add->measured) {
            waiting->trim = waiting->trim || add->trim;
        } else {
            MemoryRequest r;
            r.id = add->id;
            r.trim = add->trim;
            r.result = add->measured;
            r.serial = added = worker.NextSerial++;
            worker.Requests.push_back(r);
        }
    }
    // Book the reports in list order; the request just added waits for a
    // later turn.
    size_t kept = 0;
    for (size_t k = 0; k < worker.Requests.size(); ++k) {
        MemoryRequest& r = worker.Requests[k];
        if (r.result && r.serial != added) {
            if (book)
                book(r.id, *r.result);
            continue;
        }
        if (kept != k)
            worker.Requests[kept] = std::move(r);
        ++kept;
    }
    worker.Requests.resize(kept);
    return true;
}

uint64_t BookWorkingSet(uint64_t& known, uint64_t reported) {
    if (known == 0)
        known = reported;
    const uint64_t freed = known > reported ? known - reported : 0;
    known = reported;
    return freed;
}
