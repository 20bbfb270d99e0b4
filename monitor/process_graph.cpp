// The graph point and hint line of the process selected in the process list.
#include "app/form1.h"

void TForm1::PlotSelectedProcess(uint32_t /*i*/) {}
