#pragma once
// The main window object. It owns nearly all state of the program; every
// subsystem reads and writes its members. Members are grouped by the subsystem
// that owns them, and each group's methods live in that subsystem's folder
// (app/, monitor/, tools/, stats/, community/). Controls of the form are the
// members of Ui::TForm1, named as designed.
#include "app/event_log.h"
#include "app/ini_file.h"
#include "monitor/new_process.h"
#include "monitor/process_list.h"
#include "monitor/process_sampling.h"
#include "monitor/program_icon.h"
#include "monitor/row_list.h"
#include "monitor/rule_matching.h"
#include "monitor/rule_record.h"
#include "monitor/rules_list.h"
#include "monitor/tick_state.h"
#include "platform/autostart.h"
#include "platform/datetime.h"
#include "platform/extended.h"
#include "platform/process_api.h"
#include "ui_TForm1.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class SessionWatch;
class FileNot;
class Resp;
class TForm2;
class TForm7;
class TForm8;
class TForm16;
class TForm17;
class TMemOptimyzer;

// The tick's tables and sums (ProcessTable, ProcCount, the time baselines and
// sums) are members through TickState.
class TForm1 : public QMainWindow, public Ui::TForm1, public TickState {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // =====================================================================
    // Shell (app/): life cycle, messages, configuration, log, tray, hot
    // keys, languages, notices and texts.
    // =====================================================================

    // --- Life cycle (app/form_create.cpp, app/form_destroy.cpp) ---
    void FormCreate();
    void FormDestroy();
    void TimerSemTimer();
    // Unload button and tray "Exit": log, keep the float window's place, quit.
    void LbSpeedButton3Click();
    void Exit1Click();
    // Ends the message loop now (or keeps it from starting). A tick that
    // finds QuitRequested set at its end calls it.
    void QuitNow();

    bool EndedAtCheck = false;       // the start-up stopped at the instance or platform check
    bool QuitRequested = false;      // Unload was asked; the message loop ends (or never starts)
    bool StartingUp = false;         // FormCreate is running
    bool StartupComplete = false;    // FormCreate ran to its last step
    bool ConfigLoaded = false;       // LoadLocalConfig returned normally
    bool CrashMarkerWritten = false; // this run wrote "CrashDetector"
    bool Destroyed = false;          // FormDestroy has run

    // --- System messages (app/form_destroy.cpp) ---
    // End of the session: true lets it end, false refuses it.
    bool WMQueryEndSession();
    // The session end was called off after it had been allowed (logind).
    void SessionEndCancelled();
    // A global hot key by its id: 0 show/hide, 1 optimize now, 2 pause, 3 credits.
    void WMHotKey(int id);
    // "Disable Shutdown": holds the system's shut-down block while checked.
    void CheckBox3Click();
    // The session's end as the system announces it; set by the program entry.
    SessionWatch* Session = nullptr;

    // --- Members shared by the Parts ---
    QPointer<TForm8> Splash;        // the splash window while it exists
    TForm17* HotKeysForm = nullptr; // the hot-key editor, for the whole run
    QSystemTrayIcon* TrayIcon = nullptr;
    QIcon WorkIcon;
    QString LogPath;             // the event log: the program's path + ".LOG"
    std::string CompanionFolder; // where Byenote lies: the program's folder
    uint32_t OwnPID = 0;
    bool IsNT = false;
    int64_t PerfFreq = 0;
    struct TSystemInfo {
        uint32_t NumberOfProcessors = 0; // CPUs of our own allowed set
        uint32_t PageSize = 0;
    } SysInfo;
    bool SessionEnding = false;
    bool OwnShutdown = false;
    bool MainWindowShown = false;
    struct TTrayIconCache {
        int32_t R = 0, G = 0, B = 0;
        bool Shown = false;
    } TrayIconCache;
    bool StartupOver = false;
    bool FirstRun = false;
    std::unique_ptr<QStringList> PreIniList; // null until first needed
    int32_t CrashCount = 0;
    platform::DateTime LastStart = 0;
    platform::DateTime LastCrash = 0;
    int32_t FloatInfoLeft = 0;
    int32_t FloatInfoTop = 0;

    // --- Start-phase watch (Startscout's mutex) ---
    TForm7* LanguageDialog = nullptr;
    bool CompanionMutex = false; // seen at one tick; counted as seen at the next
    bool CompanionMutexSeen = false;
    int32_t CompanionWaitTicks = 0;

