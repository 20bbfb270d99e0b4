// The list pass of measuring ticks: a row per process (new rows with their
// icon and "started" line, existing rows brought up to date) and the run times
// of the rules; and the sorting of both lists on every tick.
#include "app/form1.h"

void TForm1::RefreshProcessList() {}

void TForm1::SortProcessLists() {}
