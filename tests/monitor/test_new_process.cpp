// The new-process flow through the tick, with the scripted process source.
#include "monitor/new_process.h"
#include "monitor/rules_list.h"
#include "rules_fixture.h"

#include <QTimer>
#include <map>
#include <stdexcept>

using namespace rulestest;
using platform::FakeActionKind;
using platform::FakeProcess;

using NewProcess = RulesFormTest;

// Each case runs one tick with our own process and one new program, then reads back the rule made
// for that program. In the defaults file, "listed" is matched whatever its case (see
// "/opt/b/Listed") and carries importance 75, utilization 20 and Game=1. "zero" has importance 0,
// which the cases expect to end as 1.
TEST_F(NewProcess, WhenTheDialogIsShownAndWhatTheRuleBecomes) {
    auto form = start();
    vtest::writeFile(form->PreIniFile, "[List]\n"
                                       "1=listed\n"
                                       "2=zero\n"
                                       "[LISTED]\n"
                                       "Importance=75\nUtilization=20\nGame=1\nReRun=0\n"
                                       "[zero]\n"
                                       "Importance=0\n");
    // Abort and Cancel answers are given with or without a moved trackbar. The expectations read
    // them as follows: Abort keeps 110 whatever the position, and Cancel with the trackbar
    // untouched keeps 50.
    const struct {
        const char* path;
        bool autoUse, quiet;
        int answer;   // of a shown dialog
        int position; // the importance the user sets in a shown dialog (0: leave)
        bool shown, beeped;
        uint32_t ruleValue;
        int32_t utilization;
        bool game;
    } cases[] = {
        // unlisted: asked
        {"/opt/a/plain", false, false, modal::mrOk, 73, true, true, 73, 40, false},
        {"/opt/a/prohibited", false, false, modal::mrAbort, 73, true, true, 110, 40, false},
        {"/opt/a/closed", false, false, modal::mrCancel, 0, true, true, 50, 40, false},
        // quiet: the dialog's own values, still with the beep
        {"/opt/a/quiet", false, true, modal::mrAbort, 73, false, true, 40, 40, false},
        // listed: asked with the defaults unless they are used at once
        {"/opt/b/Listed", false, false, modal::mrOk, 0, true, true, 75, 75, true},
        {"/opt/c/listed", true, false, modal::mrAbort, 0, false, false, 75, 75, true},
        {"/opt/d/listed", false, true, modal::mrAbort, 0, false, true, 75, 75, true},
        {"/opt/a/zero", true, false, modal::mrOk, 0, false, false, 1, 1, false},
        // "]" in a folder or name (a path with brackets is named "[System]"): never asked
        {"/opt/[x]/odd", false, false, modal::mrAbort, 0, false, false, 40, 40, false},
    };
    // The clock advances 20000000 units per tick. Each case gets the next PID, from 1001 up, so
    // every program arrives as a process never seen before.
    uint64_t clock = 10000000;
    int pid = 1000;
    for (const auto& c : cases) {
        // dxfCheckBox38 makes listed defaults apply at once and CheckBox18 makes the flow quiet.
        // The cases show that either one keeps the dialog from being shown.
        form->dxfCheckBox38->setChecked(c.autoUse);
        form->CheckBox18->setChecked(c.quiet);
        answer = c.answer;
        // This captures the case by reference for the dialog hook. A position of 0 leaves the
        // trackbar where the dialog put it.
        onDialog = [&c](TForm2& d) {
            if (c.position)
                d.TrackBar1->setValue(c.position);
        };
        // Both counters start at zero for each case, so the checks below count only this tick's
        // dialog and beep.
        dialogs = 0;
        beeps = 0;
        fake.setFrame(frame(clock, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(++pid, 5, c.path)}));
        form->Timer1Timer();
        clock += 20000000;
        const std::string path = c.path;
        // A path with a bracket is looked up as "[System]" in both name and folder. Any other path
        // splits after its last slash, e.g. "/opt/a/plain" gives folder "/opt/a/" and name
        // "plain".
        const proc* rule =
            path.find('[') != std::string::npos
                ? ruleOf("[System]", "[System]")
                : ruleOf(path.substr(0, path.rfind('/') + 1), path.substr(path.rfind('/') + 1));
        ASSERT_TRUE(rule) << c.path;
        EXPECT_EQ(dialogs, c.shown ? 1 : 0) << c.path;
        EXPECT_EQ(beeps, c.beeped ? 1 : 0) << c.path;
        EXPECT_EQ(rule->RuleValue, c.ruleValue) << c.path;
        EXPECT_EQ(rule->Utilization, c.utilization) << c.path;
        EXPECT_EQ(rule->Game, c.game) << c.path;
        // Seeded with 2; the tuning pass of the same tick counts it down,
        // except while a game runs.
        EXPECT_EQ(rule->MemOptCountdown, c.game ? 2u : 1u) << c.path;
        EXPECT_EQ(rule->StartThreads, 2u);
        // Once the flow has finished, the form no longer points at a rule dialog.
        EXPECT_EQ(form->RuleDialog, nullptr);
    }
    // The idle entry got its rule on the first tick, without a dialog.
    const proc* idle = ruleOf("[System Idle]", "[System Idle]");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->RuleValue, 40u);
    // Our own process, present in every frame, must never get a rule of its own.
    EXPECT_FALSE(ruleOf("/opt/v/", "Velmaris")) << "never a rule for ourselves";
    EXPECT_TRUE(form->Timer1->isActive()) << "the tick's end switches the timer on again";
}

