// The monitoring tick. For now it only enters and ends: it looks at no
// process yet.
#include "monitor/tick.h"
#include "app/form1.h"
#include "app/splash.h"
#include "monitor/cycle_flags.h"

#include <QTimer>

void TForm1::Timer1Timer() {
    ++TickCount;
    LastTickTime = platform::nowDateTime();
    if (!Measuring)
        WatchdogCounter = 0;
    if (CycleBusy)
        return;
    {
        CycleBusyGuard busy;
        Timer1->stop();

        // End of the tick.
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
    }
    WatchdogCounter = 0;
    // Unload came while the tick ran; the program ends from here.
    if (QuitRequested)
        QuitNow();
}
