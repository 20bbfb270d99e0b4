// Timer5: heap compaction while "Heap Optimization" is on, then the clean-up
// of restore values of programs that no longer run.
#include "app/form1.h"

void TForm1::Timer5Timer() {
    if (Timer5Busy)
        return;
    Timer5Busy = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{Timer5Busy};
    if (CheckBox7->isChecked())
        CompactHeaps();
    CleanReRunValues();
}
