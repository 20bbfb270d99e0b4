// The rest of the rule pass for one entry, handed over by the head with the
// entry's exact rule: the game flag, the memory reading, and for a program
// without a rule the new-process flow with its rule dialog (not here yet).
#include "app/form1.h"
#include "monitor/rule_table.h"

void TForm1::NewProcessFlow(uint32_t i, std::optional<uint32_t> rule) {
    if (rule && *rule < NumProcsList && ProcsList[*rule].Game)
        GameMode = true;
    OptimizeProcessMemory(ProcessTable.PID[i], false);
}
