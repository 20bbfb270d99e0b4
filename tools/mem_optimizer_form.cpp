// The monitoring tick's side of the memory worker: queueing a trim or a
// measurement, and booking the reports into the process table and the
// freed-memory counters.
#include "app/form1.h"
#include "tools/mem_optimizer.h"

void TForm1::OptimizeProcessMemory(uint32_t pid, bool trim) {
    if (!MemOptimizer)
        return;
    platform::ProcessApi& api = Processes();
    MemOptimizer->Api.store(&api, std::memory_order_release);

    // Until the start phase of the machine is over every request measures.
    trim = trim && StartupOver;
    std::optional<MemoryRequestToAdd> add;
    const auto entry = PidIndex.entryOf(pid);
    const bool inTable = entry && *entry < ProcCount && ProcessTable.PID[*entry] == pid;
    if (inTable) {
        add = MemoryRequestToAdd{EntryId(*entry), trim, std::nullopt};
        // A measurement is what this tick's snapshot read already: the
        // resident set of the same process, so the worker is spared it.
        const platform::ProcessInfo* row = Sampler.rowOf(*entry);
        if (!trim && row && row->id() == add->id && MemOptimizer->pGetProcessMemoryInfo.load())
            add->measured = row->workingSet;
    } else if (const auto id = ProcessIdentity(pid)) {
        add = MemoryRequestToAdd{*id, trim, std::nullopt};
    }

    ExchangeMemoryRequests(*MemOptimizer, add, [this](const platform::ProcId& id, uint64_t size) {
        // The entry of that very process; one that has left the table books
        // nothing.
        auto e = PidIndex.entryOf(static_cast<uint32_t>(id.pid));
        if (!e || *e >= ProcCount || EntryId(*e) != id) {
            e.reset();
            for (uint32_t k = 0; k < ProcCount && !e; ++k)
                if (EntryId(k) == id)
                    e = k;
        }
        if (!e)
            return;
        const uint64_t freed = BookWorkingSet(ProcessTable.WorkingSet[*e], size);
        if (freed > 0) {
            SavedMemRun += static_cast<platform::Extended>(freed);
            SavedMemTotal += static_cast<platform::Extended>(freed);
        }
    });
}
