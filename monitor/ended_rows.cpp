// The ended-row pass: rows of processes that left the table are logged and removed.
#include "app/form1.h"
#include "monitor/process_list.h"

void TForm1::RemoveEndedRows() {
    RemoveEndedProcessRows(*ProcessRows, *RuleRows, *this, PidIndex, ProcessListPassHooks());
}
