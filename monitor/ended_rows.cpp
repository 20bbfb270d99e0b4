// The ended-row pass: rows of processes that left the table are logged and removed.
#include "app/form1.h"

void TForm1::RemoveEndedRows() {}
