// The end of every tick: arming flags, the timer switched on again, the splash
// freed after the first tick, and CycleBusy cleared as the last step. The
// statistics refresh, status bar and file-change hand-off come here too.
#include "app/form1.h"
#include "app/splash.h"
#include "monitor/cycle_flags.h"

#include <QTimer>

void TForm1::FinishTick() {
    if (Measuring)
        ZapstartArmed = true;
    if (!Measuring) {
        Measuring = true;
        OptimizeProcessMemory(OwnPID, false);
    }
    if (!Paused && !QuitRequested)
        Timer1->start();
    if (Splash) {
        delete Splash.data();
        Splash = nullptr;
        hide();
        MainWindowShown = false;
    }
    CycleBusy = false;
    WatchdogCounter = 0;
}
