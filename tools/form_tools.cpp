// Process tools and worker threads, as far as the start-up and the
// shut-down need them now.
#include "app/form1.h"
#include "tools/file_watcher.h"
#include "tools/resp.h"

void TForm1::StartFileManager() {
    // No watcher yet: the file systems are not watched.
    FileWatchers.clear();
    FileWatcherCount = 0;
}

void TForm1::CheckBox9Click() {
    // The list draws itself in either state.
}

void TForm1::CheckBox15Click() {
    if (RespThread)
        RespThread->Humane = CheckBox15->isChecked();
}

void TForm1::CheckBox16Click() {
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    if (RespThread)
        RespThread->Exact = CheckBox16->isChecked();
    busy = false;
}
