// The interval of Timer1 after the program's own processor share, and the processor graph's step.
#include "app/form1.h"

void TForm1::AdaptTimerInterval() {}