// The dialog hook ticks Zapstart and picks item 2 of RadioGroup1. The rule is expected to keep
// that index as its Spreading value.
TEST_F(NewProcess, TheNewRuleGetsItsRowAndTheProcessItsFirstMarks) {
    auto form = start();
    onDialog = [](TForm2& d) {
        d.CheckBox3->setChecked(true); // Zapstart
        d.RadioGroup1->setItemIndex(2);
    };
    fake.setFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(700, 5, "/usr/bin/ed")}));
    form->Timer1Timer();
    const proc* rule = ruleOf("/usr/bin/", "ed");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Spreading, 2);
    EXPECT_TRUE(rule->Zapstart);
    uint32_t entry = 0;
    while (form->ProcessTable.PID[entry] != 700)
        ++entry;
    // Boosted twice from 2; the tuning pass of the same tick takes the first.
    EXPECT_EQ(form->ProcessTable.ZapstartCounter[entry], 1);
    EXPECT_EQ(form->ProcessTable.RespStatus[entry], rsUnknown);
    // The new rule's row shows the default rule value 40 and no recorded run yet.
    const int row = form->RuleRows->find(rcName, QStringLiteral("ed"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(form->RuleRows->text(row, rcRule), QStringLiteral("40"));
    EXPECT_EQ(form->RuleRows->text(row, rcPath), QStringLiteral("/usr/bin/"));
    EXPECT_EQ(form->RuleRows->text(row, rcRunned), QStringLiteral("0"));
    EXPECT_EQ(form->RuleRows->text(row, rcRunTime), QStringLiteral("00:00:00 (0%)"));
}

// A visible window is needed for the preset but is not enough. PID 8, a Velmaris in another folder
// and EXPLORER.EXE all stay unchecked despite having windows.
TEST_F(NewProcess, RestoreIsPresetFromTheProgramsVisibleWindows) {
    auto form = start();
    bool restore = false;
    onDialog = [&restore](TForm2& d) { restore = d.CheckBox1->isChecked(); };
    const struct {
        int pid;
        const char* path;
        bool window, restore;
    } cases[] = {
        {800, "/usr/bin/editor", true, true},    {801, "/usr/bin/other", false, false},
        {8, "/usr/bin/low", true, false},        {802, "/opt/v2/Velmaris", true, false},
        {803, "/win/EXPLORER.EXE", true, false},
    };
    uint64_t clock = 10000000;
    for (const auto& c : cases) {
        // The fixture hands this list to the form as the PIDs with visible windows.
        windows = c.window ? std::vector<int>{c.pid} : std::vector<int>{};
        fake.setFrame(frame(clock, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(c.pid, 5, c.path)}));
        clock += 20000000;
        form->Timer1Timer();
        EXPECT_EQ(restore, c.restore) << c.path;
    }
    EXPECT_EQ(RestorePreset(900, "velmaris.exe", true), false);
}

// A first tick with only our own process settles the start-up rules and rows. Its row count is the
// baseline that must not grow once the table is made to look full.
TEST_F(NewProcess, AtTheRuleLimitNoDialogNoRowAndOneNoticePerProgram) {
    auto form = start();
    fake.setFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris")}));
    form->Timer1Timer();
    const int rows = form->RuleRows->count();
    NumProcsList = kMaxCountedRules;
    calls.clear();
    uint64_t clock = 30000000;
    for (int tick = 0; tick < 3; ++tick) {
        fake.setFrame(frame(clock, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(900, 5, "/usr/bin/a"),
                                    fp(901, 5, "/usr/bin/b")}));
        clock += 20000000;
        form->Timer1Timer();
    }
    int notices = 0;
    // Three ticks with two new programs yield two notices, so a program already told about is not
    // told again on later ticks.
    for (const modal::Call& call : calls)
        notices += call.text == QString::fromLatin1(kRuleTableFullNotice);
    EXPECT_EQ(notices, 2) << "one for each program";
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(form->RuleRows->count(), rows);
    EXPECT_EQ(NumProcsList, kMaxCountedRules);
    NumProcsList = 0;
}