    // --- Timers and menus of the shell ---
    QTimer* Timer3 = nullptr;    // configuration autosave, 300000 ms
    QTimer* TimerSem = nullptr;  // start-phase watch, 100 ms
    QMenu* PopupMenu2 = nullptr; // tray menu
    QAction* Restore1 = nullptr;
    QAction* N3 = nullptr;
    QAction* Pause1 = nullptr;
    QAction* OptimizeMemory1 = nullptr;
    QAction* Zapstart1 = nullptr;
    QAction* N5 = nullptr;
    QAction* OptimizeNow1 = nullptr;
    QAction* N4 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* PopupMenu5 = nullptr; // menu of "Auto save defaults"
    QAction* SaveCurrentSettingsasDefsNow1 = nullptr;
    std::array<QIcon, 2> ImageList1; // 1: the program's own picture

    // --- Configuration store (app/config_store_form.cpp) ---
    // Applies the stored record only once all of it has been read; a record
    // that fails leaves the defaults and is told of in one notice.
    void LoadLocalConfig();
    // Throws when the record cannot be stored.
    void SaveLocalConfig();
    // The autosave: never before the load has finished; AutosaveBusy is given
    // back however the save ends.
    void Timer3Timer();
    bool AutosaveBusy = false;
    // Program file check sums and the check of a rule's file
    // (app/file_check_form.cpp); the load runs it for every rule it restores.
    static uint32_t CheckCRC(const std::string& fileName);
    // fileName is the rule's Path + Name; the first counted rule of that file
    // is checked.
    void CheckRuleCRC(const std::string& fileName);

    // --- Event log (app/event_log_form.cpp) ---
    void WriteLog(const QString& text);
    void CheckBox8Click();
    // The line limit: the label while it is typed, the limit once the focus
    // leaves the edit.
    void CSpinEdit3Change();
    void CSpinEdit3Exit();
    void LbSpeedButton11Click(); // "View"
    void LbSpeedButton12Click(); // "Clear"
    // Binds the log controls of the Options page to their handlers.
    void ConnectLogControls();
    int32_t LogMaxLines = kLogLinesDefault;
    std::array<QString, 5> LastLogLines;
    EventLog Log;

    // --- Rule defaults file and autorun ---
    void CheckBox6Click();
    void SaveRuleDefaults();

    // --- Languages ---
    void FindLanguagePacks();
    void SelectSavedLanguage();
    void ComboBox1Change();
    // The first run's choice of language and its notice.
    void ChooseFirstLanguage();
    static constexpr int kMaxLangFiles = 1000;
    std::vector<QString> LangFiles; // entry i belongs to item i of ComboBox1
    int32_t LangFileCount = 0;
    QString LangName;
    std::array<QString, 18> LangTexts;
    std::array<QString, 3> TrayMenuTexts;

    // --- Hot keys ---
    void RegisterHotKeys();
    void UnregisterHotKeys();

    // --- Tray icon and small commands ---
    void SetUpTrayIcon();
    void UpdateTrayIcon(int32_t memoryLoad);
    void TrayIcon1Click();
    void CheckBox2Click();
    void CheckBox4Click();
    void LbSpeedButton6Click(); // pause or resume
    void OptimizeNow1Click();
    void Memo1DblClick();
    void AppShowHint();
    void CheckResolution();
    void NormalizeTopMosts();

    // --- Notices and texts (app/notice.cpp) ---
    void ShowNotice(const QString& text);
    static QString IntToGroupedStr(int64_t value);
    static QString FloatToGroupedStr(platform::Extended value);
    static QString DurationToStr(platform::Extended seconds);

    // =====================================================================
    // Monitor (monitor/): the monitoring tick, rules and their actions.
    // =====================================================================
    // The tick (monitor/tick.cpp); what it must do at its end: monitor/tick.h.
    void Timer1Timer();
    void Timer5Timer();
    void BindProcessApi();
    void EnableDebugPrivilege();
    void ResetRuledPriorities();

    // --- The tick: entry, guards and head (monitor/tick.cpp, tick_head.cpp) ---
    void RunTick();
    void RunWatchdog();
    void SampleProcesses();
    // The head of the rule pass: each entry with its exact rule to NewProcessFlow.
    void RulePass();
    // Lets pending messages run: `always`, or at most once a millisecond in
    // the per-entry loops of the passes.
    void PumpMessages(bool always = false);
    void LogTickFailure(const QString& what);
    // The process source: the Linux one unless a test set another first.
    platform::ProcessApi& Processes();
    platform::ProcessApi* ProcessApi = nullptr;
    std::unique_ptr<platform::ProcessApi> OwnProcessApi;
    // The tick's clock in 100 ns units, monotonic; tests drive their own.
    static uint64_t MonotonicTickClock();
    std::function<uint64_t()> TickClock = MonotonicTickClock;
    // A random integer from 0 to n - 1 (the tick's retries, trim seeds).
    static int DefaultTickRandom(int n);
    std::function<int(int)> TickRandom = DefaultTickRandom;
    // The icon of a program file.
    std::function<QIcon(const std::string&)> IconExtractor = ExtractProgramIcon;
    ProcessSampler Sampler;
    // PID -> entry of this tick's ProcessTable, built after the merge.
    ProcessPidIndex PidIndex;
    int64_t LastPump = 0;

