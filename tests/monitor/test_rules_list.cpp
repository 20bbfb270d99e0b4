// The rules list: its order, Add, Edit, Delete and the way to the process.
#include "monitor/rule_identity.h"
#include "monitor/rules_list.h"
#include "platform/paths.h"
#include "rules_fixture.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

using namespace rulestest;

// CompareRuleRows gives -1, 0 or 1 for rows a and b in one column. Direction 1 keeps that order, 2
// reverses it, and 0 makes every pair equal. The rule column compares its captions as text padded
// with zeros to five characters. For example, "50" against "I0" compares "00050" with "000I0": the
// fourth characters decide, and '5' comes before 'I', so the result is -1. The run-time columns
// compare as plain text, not as durations.
TEST(RulesListOrder, CellsCompareAsTheirKindOfValue) {
    PlainRowList rows;
    rows.append({"ed", "50", "/usr/bin/", "9", "10 Days, 00:00:01", "3 Days, 00:00:01"});
    rows.append({"ED", "I0", "/USR/bin/", "10", "3 Days, 00:00:01", "00:00:05"});
    rows.append({"awk", "GU50", "/opt/", "0", "00:00:01", "00:00:01"});
    rows.append({"zip", "N110", "/opt/", "0", "", ""});
    const struct {
        int column, a, b, order;
    } cases[] = {
        {rcName, 0, 1, 0},                              // names that differ in case only are equal
        {rcName, 2, 0, -1},         {rcRule, 0, 1, -1}, // 00050 < 000I0
        {rcRule, 1, 2, -1},                             // 000I0 < 0GU50
        {rcRule, 2, 3, -1},                             // 0GU50 < 0N110
        {rcPath, 1, 0, -1},                             // by character code
        {rcRunned, 0, 1, -1},                           // as numbers
        {rcRunTime, 0, 1, -1},                          // as text: "10 Days" before "3 Days"
        {rcTotalRunTime, 1, 0, -1},
    };
    for (const auto& c : cases) {
        // Each case is checked in all three directions, so a single table covers ascending,
        // descending and unsorted.
        EXPECT_EQ(CompareRuleRows(rows, c.a, c.b, c.column, 1), c.order) << c.column;
        EXPECT_EQ(CompareRuleRows(rows, c.a, c.b, c.column, 2), -c.order) << c.column;
        EXPECT_EQ(CompareRuleRows(rows, c.a, c.b, c.column, 0), 0) << c.column;
    }
    // RuleText writes the flag letters ahead of the value. With both flags set, 50 gives "GU50"
    // and 110 adds an N. A default rule reads "I0".
    proc game;
    game.Game = game.Unknown = true;
    game.RuleValue = 50;
    EXPECT_EQ(RuleText(game), QStringLiteral("GU50"));
    game.RuleValue = 110;
    EXPECT_EQ(RuleText(game), QStringLiteral("GUN110"));
    EXPECT_EQ(RuleText(proc{}), QStringLiteral("I0"));
}

using RulesList = RulesFormTest;