// The expected pauses follow from the processes' start times and owners. Our process starts at 100
// under shell 50 (start 90), whose parent is session 40 (start 300). Only 60 (start 200, our user)
// is paused. 61 started earlier, 62 belongs to uid 12345, and 40 started later but is an ancestor.
TEST_F(NewProcess, OnlyProcessesOfOurUserStartedAfterUsAndNotOurAncestorsArePaused) {
    auto form = start();
    form->dxfCheckBox40->setChecked(true);
    form->ProcessUid = [](int pid) {
        return std::optional<uint32_t>(pid == 62 ? 12345 : getuid());
    };
    FakeProcess own = fp(kOwn, 100, "/opt/v/Velmaris");
    own.info.parentPid = 50;
    FakeProcess shell = fp(50, 90, "/bin/sh");
    shell.info.parentPid = 40;
    FakeProcess session = fp(40, 300, "/usr/bin/session"); // a parent that started later
    // The state of each process while its dialog is open.
    std::map<int, char> stateInDialog;
    // This records each process's state at the moment its own dialog is open, keyed by the
    // dialog's target PID.
    onDialog = [&](TForm2& d) {
        const int pid = static_cast<int>(d.TargetPid);
        if (const auto p = fake.current(pid))
            stateInDialog[pid] = p->info.state;
    };
    std::vector<FakeProcess> procs = {own,
                                      shell,
                                      session,
                                      fp(60, 200, "/usr/bin/new"),
                                      fp(61, 50, "/usr/bin/older"),
                                      fp(62, 200, "/usr/bin/foreign")};
    // Every process starts as 'S', so any 'T' seen during a dialog comes from the pause.
    for (FakeProcess& p : procs)
        p.info.state = 'S';
    fake.setFrame(frame(10000000, procs));
    form->Timer1Timer();
    EXPECT_EQ(stateInDialog,
              (std::map<int, char>{{40, 'S'}, {50, 'S'}, {60, 'T'}, {61, 'S'}, {62, 'S'}}));
    // The single pause is undone once the dialog is answered, and nothing remains on the fake's
    // list of processes we suspended.
    const auto resumed = actionsOf(FakeActionKind::Resume);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].id.pid, 60);
    EXPECT_EQ(fake.current(60)->info.state, 'S');
    EXPECT_TRUE(fake.suspendedByUs().empty());

    // A pause is allowed only when same identity, started after us and same user are all true
    // while ancestor and protected are both false. Flipping any single field forbids it.
    PauseFacts facts{true, true, false, true, false};
    EXPECT_TRUE(MayPauseForDialog(facts));
    for (bool PauseFacts::*f :
         {&PauseFacts::sameIdentity, &PauseFacts::startedAfterUs, &PauseFacts::sameUser}) {
        PauseFacts g = facts;
        g.*f = false;
        EXPECT_FALSE(MayPauseForDialog(g));
    }
    for (bool PauseFacts::*f : {&PauseFacts::ourAncestor, &PauseFacts::protectedProcess}) {
        PauseFacts g = facts;
        g.*f = true;
        EXPECT_FALSE(MayPauseForDialog(g));
    }
}

TEST_F(NewProcess, APausedProcessIsResumedWhenTheFlowFailsAndWhenTheProgramQuits) {
    auto form = start();
    form->dxfCheckBox40->setChecked(true);
    fake.setFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(70, 5, "/usr/bin/a")}));
    // A dialog that throws must still resume the process it paused, leave no dialog behind and
    // write no rule.
    onDialog = [](TForm2&) { throw std::runtime_error("dialog failed"); };
    form->Timer1Timer();
    EXPECT_EQ(actionsOf(FakeActionKind::Suspend).size(), 1u);
    EXPECT_EQ(actionsOf(FakeActionKind::Resume).size(), 1u);
    EXPECT_TRUE(fake.suspendedByUs().empty());
    EXPECT_EQ(form->RuleDialog, nullptr);
    EXPECT_FALSE(ruleOf("/usr/bin/", "a"));

    // The program is asked to quit while the dialog is open: the dialog ends,
    // the rule is written as the close box would, the process runs again.
    onDialog = nullptr;
    // The earlier suspend and resume are cleared so the counts below cover only the second tick.
    fake.clearActions();
    fake.setFrame(frame(30000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(70, 5, "/usr/bin/a")}));
    // The hook gives no answer of its own. For a dialog it arms a 20 ms timer that cancels every
    // open modal loop, so the dialog ends as if the program quit.
    modal::ScopedHook real([](const modal::Call& call) -> std::optional<int> {
        if (call.dialog)
            QTimer::singleShot(20, [] { modal::cancelAll(); });
        return std::nullopt;
    });
    form->Timer1Timer();
    EXPECT_EQ(actionsOf(FakeActionKind::Resume).size(), 1u);
    EXPECT_TRUE(fake.suspendedByUs().empty());
    const proc* rule = ruleOf("/usr/bin/", "a");
    ASSERT_TRUE(rule);
    // 50 matches what the Cancel case above leaves when the trackbar is untouched.
    EXPECT_EQ(rule->RuleValue, 50u);
}