    // --- The tick's later phases, in their order; one file each ---
    void NewProcessFlow(uint32_t i, std::optional<uint32_t> rule);     // new_process.cpp
    void SumTickTimes();                                               // tick_sums.cpp
    void AdaptTimerInterval();                                         // timer_pacing.cpp
    void RemoveEndedRows();                                            // ended_rows.cpp
    void SpreadAffinity();                                             // spreading.cpp
    void RefreshProcessList();                                         // process_list.cpp
    void SortProcessLists();                                           // process_list.cpp
    void ExchangeRespStatus();                                         // resp_exchange.cpp
    void EnforceProhibitions();                                        // prohibition.cpp
    void PlotSelectedProcess(uint32_t i);                              // process_graph.cpp
    void ApplyGameMode();                                              // game_mode.cpp
    void TuneProcesses();                                              // tuning.cpp
    void StartZapstartBoost(uint32_t i, std::optional<uint32_t> rule); // tuning.cpp
    void SeedUnruledTrim(uint32_t i);                                  // trim_schedule.cpp
    void WriteReRunValue(uint32_t i, std::optional<uint32_t> rule);    // restore_values.cpp
    void DeleteReRunValue(const QString& name, std::optional<uint32_t> rule);
    void CleanReRunValues();
    void FinishTick();     // tick_tail.cpp
    void ShowSystemInfo(); // system_info_labels.cpp
    uint32_t ThreadTotal = 0;
    uint32_t RuledCount = 0; // entries with a ruled level, counted by the prohibition pass
    uint64_t RuledTime = 0;  // and their TotalTicks

    // --- Tuning, pacing and tail (tuning, prohibition, game_mode, spreading,
    // trim_schedule, restore_values, tick_sums, timer_pacing, process_graph,
    // tick_tail, system_info_labels in monitor/) ---
    // The trim countdown step of the tuning pass for entry i and its record.
    void RunTrimCountdown(uint32_t i, proc& record);
    // Writes a tuned class; counted when it was changed.
    void WriteTunedClass(uint32_t i, platform::PriorityClass cls);
    // Ends a prohibited process and says so; tells once when it cannot.
    void TerminateProhibited(uint32_t i);
    // The identity of entry i as this tick saw it.
    platform::ProcId EntryId(uint32_t i) const;
    // Entry i is a process no rule may end, renice or pin: PID 0 or 1, a
    // kernel thread or our own process.
    bool EntryProtected(uint32_t i) const;
    // The tick's totals over the counted entries, 100 ns units.
    uint64_t BusyTime = 0;
    uint64_t KernelSum = 0;
    uint64_t UserSum = 0;
    platform::Extended AllTimeTick = 0;
    uint32_t OwnCpuPercent = 0;
    // The processor graph's hint of this tick, as plain text.
    QString GraphHint;
    // The "General System Info" values of the last update.
    platform::PerformanceInfo PrevPerfInfo{};
    // Processes a prohibition could not end, told once each.
    std::unordered_set<platform::ProcId, platform::ProcIdHash> Unterminated;

    // --- Rules, priorities, heaps, image paths ---
    // The first rule by matching mode; none: DefaultRule stands in.
    std::optional<uint32_t> FindRuleByMode(const std::string& name, const std::string& path);
    TuningMatch FindRuleForTuning(uint32_t i);
    // Appends a rule; a full table shows its notice.
    std::optional<uint32_t> AppendRule(const proc& rule);
    // Gives a process a priority class (a code: 0x40, 0x4000, 0x20, 0x8000,
    // 0x80); counts the change only when it was made. True when the process
    // has the class afterwards.
    bool SetPriority(uint32_t pid, uint32_t priorityClass);
    bool SetPriorityOf(const platform::ProcId& id, platform::PriorityClass wanted);
    // The identity of a PID: the one this tick saw, else the one it has now.
    std::optional<platform::ProcId> ProcessIdentity(uint32_t pid);
    bool PriorityRefusalLogged = false;
    void CompactHeaps();
    bool Timer5Busy = false;
    std::string GetProcessImagePath(uint32_t pid);