// SortDirection2 steps 1, 2, 0 on repeated clicks of one column. Direction 1 shows ImageList2[3]
// in the header, 2 shows ImageList2[4], and 0 shows no icon.
TEST_F(RulesList, HeaderClicksCycleThroughThreeDirections) {
    auto form = start();
    for (const char* name : {"b", "a", "c"}) {
        proc r;
        r.Name = name;
        r.Path = "/x/";
        // AppendRule's result is dereferenced without a check, so each of these appends must
        // succeed. The row stores the index it was given.
        form->AddRuleRow(*AppendRule(r));
    }
    auto names = [&] {
        QStringList out;
        for (int row = 0; row < form->RuleRows->count(); ++row)
            out << form->RuleRows->text(row, rcName);
        return out;
    };
    // Icons are compared by cacheKey, so the header must show the very pixmaps held in ImageList2,
    // not copies drawn again.
    auto image = [&](int column) { return form->ListView2->headerItem()->icon(column).cacheKey(); };
    const qint64 up = form->ImageList2[3].cacheKey();
    const qint64 down = form->ImageList2[4].cacheKey();

    // Emitting sectionClicked goes through the header's signal connection, the same path a mouse
    // click takes.
    form->ListView2->header()->sectionClicked(rcName);
    EXPECT_EQ(names(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(image(rcName), up);
    // The sort after each tick takes new rows and changed captions in.
    proc d;
    d.Name = "B0";
    // Names compare without regard to case, so "B0" sorts after "b" and before "c". It only takes
    // its place when SortRules runs.
    form->AddRuleRow(*AppendRule(d));
    form->SortRules();
    EXPECT_EQ(names(), (QStringList{"a", "b", "B0", "c"}));
    // Editing a caption in place moves its row at the next SortRules: "z" goes from the top to the
    // end.
    form->RuleRows->setText(0, rcName, QStringLiteral("z"));
    form->SortRules();
    EXPECT_EQ(names(), (QStringList{"b", "B0", "c", "z"}));
    // LbSpeedButton2Click deletes the selected row. With nothing selected it does nothing. The
    // next click removes "B0", and its row is renamed "a" before the second header click.
    form->LbSpeedButton2Click(); // nothing selected: nothing deleted
    form->RuleRows->item(1)->setSelected(true);
    form->LbSpeedButton2Click();
    form->RuleRows->setText(form->RuleRows->find(rcName, QStringLiteral("z")), rcName,
                            QStringLiteral("a"));
    // A second click on the column that sectionClicked sorted switches to descending.
    form->ListView2ColumnClick(rcName);
    EXPECT_EQ(names(), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(image(rcName), down);
    // The third click drops the order. The icon is cleared and SortDirection2 goes back to 0.
    form->ListView2ColumnClick(rcName);
    EXPECT_TRUE(form->ListView2->headerItem()->icon(rcName).isNull());
    EXPECT_EQ(form->SortDirection2, 0);
    form->SortRules();
    EXPECT_EQ(names(), (QStringList{"c", "b", "a"})) << "no order: rows stay";
    form->ListView2ColumnClick(rcName);
    EXPECT_EQ(form->SortDirection2, 1);
    form->ListView2ColumnClick(rcName);
    // Clicking another column starts it at 1 and clears the old column's icon.
    form->ListView2ColumnClick(rcPath);
    EXPECT_EQ(form->SortDirection2, 1) << "another column starts ascending";
    EXPECT_TRUE(form->ListView2->headerItem()->icon(rcName).isNull());
    EXPECT_EQ(image(rcPath), up);
}

// Two identical rules make a lookup by name and path ambiguous. FindRuleExact would always give
// the first, so each row must hold its own rule's index.
TEST_F(RulesList, EditAndDeleteActOnTheRuleOfTheirOwnRow) {
    auto form = start();
    proc twin;
    twin.Name = "ed";
    twin.Path = "/usr/bin/";
    twin.RuleValue = twin.Importance = 40;
    const uint32_t first = *AppendRule(twin);
    const uint32_t second = *AppendRule(twin);
    form->AddRuleRow(first);
    form->AddRuleRow(second);
    // The serial of the first rule is saved so that, after the delete, the surviving rule can be
    // shown to be that one and not the other twin.
    const uint64_t firstSerial = RuleSerial(first);

    // The second row: its rule becomes a prohibited game.
    form->ListView2->topLevelItem(1)->setSelected(true);
    // The dialog is answered with Abort, yet the choices made in onDialog are still written to the
    // rule.
    answer = modal::mrAbort;
    onDialog = [](TForm2& d) {
        // A dialog opened from the rules list has no countdown and no target process.
        EXPECT_EQ(d.CountdownSeconds, 0);
        EXPECT_EQ(d.TargetPid, 0u);
        // These two controls lead to RuleValue 110, Importance and Utilization 80, MemOptCountdown
        // 1 and the caption "GN110". They touch only the second rule.
        d.LbSpeedButton5->setChecked(true);
        d.TrackBar1->setValue(80);
    };
    form->Edit8->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(ProcsList[second].RuleValue, 110u);
    EXPECT_EQ(ProcsList[second].Importance, 80);
    EXPECT_EQ(ProcsList[second].Utilization, 80);
    EXPECT_EQ(ProcsList[second].MemOptCountdown, 1u);
    EXPECT_EQ(ProcsList[first].RuleValue, 40u);
    EXPECT_EQ(form->RuleRows->text(1, rcRule), QStringLiteral("GN110"));
    EXPECT_EQ(form->RuleRows->text(0, rcRule), QStringLiteral("40"));

    // Delete on the second row takes the second rule, not the first.
    form->LbSpeedButton2Click();
    ASSERT_EQ(NumProcsList, 1u);
    EXPECT_EQ(RuleSerial(0), firstSerial);
    EXPECT_EQ(form->RuleRows->count(), 1);

    // Rows another part of the program made are tied by their texts.
    AppendRule(twin);
    ProcsList[1].RuleValue = 77;
    form->ListView2->clear();
    form->ListView2->addTopLevelItem(
        new QTreeWidgetItem(QStringList{"ed", "40", "/usr/bin/", "0", "", ""}));
    form->ListView2->addTopLevelItem(
        new QTreeWidgetItem(QStringList{"ed", "77", "/usr/bin/", "0", "", ""}));
    form->ListView2->topLevelItem(1)->setSelected(true);
    form->LbSpeedButton2Click();
    ASSERT_EQ(NumProcsList, 1u);
    EXPECT_EQ(ProcsList[0].RuleValue, 40u);
}

// Closing the dialog with its close box still writes the rule back. It also updates the running
// process's entry in ProcessTable.
TEST_F(RulesList, EditWritesBackWhateverTheAnswerAndSetsTheRunningProcess) {
    auto form = start();
    fake.setFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 5, "/usr/bin/ed")}));
    // The first tick meets ed with no rule and answers the rule dialog Ok. That leaves ed a rule,
    // found by name and folder.
    form->Timer1Timer(); // ed gets its rule from the dialog (Ok)
    const uint32_t j = FindRuleExact("ed", "/usr/bin/");
    ASSERT_LT(j, NumProcsList);
    // kOwnRuleMark is not one of the dialog's modes. RadioGroup1 then shows no choice, and the
    // rule keeps the mode after write-back.
    ProcsList[j].Spreading = kOwnRuleMark; // a mode the dialog does not offer
    // The search starts at entry 1 because entry 0 is "[System Idle]". It has no bound, so it
    // relies on PID 300 being in the table.
    uint32_t entry = 1;
    while (form->ProcessTable.PID[entry] != 300)
        ++entry;
    // The counter is set to a nonzero value so that its reset by the edit can be seen.
    form->ProcessTable.ZapstartCounter[entry] = 2;
    const int row = form->RuleRowOf(j);
    form->ListView2->topLevelItem(row)->setSelected(true);
    // The three checked controls give value 50, MultiProc, Unknown and the caption "GU50".
    answer = modal::mrCancel; // the close box
    onDialog = [](TForm2& d) {
        EXPECT_EQ(d.RadioGroup1->itemIndex(), -1);
        d.CheckBox2->setChecked(true);
        d.LbSpeedButton1->setChecked(true);
        d.LbSpeedButton5->setChecked(true);
    };
    form->LbSpeedButton5Click();
    const proc& rule = ProcsList[j];
    EXPECT_EQ(rule.RuleValue, 50u);
    EXPECT_TRUE(rule.MultiProc);
    EXPECT_TRUE(rule.Unknown);
    EXPECT_EQ(rule.Spreading, kOwnRuleMark) << "kept: not chosen in the dialog";
    EXPECT_EQ(form->RuleRows->text(row, rcRule), QStringLiteral("GU50"));
    // The running ed's entry takes the game flag at once, and its ZapstartCounter is cleared.
    EXPECT_EQ(form->ProcessTable.GameFlag[entry], 1);
    EXPECT_EQ(form->ProcessTable.ZapstartCounter[entry], 0);

    // No selection, or a rule with "]": no dialog.
    dialogs = 0;
    form->ListView2->clearSelection();
    form->LbSpeedButton5Click();
    // RuleRowOf(0) is the "[System Idle]" rule. A name with "]" opens no dialog.
    form->ListView2->topLevelItem(form->RuleRowOf(0))->setSelected(true); // "[System Idle]"
    form->LbSpeedButton5Click();
    EXPECT_EQ(dialogs, 0);
}

