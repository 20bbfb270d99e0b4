// The working-set trim schedule: the countdown step of the tuning pass, and
// the seed of the default rule's countdown for a process without a rule.
#include "app/form1.h"
#include "monitor/rule_table.h"
#include "monitor/tuning_rules.h"

void TForm1::RunTrimCountdown(uint32_t i, proc& record) {
    const TrimDecision d =
        NextTrimCountdown(record.MemOptCountdown, ProcessTable.TotalDelta[i], TickSumAll,
                          CheckBox2->isChecked(), record.MemOpt, TickCount);
    record.MemOptCountdown = d.countdown;
    if (d.action != MemoryAction::None)
        OptimizeProcessMemory(ProcessTable.PID[i], d.action == MemoryAction::Trim);
}

void TForm1::SeedUnruledTrim(uint32_t i) {
    // The worker's next report becomes the baseline and books no saving.
    ProcessTable.WorkingSet[i] = 0;
    OptimizeProcessMemory(ProcessTable.PID[i], false);
    DefaultRule.MemOptCountdown = static_cast<uint32_t>(TickRandom(10)) + 2;
}
