// The rest of the rule pass for one entry, handed over by the head with the
// entry's exact rule: the game flag, the memory reading, and for a program
// without a rule the new-process flow: the rule dialog with the defaults of
// "pre.ini", shown or answered at once, and the new rule with its row.
#include "monitor/new_process.h"

#include "app/form1.h"
#include "app/modal.h"
#include "app/rule_defaults.h"
#include "app/splash.h"
#include "monitor/rule_dialog.h"
#include "monitor/rule_identity.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "platform/visible_windows.h"
#include "stats/float_info.h"

#include <QTimer>
#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The dialog is raised unless the name holds a bracket or the program is listed while auto
// defaults are on, and it is shown only when it is raised and quiet confirm is off. Example:
// listed=true, autoUseDefs=false, quietConfirm=true, bracket=false gives raise=true and
// show=false. The flow then beeps and stops the timer but answers Ok without a modal run.
NewProcessPlan PlanNewProcessDialog(bool listed, bool autoUseDefs, bool quietConfirm,
                                    bool bracket) {
    NewProcessPlan plan;
    plan.raise = !bracket && !(listed && autoUseDefs);
    plan.show = plan.raise && !quietConfirm;
    return plan;
}

// PIDs 10 and below are refused before any name test. The name is compared in upper case, so a
// differently cased spelling of an excluded name is refused as well.
bool RestorePreset(uint32_t pid, std::string_view name, bool visibleWindow) {
    if (pid <= 10 || !visibleWindow)
        return false;
    const std::string upper = UpperText(name);
    return upper != "IEXPLORE.EXE" && upper != "EXPLORER.EXE" && upper != "VELMARIS.EXE" &&
           upper != "VELMARIS";
}

// Every field of a default PauseFacts holds the refusing value, so facts that could not be
// gathered never allow a pause.
bool MayPauseForDialog(const PauseFacts& facts) {
    return facts.sameIdentity && facts.startedAfterUs && !facts.ourAncestor && facts.sameUser &&
           !facts.protectedProcess;
}

// Only one process is held at a time, so resume always knows which one to wake. The identity is
// stored only after suspend succeeds, so a failed suspend leaves nothing to resume.
bool DialogPause::pause(const platform::ProcId& id) {
    if (id_ || !api_.suspend(id))
        return false;
    id_ = id;
    return true;
}

// The identity is cleared after resuming, so a later call does nothing. That later call can be the
// destructor's after an explicit resume.
void DialogPause::resume() {
    if (id_)
        api_.resume(*id_);
    id_.reset();
}

