// Statistics, as far as the start-up and the monitoring tick need them now.
#include "app/form1.h"
#include "stats/float_info.h"
#include "stats/meminfo.h"

void TForm1::ReadProcessorInfo() {}

void TForm1::UpdateStatistics() {
    // If /proc/meminfo cannot be read, MemLoad keeps its last value and the tray icon is redrawn
    // with it.
    if (const auto status = readMemoryStatus())
        MemLoad = status->memoryLoad;
    UpdateTrayIcon(MemLoad);
}

void TForm1::Timer2Timer() {
    // The static flag is shared by every TForm1 and makes a nested call return at once.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    const platform::DateTime now = platform::nowDateTime();
    TotalRunSpan += now - LastTimer2;
    LastTimer2 = now;
    RunSpan = now - StartTime;
    busy = false;
}

void TForm1::CheckBox12Click() {
    if (!Form12)
        return;
    if (CheckBox12->isChecked()) {
        // The constructor made the window fully transparent, so it needs full opacity before it is
        // shown.
        Form12->setWindowOpacity(1.0);
        Form12->show();
    } else {
        Form12->hide();
    }
}