// Add first asks for a program file, then opens the rule dialog on the new rule.
TEST_F(RulesList, AddTakesAProgramFileThenEditsItsRule) {
    auto form = start();
    std::string chosen;
    // onCall sees every modal call. It puts the chosen path into a file dialog, and it counts a
    // rule dialog while checking that its track bar starts at 30.
    onCall = [&](const modal::Call& call) {
        if (auto* open = qobject_cast<QFileDialog*>(call.dialog))
            open->selectFile(QString::fromStdString(chosen));
        if (auto* dialog = qobject_cast<TForm2*>(call.dialog)) {
            ++dialogs;
            EXPECT_EQ(dialog->TrackBar1->value(), 30);
        }
    };
    const std::string tool = folder + "/tool";
    // The chosen program must exist as a file, so a small script is written.
    vtest::writeFile(tool, "#!/bin/sh\n");
    chosen = tool;
    answer = modal::mrOk;
    form->Add1->trigger();
    // The new rule's path is the file's folder with a trailing slash, and its name is the file
    // name.
    const uint32_t j = FindRuleExact("tool", folder + "/");
    ASSERT_LT(j, NumProcsList);
    // With Ok and no change in the dialog, the rule keeps value 30, Utilization 30 and ReRun, and
    // leaves MemOpt off.
    EXPECT_EQ(ProcsList[j].RuleValue, 30u);
    EXPECT_EQ(ProcsList[j].Utilization, 30);
    EXPECT_TRUE(ProcsList[j].ReRun);
    EXPECT_FALSE(ProcsList[j].MemOpt);
    EXPECT_EQ(dialogs, 1);
    const int row = form->RuleRowOf(j);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(form->RuleRows->item(row)->isSelected());
    EXPECT_EQ(form->RuleRows->text(row, rcRule), QStringLiteral("30"));
    EXPECT_EQ(form->RuleRows->text(row, rcTotalRunTime), QStringLiteral("00:00:00"));

    // Our own program, a cancelled choice, and a full table add nothing.
    const uint32_t rules = NumProcsList;
    const int rows = form->RuleRows->count();
    // Choosing this program's own file is refused before any rule dialog opens.
    chosen = platform::programPath();
    form->LbSpeedButton1Click();
    answer = modal::mrCancel;
    chosen = tool;
    form->LbSpeedButton1Click();
    answer = modal::mrOk;
    // Forcing the count to the limit makes Add refuse. calls is cleared, so this attempt yields
    // exactly the file dialog and then the full-table notice.
    NumProcsList = kMaxCountedRules;
    calls.clear();
    form->LbSpeedButton1Click();
    EXPECT_EQ(NumProcsList, kMaxCountedRules);
    // The real count is put back so that the row and rule counts match again for the checks and
    // teardown.
    NumProcsList = rules;
    EXPECT_EQ(NumProcsList, rules);
    EXPECT_EQ(form->RuleRows->count(), rows);
    // Still one dialog: none of the three refused attempts reached the rule dialog.
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, QString::fromLatin1(kRuleTableFullNotice));
}

