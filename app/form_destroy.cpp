// Unload, the window's messages, the end of the session and the shut-down.
#include "app/companion_launch.h"
#include "app/crash_detector.h"
#include "app/form1.h"
#include "app/modal.h"
#include "app/session_end.h"
#include "app/session_watch.h"
#include "app/velmaris_application.h"
#include "monitor/cycle_flags.h"
#include "stats/float_info.h"
#include "tools/file_watcher.h"
#include "tools/mem_optimizer.h"
#include "tools/resp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <thread>

namespace {

// Runs one step of the shut-down; a failing step is shown and the next runs.
template <typename Step> void runStep(Step&& step) {
    try {
        step();
    } catch (...) {
        showExceptionBox(std::current_exception());
    }
}

// Lets messages run until `done` holds, for at most `rounds` short rounds.
template <typename Done> void pumpUntil(Done&& done, int rounds) {
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Asks a worker to end and waits a bounded time; a worker that has not ended
// then is left to the end of the process rather than waited for.
template <typename Worker> void stopWorker(std::unique_ptr<Worker>& worker) {
    if (!worker)
        return;
    worker->Terminate();
    pumpUntil([&] { return worker->Finished.load(std::memory_order_acquire); }, 99);
    if (worker->Finished.load(std::memory_order_acquire))
        worker.reset();
    else
        (void)worker.release();
}

class FormSessionEnd : public SessionEndActions {
public:
    explicit FormSessionEnd(TForm1& form) : form_(form) {}
    bool saveConfig() override {
        try {
            form_.SaveLocalConfig();
            return true;
        } catch (...) {
            return false;
        }
    }
    void resetPriorities() override { form_.ResetRuledPriorities(); }
    void writeLog(const QString& text) override { form_.WriteLog(text); }
    void markSessionEnding() override { form_.SessionEnding = true; }
    void removeCrashMarker() override {
        if (!form_.CrashMarkerWritten)
            return;
        platform::Registry registry;
        ::removeCrashMarker(registry);
        removed = true;
    }
    bool removed = false;

private:
    TForm1& form_;
};

} // namespace

void TForm1::LbSpeedButton3Click() {
    if (QuitRequested)
        return;
    WriteLog(QStringLiteral("! Velmaris stopped."));
    if (Form12) {
        FloatInfoLeft = Form12->x();
        FloatInfoTop = Form12->y();
        Form12->close();
    }
    QuitRequested = true;
    // Whatever waits in a dialog or box now returns; a start-up in progress
    // stops at its next step, a running tick at its end.
    modal::cancelAll();
    if (!StartingUp && !CycleBusy)
        QuitNow();
}

void TForm1::Exit1Click() {
    LbSpeedButton3Click();
}

void TForm1::QuitNow() {
    hide();
    QCoreApplication::exit(0);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the window in any way is Unload.
    event->ignore();
    LbSpeedButton3Click();
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange)
        MainWindowShown = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    QMainWindow::changeEvent(event);
}

bool TForm1::WMQueryEndSession() {
    FormSessionEnd actions(*this);
    const bool allow = runSessionEnd(planSessionEnd(CheckBox3->isChecked(), OwnShutdown), actions);
    if (actions.removed)
        CrashMarkerWritten = false;
    return allow;
}

void TForm1::SessionEndCancelled() {
    // The session goes on after all: a crash from now on must be noticed again.
    if (StartupComplete && !CrashMarkerWritten && !QuitRequested) {
        platform::Registry registry;
        writeCrashMarker(registry, platform::nowDateTime());
        CrashMarkerWritten = true;
    }
}

void TForm1::CheckBox3Click() {
    // Our own log-off, restart or power-off releases the block before it acts.
    if (Session)
        Session->setShutdownBlocked(CheckBox3->isChecked() && !OwnShutdown);
}

void TForm1::WMHotKey(int id) {
    switch (id) {
    case 0:
        TrayIcon1Click();
        break;
    case 1:
        OptimizeNow1Click();
        break;
    case 2:
        LbSpeedButton6Click();
        break;
    case 3:
        Memo1DblClick();
        break;
    default:
        break;
    }
}

void TForm1::FormDestroy() {
    if (Destroyed)
        return;
    Destroyed = true;
    // An instance that stopped at its check has nothing to undo.
    if (EndedAtCheck)
        return;

    // 1. The closing notice, unless the session ends.
    runStep([&] {
        if (!SessionEnding)
            launchCompanion(CompanionFolder + "Byenote");
    });
    // 2-3. A tick in progress is on the stack below us only when we were
    // called from inside it; then waiting could never end. Otherwise it has
    // finished long ago, so this wait is short and bounded.
    runStep([&] {
        pumpUntil([] { return !CycleBusy; }, 200);
        Timer1->stop();
    });
    // 4. Ruled processes back to normal priority.
    runStep([&] { ResetRuledPriorities(); });
    // 5. Hot keys.
    runStep([&] { UnregisterHotKeys(); });
    // 6. The crash marker, when this run wrote it: an earlier run's marker
    // that was never evaluated must stay for the next start.
    runStep([&] {
        if (CrashMarkerWritten) {
            platform::Registry registry;
            removeCrashMarker(registry);
            CrashMarkerWritten = false;
        }
    });
    // 7. The configuration, unless its load never finished: a partly loaded
    // state must not replace the stored one.
    runStep([&] {
        if (ConfigLoaded)
            SaveLocalConfig();
    });
    // 8-10. The worker threads.
    runStep([&] { StopWorkers(); });
    // 11. The tray icon.
    runStep([&] {
        delete TrayIcon;
        TrayIcon = nullptr;
    });
    // 12-13. The rule defaults file.
    runStep([&] {
        if (CheckBox17->isChecked())
            SaveRuleDefaults();
    });
    runStep([&] { PreIniList.reset(); });
    // 14. The process services found at start-up.
    runStep([&] {
        PsapiModule = false;
        Kernel32Module = false;
    });
}

void TForm1::StopWorkers() {
    for (auto& watcher : FileWatchers)
        stopWorker(watcher);
    FileWatchers.clear();
    FileWatcherCount = 0;
    stopWorker(RespThread);
    stopWorker(MemOptimizer);
}
