// Game mode: processes of game rules to HIGH, other ruled ones to
// BELOW_NORMAL, and our own memory trimmed or measured now and then.
#include "app/form1.h"
#include "monitor/rule_table.h"
#include "monitor/tuning_rules.h"

using platform::PriorityClass;

void TForm1::ApplyGameMode() {
    if (!GameMode)
        return;
    for (uint32_t i = 1; i < ProcCount; ++i) {
        if (Paused)
            return;
        if (ProcessTable.PID[i] == OwnPID) {
            if (TickCount % kTrimAnywayEvery == 0)
                OptimizeProcessMemory(OwnPID, true);
            else if (TickCount % 3 == 0)
                OptimizeProcessMemory(OwnPID, false);
            continue;
        }
        const auto rule = FindRuleByMode(ProcessTable.Name[i], ProcessTable.Path[i]);
        if (!rule || ProcsList[*rule].Unknown || EntryProtected(i))
            continue;
        SetPriorityOf(EntryId(i),
                      ProcsList[*rule].Game ? PriorityClass::High : PriorityClass::BelowNormal);
    }
}