TEST_F(RulesList, DoubleClickAndEnterGoToTheRulesProcess) {
    auto form = start();
    fake.queueFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 5, "/usr/bin/ed")}));
    fake.queueFrame(frame(30000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 5, "/usr/bin/ed")}));
    // Two frames 2 s apart are needed: the first tick only takes a snapshot, the second lists the
    // processes.
    form->Timer1Timer();
    form->Timer1Timer(); // the measuring tick lists the processes
    // The rules page is shown first so that the jump to page 0 can be seen.
    form->PageControl1->setCurrentIndex(1);
    const int row = form->RuleRowOf(FindRuleExact("ed", "/usr/bin/"));
    form->ListView2->topLevelItem(row)->setSelected(true);
    // Return on the rules list does what a double-click does. It switches to page 0 and selects
    // the row for PID 300 in ListView1.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->ListView2, &enter);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    const QList<QTreeWidgetItem*> selected = form->ListView1->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->text(0), QStringLiteral("300"));

    // A rule whose program does not run changes nothing.
    proc gone;
    gone.Name = "gone";
    gone.Path = "/opt/";
    // AddRuleRow returns the row it inserted, which is used to select the rule with no running
    // program.
    const int goneRow = form->AddRuleRow(*AppendRule(gone));
    form->PageControl1->setCurrentIndex(1);
    form->ListView2->clearSelection();
    form->ListView2->topLevelItem(goneRow)->setSelected(true);
    form->ListView2DblClick();
    // With no process to go to, both the page and ListView1's selection stay as they were.
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);
    EXPECT_EQ(form->ListView1->selectedItems(), selected);
}
