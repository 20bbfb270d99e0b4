#include "monitor/rule_table.h"

proc ProcsList[kProcsListCapacity];
uint32_t NumProcsList = 0;