namespace {

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// Changing window flags hides a visible Qt widget, so the window is shown again afterwards. The
// early return for an unchanged flag avoids that hide and show.
void setStayOnTop(QWidget* window, bool on) {
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        window->show();
}

// Ends the flow however it ends: the dialog goes, RuleDialog is cleared and
// the float window stays in front again if it was.
class FlowEnd {
public:
    // Records whether the float window was on top before the flow takes that flag away while the
    // dialog is up.
    explicit FlowEnd(TForm1& form) : form_(form) {
        if (Form12)
            floatOnTop_ = Form12->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    }
    // The dialog is deleted and RuleDialog is set to null on every way out, so no dangling pointer
    // is left for later code.
    ~FlowEnd() {
        if (Form12 && floatOnTop_)
            setStayOnTop(Form12, true);
        delete form_.RuleDialog;
        form_.RuleDialog = nullptr;
    }
    FlowEnd(const FlowEnd&) = delete;
    FlowEnd& operator=(const FlowEnd&) = delete;

private:
    TForm1& form_;
    bool floatOnTop_ = false;
};

// The owner of /proc/<pid> is the process's user. The result is empty when the directory cannot be
// read, for example because the process has ended.
std::optional<uint32_t> procOwner(int pid) {
    struct stat st {};
    const std::string path = "/proc/" + std::to_string(pid);
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

} // namespace

std::optional<uint32_t> TForm1::DefaultProcessUid(int pid) {
    return procOwner(pid);
}

std::vector<int> TForm1::DefaultVisibleWindowPids() {
    return platform::visibleWindowPids();
}

// When either this process or the target cannot be read, the facts stay at their refusing
// defaults.
PauseFacts TForm1::PauseFactsOf(const platform::ProcId& id) {
    PauseFacts facts;
    platform::ProcessApi& api = Processes();
    const auto info = api.process(id.pid);
    const auto own = api.process(static_cast<int>(OwnPID));
    if (!info || !own)
        return facts;
    facts.sameIdentity = info->startTime == id.startTime;
    facts.startedAfterUs = info->startTime > own->startTime;
    facts.protectedProcess = api.isProtected(*info);
    // Our parents up to the first process; a chain that loops ends at the bound.
    int ancestor = own->parentPid;
    // The walk starts at our parent. A parent that cannot be read ends it with ourAncestor still
    // false.
    for (int steps = 0; ancestor > 0 && steps < 4096; ++steps) {
        if (ancestor == id.pid) {
            facts.ourAncestor = true;
            break;
        }
        const auto parent = api.process(ancestor);
        if (!parent)
            break;
        ancestor = parent->parentPid;
    }
    // Without a ProcessUid hook, or with an unreadable owner, sameUser stays false and no pause
    // happens.
    const auto uid = ProcessUid ? ProcessUid(id.pid) : std::nullopt;
    facts.sameUser = uid && *uid == static_cast<uint32_t>(getuid());
    return facts;
}

// The key is the upper-cased path and name, so differently cased spellings of one program share
// one notice.
void TForm1::NoticeRuleLimit(const std::string& program) {
    // Once per program, not on every tick that sees it again.
    if (RuleLimitNoticed.insert(UpperText(program)).second)
        ShowNotice(QString::fromLatin1(kRuleTableFullNotice));
}

// Runs for entry i on each rule pass. The game flag and the memory step apply to every entry. The
// dialog and the new rule come only for a program without a rule that is not ourselves and has
// both a name and a path.
void TForm1::NewProcessFlow(uint32_t i, std::optional<uint32_t> rule) {
    TProcessTable& t = ProcessTable;
    // The rule index is checked against NumProcsList before ProcsList is read.
    if (rule && *rule < NumProcsList && ProcsList[*rule].Game)
        GameMode = true;
    const uint32_t pid = t.PID[i];
    OptimizeProcessMemory(pid, false);
    const std::string name = t.Name[i];
    const std::string path = t.Path[i];
    if (rule || pid == OwnPID || name.empty() || path.empty())
        return;
    // A full table takes no rule: no dialog, no row.
    if (NumProcsList >= kMaxCountedRules) {
        NoticeRuleLimit(path + name);
        return;
    }

    t.KernelDelta[i] = t.UserDelta[i] = t.TotalDelta[i] = 0;
    t.KernelTicks[i] = t.UserTicks[i] = t.TotalTicks[i] = 0;
    t.PrevKernelTime[i] = t.PrevUserTime[i] = 0;

    // end is declared before pause, so pause is destroyed first. A held process is therefore
    // resumed before the dialog is deleted.
    FlowEnd end(*this);
    RuleDialog = new TForm2(this);
    TForm2& dialog = *RuleDialog;
    // Names such as "[System]" hold a bracket. They get no icon lookup here and, through the plan,
    // no dialog.
    const bool bracket = name.find(']') != std::string::npos || path.find(']') != std::string::npos;
    if (!bracket)
        SetRuleDialogIcon(dialog, path + name);
    dialog.CountdownSeconds = dxfCheckBox1->isChecked() ? 30 : 0;
    dialog.TargetPid = pid;
    SetRuleDialogTexts(dialog, false);
    dialog.Label1->setText(qtext(name));
    dialog.Label5->setText(qtext(path));
    dialog.LbSpeedButton1->setChecked(false);
    dialog.LbSpeedButton5->setChecked(false);
    dialog.CheckBox3->setChecked(false);

    DialogPause pause(Processes());
    const platform::ProcId id{static_cast<int>(pid), t.StartTime[i]};
    // A refused or failed pause lets the flow go on with the process running.
    if (dxfCheckBox40->isChecked() && MayPauseForDialog(PauseFactsOf(id)))
        pause.pause(id);

    bool visibleWindow = false;
    // PIDs of 10 and below never count as having a visible window, which is the same bound
    // RestorePreset applies.
    if (pid > 10 && VisibleWindowPids) {
        const std::vector<int> owners = VisibleWindowPids();
        visibleWindow =
            std::find(owners.begin(), owners.end(), static_cast<int>(pid)) != owners.end();
    }
    // The preset is set before the defaults, so a listed program's ReRun value replaces it.
    dialog.CheckBox1->setChecked(RestorePreset(pid, name, visibleWindow));

    const IniFile ini = ReadPreIni();
    const auto listed = FindPreIniEntry(*PreIniList, name);
    if (listed) {
        const RuleDefaults d = ReadRuleDefaults(ini, listed->toStdString());
        dialog.TrackBar1->setValue(d.Importance);
        dialog.TrackBar2->setValue(d.Utilization);
        // A listed program's Utilization follows its Importance.
        dialog.TrackBar2->setValue(dialog.TrackBar1->value());
        dialog.CheckBox1->setChecked(d.ReRun);
        dialog.CheckBox2->setChecked(d.MultiProc);
        dialog.CheckBox3->setChecked(d.Zapstart);
        dialog.CheckBox4->setChecked(d.MemOpt);
        dialog.LbSpeedButton5->setChecked(d.Game);
        dialog.LbSpeedButton1->setChecked(d.Unknown);
    }

    const NewProcessPlan plan = PlanNewProcessDialog(listed.has_value(), dxfCheckBox38->isChecked(),
                                                     CheckBox18->isChecked(), bracket);
    // An unshown dialog keeps Ok, and the rule is then read from the preset and default values set
    // above.
    int result = modal::mrOk;
    if (plan.raise) {
        Timer1->stop();
        if (Form12)
            setStayOnTop(Form12, false);
        if (!CheckBox14->isChecked())
            modal::beep();
        if (Splash)
            Splash->Lower();
        if (plan.show)
            result = modal::execModal(&dialog);
        if (Splash)
            Splash->Raise();
    }

    // The rule is read from the dialog's state whether or not the dialog was shown.
    proc added = ReadRuleDialog(dialog);
    added.Path = path;
    added.Name = name;
    added.RuleValue = RuleValueForResult(result, added.Importance);
    added.MemOptCountdown = 2;
    added.StartThreads = t.Threads[i];
    if (added.Game)
        GameMode = true;
    if (added.Zapstart)
        t.ZapstartCounter[i] = 2;
    t.WorkingSet[i] = 0;
    // AppendRule gives no index when the table is full. The program is then marked as noticed
    // without a notice, so NoticeRuleLimit stays silent for it later.
    const auto j = AppendRule(added);
    if (j)
        AddRuleRow(*j);
    else
        RuleLimitNoticed.insert(UpperText(path + name));
    // The process is resumed before the CRC check runs; the guard's destructor then finds nothing
    // held.
    pause.resume();
    t.RespStatus[i] = rsUnknown;
    if (j)
        CheckRuleCRC(path + name);
}
