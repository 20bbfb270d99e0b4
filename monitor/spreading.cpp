// Spreading of the processes of "Enable multiproc." rules over the processors.
#include "app/form1.h"

void TForm1::SpreadAffinity() {}
