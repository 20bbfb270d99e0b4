// Spreading of the processes of "Enable multiproc." rules over the
// processors: each marked process is bound to one processor, the processors
// filled one after the other by the tick's measured load.
#include "app/form1.h"
#include "monitor/rule_table.h"
#include "monitor/tuning_rules.h"

void TForm1::SpreadAffinity() {
    const uint32_t n = SysInfo.NumberOfProcessors;
    if (!Measuring || Paused || n <= 1)
        return;
    long double total = 0;
    for (uint32_t i = 0; i < ProcCount; ++i)
        total += ProcessTable.TotalDelta[i];

    std::vector<uint32_t> marked;
    std::vector<double> loads;
    for (uint32_t i = 0; i < ProcCount; ++i) {
        // Only the first rule of the exact file name decides, letter case
        // included; folder and matching mode play no part.
        const auto rule = FindRuleByName(ProcessTable.Name[i]);
        if (!rule || !ProcsList[*rule].MultiProc || ProcsList[*rule].Unknown)
            continue;
        // A process we may not pin adds nothing to the load.
        if (EntryProtected(i))
            continue;
        marked.push_back(i);
        loads.push_back(ProcessTable.TotalDelta[i]);
    }
    const std::vector<uint32_t> plan = SpreadingPlan(n, total, loads);
    platform::ProcessApi& api = Processes();
    for (size_t k = 0; k < plan.size(); ++k)
        api.setAffinity(EntryId(marked[k]), uint64_t{1} << plan[k]);
}
