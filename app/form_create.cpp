// The start-up sequence and the start-phase watch.
#include "app/crash_detector.h"
#include "app/event_log.h"
#include "app/form1.h"
#include "app/hot_key_editor.h"
#include "app/modal.h"
#include "app/previous_instance.h"
#include "app/splash.h"
#include "app/start_phase_watch.h"
#include "app/velmaris_application.h"
#include "monitor/icon_cache.h"
#include "monitor/rule_table.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "platform/paths.h"
#include "stats/float_info.h"
#include "tools/mem_optimizer.h"
#include "tools/resp.h"

#include <QApplication>
#include <QTimer>
#include <clocale>
#include <sched.h>
#include <unistd.h>

namespace {

// The event log beside the program when its folder is writable, else in the
// per-user data folder. Nothing is created here: a second instance stops
// later without touching the disk.
QString logPath() {
    std::string folder = platform::programDir();
    if (access(folder.c_str(), W_OK) != 0)
        folder = platform::dataHome() + "/velmaris/";
    return QString::fromStdString(logPathFor(platform::programPath(), folder));
}

uint32_t allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<uint32_t>(CPU_COUNT(&set));
}

} // namespace

void TForm1::FormCreate() {
    StartingUp = true;
    try {
        RunStartupSequence();
    } catch (...) {
        // A step that fails ends the sequence there; the program keeps
        // running with what was done, the monitoring timer stays off.
        showExceptionBox(std::current_exception());
    }
    StartingUp = false;
    // The splash goes with an unfinished start-up; the first tick frees it
    // after a finished one.
    if (!StartupComplete)
        FreeSplash();
    if (QuitRequested && !EndedAtCheck)
        QuitNow();
}

bool TForm1::StatusStep(const QString& text, bool pump) {
    if (Splash) {
        Splash->lStat->setText(Splash->lStat->text() + text);
        Splash->lStat1->setText(Splash->lStat->text());
        if (pump) {
            NormalizeTopMosts();
            QCoreApplication::processEvents();
        }
    }
    return !QuitRequested;
}

