// Small commands of the main window, as far as the start-up, the shut-down
// and the hot keys need them now.
#include "app/form1.h"
#include "monitor/rule_table.h"

#include <QTimer>

void TForm1::AppShowHint() {}

void TForm1::CheckBox2Click() {
    OptimizeMemory1->setChecked(CheckBox2->isChecked());
}

void TForm1::LbSpeedButton6Click() {
    Paused = !Paused;
    if (Paused) {
        Timer1->stop();
    } else {
        Timer1->start();
        // The first tick after the pause measures from now.
        PrevSystemTime = SystemTime = TickClock();
    }
    Pause1->setChecked(!Paused);
    if (Paused)
        ResetRuledPriorities();
}

void TForm1::OptimizeNow1Click() {
    for (uint32_t i = 0; i < NumProcsList; ++i)
        ProcsList[i].MemOptCountdown = 2;
}

void TForm1::Memo1DblClick() {}

void TForm1::CheckResolution() {}

void TForm1::NormalizeTopMosts() {
    // Stacking is the window manager's business here: a modal box is transient
    // for its parent and comes up in front of our stay-on-top windows.
}