    QTimer* Timer1 = nullptr; // the monitoring tick, 2000 ms
    QTimer* Timer5 = nullptr; // rule housekeeping, 300000 ms
    // Pause is a flag of its own: a running tick never re-arms Timer1 while it is set.
    bool Paused = false;
    uint32_t TickCount = 0;
    platform::DateTime LastTickTime = 0;
    bool Measuring = false;
    bool ZapstartArmed = false;
    uint32_t WatchdogCounter = 0;
    bool GameMode = false;
    TForm2* RuleDialog = nullptr;
    int32_t CpuUsage = 0;
    platform::Extended PriorityChangesRun = 0;
    platform::Extended PriorityChangesTotal = 0;
    int32_t SortColumn2 = 0;
    int32_t SortDirection2 = 0;
    // Process services found at start-up (false: not available).
    bool PsapiModule = false;
    bool Kernel32Module = false;
    bool pEnumProcesses = false;
    bool pEnumProcessModules = false;
    bool pGetModuleFileNameEx = false;
    bool pGetModuleInformation = false;
    bool pGetProcessImageFileName = false;
    bool pGetProcessMemoryInfo = false;
    bool pEmptyWorkingSet = false;
    bool pGetPerformanceInfo = false;
    QMenu* PopupMenu3 = nullptr; // rules list menu
    QAction* Add1 = nullptr;
    QAction* Edit8 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* N8 = nullptr;
    QAction* GotoProcesses1 = nullptr;

    // --- Rules: dialog, defaults, new programs, lists (app/rule_defaults.cpp,
    // app/autorun.cpp, monitor/new_process.cpp, monitor/process_list.cpp,
    // monitor/rules_list.cpp) ---
    // "pre.ini" to read and write; empty: the program's writable folder.
    std::string PreIniFile;
    std::string PreIniPath() const;
    // The rule defaults file as it is now; fills PreIniList while it is null.
    IniFile ReadPreIni();
    void SaveCurrentSettingsasDefsNow1Click();
    // The Run keys as autostart entries ("Autorun Velmaris").
    platform::Autostart RunKeys;
    bool AutorunFailureLogged = false;
    // The rules list: rows tied to their rules, Add, Edit, Delete, sorting,
    // the way to the process.
    void ConnectRuleHandlers();
    void LbSpeedButton1Click(); // "Add"
    void Add1Click();
    void LbSpeedButton5Click(); // "Edit"
    void Edit8Click();
    void LbSpeedButton2Click(); // "Delete"
    void Delete1Click();
    void ListView2ColumnClick(int column);
    int ListView2Compare(int row1, int row2) const;
    void SortRules();
    void ListView2DblClick(); // also Enter in the list
    void ListView2MouseMove(const QPoint& position);
    // Appends the row of counted rule j, tied to it; its index.
    int AddRuleRow(uint32_t j);
    // The row of counted rule j; -1 when it has none.
    int RuleRowOf(uint32_t j);
    int SelectedRuleRow() const;
    // The rule dialog's texts of the current language, and its icon.
    void SetRuleDialogTexts(TForm2& dialog, bool edit);
    void SetRuleDialogIcon(TForm2& dialog, const std::string& file);
    // The hidden Image2's picture: the default picture of a program file.
    QIcon DefaultProgramPicture();
    std::unique_ptr<TreeRowList> ProcessRows; // ListView1
    std::unique_ptr<TreeRowList> RuleRows;    // ListView2
    SortMemo ProcessRowsSorted;
    SortMemo RuleRowsSorted;
    ProcessListIndexes ProcessListIndex;
    RuleRowIndex RuleRowsIndex;
    // The small images of the lists: 0 to 4 built in, then one per program
    // icon (ProgramImages: upper-case folder and name -> image).
    std::vector<QIcon> ImageList2;
    std::unordered_map<std::string, int> ProgramImages;
    // The image of entry i's program (built-in 1 or 2 without an icon).
    int ProgramImage(uint32_t i);
    // The calls of the process list's passes into the rest of the tick.
    ProcessListHooks ProcessListPassHooks();
    // New programs: the owners of the visible windows (for the restore
    // preset) and the user a process runs as (none when unknown); tests put
    // their own in place.
    static std::vector<int> DefaultVisibleWindowPids();
    static std::optional<uint32_t> DefaultProcessUid(int pid);
    std::function<std::vector<int>()> VisibleWindowPids = DefaultVisibleWindowPids;
    std::function<std::optional<uint32_t>(int pid)> ProcessUid = DefaultProcessUid;
    PauseFacts PauseFactsOf(const platform::ProcId& id);
    // The notice of a full rule table, once per program (upper-case folder + name).
    void NoticeRuleLimit(const std::string& program);
    std::unordered_set<std::string> RuleLimitNoticed;