void TForm1::RunStartupSequence() {
    // 1-6: start values of the members and the form.
    LanguageDialog = nullptr;
    Splash = nullptr;
    PerfFreq = platform::kPerfFreq;
    CompanionMutex = false;
    CompanionMutexSeen = false;
    StartupOver = false;
    CompanionWaitTicks = 0;
    ProcessTable.PID.fill(0);
    ProcessTable.PrevPID.fill(0);
    ProcCount = 0;
    PrevProcCount = 0;
    VersionInfoLabel->setText(QStringLiteral("Velmaris 6.0.3.") + QString::number(515) +
                              QStringLiteral(" Pro"));
    const int scheduler = PageControl1->indexOf(TabSheet6);
    PageControl1->setTabVisible(scheduler, false);
    PageControl1->setTabEnabled(scheduler, false);
    TabSheet6->setVisible(false);
    LayoutStatisticsButtons();
    RuleDialog = nullptr;
    PreIniList.reset();

    // 7-10: the float window, the log's place, the icon cache.
    if (!Form12)
        Form12 = new TForm12();
    OwnShutdown = false;
    LogPath = logPath();
    NumIconsList = 0;
    WorkIcon = QIcon();

    // 11-13: the splash, the processor description, the first status.
    Splash = new TForm8(this);
    Splash->Timer1->stop();
    Splash->Timer1->start();
    Splash->show();
    Splash->raise();
    Splash->activateWindow();
    NormalizeTopMosts();
    Splash->repaint();
    NormalizeTopMosts();
    ReadProcessorInfo();
    if (Splash) {
        Splash->lStat->setText(QStringLiteral("Initializing..."));
        Splash->lStat1->setText(Splash->lStat->text());
        NormalizeTopMosts();
    }
    QCoreApplication::processEvents();
    if (QuitRequested)
        return;

    // 14-17: tables and counters.
    ProcessTable.WorkingSet.fill(0);
    ProcessTable.PriorityState.fill(1);
    WatchWindows.fill(nullptr);
    for (bool& shown : WelcomeShown)
        shown = false;
    SessionEnding = false;
    // The system asks processes to end in its own order; there is no
    // shut-down level to set here.
    NormalizeTopMosts();
    if (!StatusStep(QStringLiteral(" 0k.\nStarting Statistis Manager...")))
        return;
    StartTime = platform::nowDateTime();
    LastTimer2 = StartTime;
    TotalRunSpan = 0;
    CpuRunAll = CpuRunAllIdle = CpuTotalAll = CpuTotalAllIdle = 0;
    CpuRunKernel = CpuRunUser = CpuTotalKernel = CpuTotalUser = 0;
    CrashCount = 0;
    FirstRun = false;
    // Numbers are written with "." for the whole run, whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    TrayIconCache.R = TrayIconCache.G = TrayIconCache.B = -1;

    // 18: a second instance stops here and touches nothing.
    PreviousInstance = new TPreviousInstance();
    PreviousInstance->Check();
    if (PreviousInstance->AlreadyRunning) {
        EndAtCheck();
        return;
    }

    // 19-23: hints, system information, platform, process services.
    AppShowHint();
    SysInfo.NumberOfProcessors = allowedProcessors();
    SysInfo.PageSize = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    pEnumProcesses = pEnumProcessModules = pGetModuleFileNameEx = false;
    pGetModuleInformation = pGetProcessImageFileName = false;
    pGetProcessMemoryInfo = pEmptyWorkingSet = false;
    SavedMemRun = SavedMemTotal = 0;
    PriorityChangesRun = PriorityChangesTotal = 0;
    OwnPID = static_cast<uint32_t>(getpid());
    TickCount = 0;
    IsNT = true; // the supported family: this kernel
    BindProcessApi();
    if (!IsNT) {
        LbSpeedButton7->setEnabled(false);
        LbSpeedButton7->setToolTip(LbSpeedButton7->toolTip() +
                                   QStringLiteral("  (Win NT, 2000, XP and 2003 ONLY!)"));
        ShowNotice(QStringLiteral("Windows NT, 2000, XP and above supported only!"));
        EndAtCheck();
        return;
    }

    // 24: lists and counters of the cycle.
    ListView1->clear();
    Measuring = false;
    ZapstartArmed = false;
    NumProcsList = 0;
    SortColumn1 = SortDirection1 = SortColumn2 = SortDirection2 = 0;
    SortColumn3 = SortDirection3 = 0;
    UsageSlotAcc = 0;
    UsageSlot = -1;
    LastCrash = 0;
    for (auto& row : UsageMap)
        for (uint32_t& cell : row)
            cell = 0;

    // 25-26: configuration and language.
    if (!StatusStep(QStringLiteral(" Ok.\nLoading configuration and language pack...")))
        return;
    EnableDebugPrivilege();
    FindLanguagePacks();
    HotKeysForm = new TForm17(this);
    LoadLocalConfig();
    ConfigLoaded = true;
    WriteLog(QStringLiteral("! Velmaris started."));
    HotKeysForm->FormShow();

    // 27: hot keys.
    if (!StatusStep(QStringLiteral(" Ok.\nRegistering Hot Keys...")))
        return;
    HotKeysForm->ClearChangeMarks();
    RegisterHotKeys();

    // 28-29: tray icon, language, first statistics.
    MainWindowShown = false;
    try {
        SetUpTrayIcon();
    } catch (...) {
        // The program runs without a tray icon.
    }
    SelectSavedLanguage();
    UpdateStatistics();

    // 30-32: crash detector, first run, saving a recorded crash at once.
    EvaluateCrashDetector();
    platform::Registry registry;
    if (!registry.valueExists(platform::RegRoot::CurrentUser, kLocalCfgKey, kConfigValue)) {
        ChooseFirstLanguage();
        if (QuitRequested)
            return;
    }
    if (Label65->text() != QStringLiteral("No Crashes"))
        SaveLocalConfig();

    // 33: file activity watchers and the loaded settings.
    if (!StatusStep(QStringLiteral(" Ok.\nStarting File Manager...")))
        return;
    StartFileManager();
    CheckBox2Click();
    CheckBox4Click();
    CheckBox8Click();
    CheckBox9Click();
    ComboBox3Change();
    CheckBox6Click();

    // 34-36: the worker threads.
    if (!StatusStep(QStringLiteral(" Ok.\nStarting Process Respond Checker...")))
        return;
    StartWorkers();
    if (QuitRequested)
        return;

    // 37-39: float window, community page, float window shown, screen.
    LayoutFloatInfo();
    if (Edit1->text().isEmpty())
        QWidget::setTabOrder(GroupBox4, GroupBox9);
    else
        QWidget::setTabOrder(GroupBox9, GroupBox4);
    CheckBox12Click();
    CheckResolution();
    if (QuitRequested)
        return;

    // 40: the monitoring cycle, and with it the autosave and the housekeeping.
    Timer1->start();
    Timer3->start();
    Timer5->start();
    StartupComplete = true;
}

