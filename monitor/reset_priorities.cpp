// Ruled processes back to NORMAL: on pause, exit, the end of the session and
// by the tick's watchdog.
#include "app/form1.h"
#include "monitor/rule_table.h"

void TForm1::ResetRuledPriorities() {
    platform::ProcessApi& api = Processes();
    std::vector<platform::ProcessInfo> running;
    if (!api.snapshot(running))
        return;
    ProcessPidIndex entries;
    entries.build(ProcessTable, ProcCount);
    try {
        for (const platform::ProcessInfo& p : running) {
            const auto e = entries.entryOf(static_cast<uint32_t>(p.pid));
            // Only the process the table knows under this PID.
            if (!e || ProcessTable.StartTime[*e] != p.startTime)
                continue;
            const uint32_t j = FindRuleExact(ProcessTable.Name[*e], ProcessTable.Path[*e]);
            if (j < NumProcsList && !ProcsList[j].Unknown)
                SetPriorityOf(p.id(), platform::PriorityClass::Normal);
        }
    } catch (...) {
        // The walk ends here; the rest keep their classes.
    }
}
