// The monitoring tick: its entry with the watchdog and the re-entry guard, and
// its phases in their order. The head (snapshot, names, times, the rule pass)
// is in monitor/tick_head.cpp; each later phase has a file of its own.
#include "app/form1.h"
#include "monitor/cycle_flags.h"
#include "monitor/time_accounting.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QTimer>
#include <exception>

namespace {

// A tick that does not reach its end (an exception, an early return) still
// clears CycleBusy and switches Timer1 on again, so monitoring never stops
// silently. The end of the tick clears the flag itself.
class TickGuard {
public:
    explicit TickGuard(TForm1& form) : form_(form) { CycleBusy = true; }
    ~TickGuard() {
        if (!CycleBusy)
            return;
        CycleBusy = false;
        if (!form_.Paused && !form_.QuitRequested)
            form_.Timer1->start();
    }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;

private:
    TForm1& form_;
};

} // namespace

void TForm1::Timer1Timer() {
    ++TickCount;
    LastTickTime = platform::nowDateTime();
    if (Measuring) {
        if (++WatchdogCounter > 5) {
            RunWatchdog();
            return;
        }
        wdl->hide();
        wdl1->hide();
        wdl2->hide();
    } else {
        WatchdogCounter = 0;
    }
    if (CycleBusy)
        return;
    {
        TickGuard guard(*this);
        try {
            RunTick();
        } catch (const std::exception& e) {
            LogTickFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            LogTickFailure(QString());
        }
    }
    // Unload came while the tick ran; the program ends from here.
    if (QuitRequested)
        QuitNow();
}

void TForm1::RunWatchdog() {
    wdl->show();
    Timer1->stop();
    wdl1->show();
    ResetRuledPriorities();
    wdl2->show();
    if (!Paused && !QuitRequested)
        Timer1->start();
    Measuring = false;
}

void TForm1::RunTick() {
    if (!Measuring) {
        StartMeasuring(*this, TickClock());
        PageControl1->setCurrentIndex(FirstRun ? 4 : 0);
    }
    if (RuleDialog) {
        // The rule dialog of a new program waits inside a tick.
        WatchdogCounter = 0;
        Timer1->stop();
        if (!Paused && !QuitRequested)
            Timer1->start();
        CycleBusy = false;
        return;
    }
    Timer1->stop();

    SampleProcesses();
    RulePass();

    PumpMessages(true);
    SumTickTimes();
    PumpMessages(true);
    RemoveEndedRows();
    PumpMessages(true);
    SpreadAffinity();
    PumpMessages(true);
    ThreadTotal = 0;
    RuledCount = 0;
    RuledTime = 0;
    if (Measuring)
        RefreshProcessList();
    SortProcessLists();
    ExchangeRespStatus();
    PumpMessages(true);
    if (Measuring)
        EnforceProhibitions();
    SetPriority(OwnPID, platform::priorityClassCode(platform::PriorityClass::High));
    if (Measuring && GameMode) {
        ApplyGameMode();
        PumpMessages(true);
    }
    if (!GameMode)
        TuneProcesses();
    PumpMessages(true);
    FinishTick();
}

void TForm1::PumpMessages(bool always) {
    // A turn costs microseconds; a pass over a thousand processes takes one
    // at most every millisecond, which keeps the window as responsive.
    const int64_t now = platform::perfCounter();
    if (!always && now - LastPump < platform::kPerfFreq / 1000)
        return;
    QCoreApplication::processEvents();
    LastPump = platform::perfCounter();
}

void TForm1::LogTickFailure(const QString& what) {
    try {
        WriteLog(QStringLiteral("! Monitoring tick failed") +
                 (what.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + what));
    } catch (...) {
        // The log is the last resort; the tick goes on regardless.
    }
}