void TForm1::EndAtCheck() {
    // Nothing after the check runs, and the shut-down does nothing either.
    EndedAtCheck = true;
    QuitRequested = true;
    QCoreApplication::exit(0);
}

void TForm1::EvaluateCrashDetector() {
    platform::Registry registry;
    const CrashDetectorResult result =
        runCrashDetector(registry, platform::nowDateTime(), LastTickTime);
    CrashMarkerWritten = true;
    if (!result.crashed) {
        Label8->setText(crashTimeText(platform::nowDateTime()));
    } else {
        LastStart = result.lastStart;
        ++CrashCount;
        LastCrash = result.crashTime;
        Label65->setText(crashTimeText(LastCrash));
        WriteLog(crashLogLine(result));
        Label8->setText(crashTimeText(LastStart));
    }
    Label2->setText(QString::number(CrashCount));
    Label65->setText(LastCrash == 0 ? QStringLiteral("No Crashes") : crashTimeText(LastCrash));
}

void TForm1::StartWorkers() {
    RespThread = std::make_unique<Resp>();
    if (!RespThread->Start()) {
        RespThread.reset();
        // A plain box: no beep, the splash stays where it is.
        modal::showMessage(this, QStringLiteral("Error in Starting Process' Respond Checker!"));
    } else {
        RespThread->SetLowerPriority();
        CheckBox15Click();
        CheckBox16Click();
    }
    if (!StatusStep(RespThread ? QStringLiteral(" Ok.\nStarting Memory Optimizer...")
                               : QStringLiteral(" Failed.\nStarting Memory Optimizer...")))
        return;
    MemOptimizer = std::make_unique<TMemOptimyzer>();
    if (!MemOptimizer->Start()) {
        MemOptimizer.reset();
    } else {
        MemOptimizer->SetLowerPriority();
        MemOptimizer->pGetProcessMemoryInfo = pGetProcessMemoryInfo;
        MemOptimizer->pEmptyWorkingSet = pEmptyWorkingSet;
    }
    StatusStep(MemOptimizer ? QStringLiteral(" Ok.\nFinalizing...")
                            : QStringLiteral(" Failed.\nFinalizing..."),
               false);
}

void TForm1::LayoutFloatInfo() {
    if (!Form12)
        return;
    const FloatLogLayout layout = floatLogLayout(CheckBox8->isChecked(), Form12->ListBox1->width(),
                                                 Form12->Image1->width(), Form12->Image2->width());
    Form12->ListBox1->setVisible(layout.listVisible);
    Form12->Image1->move(layout.image1Left, Form12->Image1->y());
    Form12->Image2->move(layout.image2Left, Form12->Image2->y());
    Form12->resize(layout.width, Form12->height());
    Form12->move(FloatInfoLeft, FloatInfoTop);
}

void TForm1::FreeSplash() {
    if (Splash) {
        delete Splash.data();
        Splash = nullptr;
    }
}

void TForm1::TimerSemTimer() {
    StartPhaseWatch watch{CompanionMutex, CompanionMutexSeen, CompanionWaitTicks, StartupOver};
    const bool exists = platform::NamedMutex::exists(BootLoaderMutexName);
    const bool goOn = startPhaseTick(watch, TimerSem->interval(), exists);
    CompanionMutex = watch.opened;
    CompanionMutexSeen = watch.seen;
    CompanionWaitTicks = watch.ticks;
    StartupOver = watch.over;
    if (!goOn)
        TimerSem->stop();
}