    // =====================================================================
    // Tools (tools/): process tools, power actions, worker threads.
    // =====================================================================
    void StartFileManager();
    void OptimizeProcessMemory(uint32_t pid, bool trim);
    void CheckBox9Click();
    void CheckBox15Click();
    void CheckBox16Click();

    std::unique_ptr<Resp> RespThread;
    std::unique_ptr<TMemOptimyzer> MemOptimizer;
    std::vector<std::unique_ptr<FileNot>> FileWatchers;
    int32_t FileWatcherCount = 0;
    platform::Extended SavedMemRun = 0;
    platform::Extended SavedMemTotal = 0;
    QTimer* Timer6 = nullptr; // type-ahead reset, 1000 ms
    int32_t SortColumn1 = 0;
    int32_t SortDirection1 = 0;
    std::array<QString, 3> TypeAheadText;
    QPoint ListView1MousePos;
    QPoint ListView2MousePos;
    int32_t WindowCmdPID = 0;
    QMenu* PopupMenu1 = nullptr; // process list menu
    QAction* Setpriority1 = nullptr;
    QAction* EmulateActivety1 = nullptr;
    QAction* Findwindow1 = nullptr;
    QAction* CurrentProcessWindows1 = nullptr;
    QAction* Restore2 = nullptr;
    QAction* RestoreAll1 = nullptr;
    QAction* Maximize1 = nullptr;
    QAction* MaximizeAll1 = nullptr;
    QAction* Minimize1 = nullptr;
    QAction* MinimizeAll1 = nullptr;
    QAction* Show1 = nullptr;
    QAction* Hide1 = nullptr;
    QAction* ReturntoScreen1 = nullptr;
    QAction* Memory1 = nullptr;
    QAction* ShowModules1 = nullptr;
    QAction* ShowChildren1 = nullptr;
    QAction* ShowParent1 = nullptr;
    QAction* ShowFlowProcessInfo1 = nullptr;
    QAction* SuspendResumeselectedprocess1 = nullptr;
    QAction* Kill1 = nullptr;
    QAction* Killprocesstree1 = nullptr;
    QAction* KillAllProcessTreeUpandDown1 = nullptr;

    // =====================================================================
    // Stats (stats/): statistics page, usage map, float and watch windows,
    // status bar, processor information.
    // =====================================================================
    void ReadProcessorInfo();
    void UpdateStatistics();
    void Timer2Timer();
    void CheckBox12Click();

    QTimer* Timer2 = nullptr; // run-time counters, 1000 ms
    platform::DateTime StartTime = 0;
    platform::DateTime LastTimer2 = 0;
    platform::DateTime RunSpan = 0;
    platform::DateTime TotalRunSpan = 0;
    // The processor-time accumulators, in 100 us units.
    platform::Extended CpuRunAll = 0;
    platform::Extended CpuRunAllIdle = 0;
    platform::Extended UsageSlotAcc = 0;
    platform::Extended CpuTotalAll = 0;
    platform::Extended CpuTotalAllIdle = 0;
    platform::Extended CpuRunKernel = 0;
    platform::Extended CpuRunUser = 0;
    platform::Extended CpuTotalKernel = 0;
    platform::Extended CpuTotalUser = 0;
    int32_t UsageSlot = -1;
    uint32_t UsageMap[8][320] = {};
    int32_t MemLoad = 0;
    QString CpuText;
    std::array<TForm16*, 100> WatchWindows{};
    // The five panels of StatusBar1.
    std::array<QLabel*, 5> StatusPanels{};

    // =====================================================================
    // Community (community/): the community client.
    // =====================================================================
    void ComboBox3Change();

    int32_t SortColumn3 = 0;
    int32_t SortDirection3 = 0;
    bool LoadAllData = false;
    QMenu* PopupMenu4 = nullptr; // "Get" menu
    QAction* LoadAllData1 = nullptr;
    QAction* LoadONLYmystoreddata1 = nullptr;

protected:
    // The window's messages as Qt events.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void CreateTimers();
    void CreateStatusPanels();
    // One status step of the splash; false once the start-up must stop.
    bool StatusStep(const QString& text, bool pump = true);
    void RunStartupSequence();
    void EndAtCheck();
    void EvaluateCrashDetector();
    void LayoutFloatInfo();
    void LayoutStatisticsButtons();
    void StartWorkers();
    void StopWorkers();
    void FreeSplash();
};

// The main window object, set while it exists.
extern TForm1* Form1;
// Per main page: its welcome message was shown.
extern bool WelcomeShown[5];
