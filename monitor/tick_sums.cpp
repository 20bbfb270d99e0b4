// The tick's processor-time totals, the usage figure and the accumulators; in measuring ticks also
// the adaptive interval.
#include "app/form1.h"

void TForm1::SumTickTimes() {}
