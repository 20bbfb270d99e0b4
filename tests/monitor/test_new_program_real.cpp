// New programs on real processes: a program started while Velmaris runs gets
// its rule from the rule defaults file without a question, and a process
// paused for the rule dialog runs again once the dialog is answered.
#include "app/form_fixture.h"
#include "monitor/rule_dialog.h"
#include "monitor/rule_table.h"
#include "monitor/rules_list.h"
#include "support/child_process.h"

#include <thread>
#include <unistd.h>

namespace {

class NewProgramReal : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ClearRules();
        folder = vtest::makeTempDir("real");
    }
    void TearDown() override {
        ClearRules();
        FormTest::TearDown();
    }
    // A copy of the test child under another name.
    std::string childAs(const std::string& name) {
        const std::string path = folder + "/" + name;
        std::filesystem::copy_file(VTEST_CHILD, path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    std::string folder;
};

} // namespace

TEST_F(NewProgramReal, QuietConfirmGivesANewProgramItsDefaultsARowInBothListsAndItsStartLine) {
    auto form = makeForm();
    form->PreIniFile = folder + "/pre.ini";
    vtest::writeFile(form->PreIniFile, "[List]\n"
                                       "4711=Quiet Tool\n"
                                       "[Quiet Tool]\n"
                                       "Importance=66\nMemOpt=0\nZapstart=1\n");
    form->FormCreate();
    ASSERT_TRUE(form->StartupComplete);
    form->LogPath = QString::fromStdString(folder + "/Velmaris.LOG");
    form->CheckBox8->setChecked(true);
    form->CheckBox18->setChecked(true);    // "Quiet confirm defs for new"
    form->dxfCheckBox4->setChecked(false); // no check sums of the machine's programs
    calls.clear();                         // the first run's language and notice
    form->Timer1Timer();
    ASSERT_TRUE(form->Measuring);
    // The machine's programs got their rules quietly: inactive, the passes
    // of the next tick touch none of them.
    for (uint32_t j = 0; j < NumProcsList; ++j)
        ProcsList[j].Unknown = true;

    vtest::ChildProcess child({"sleep"}, childAs("Quiet Tool"));
    ASSERT_TRUE(child.ready());
    form->Timer1Timer();

    const uint32_t j = FindRuleExact("Quiet Tool", folder + "/");
    ASSERT_LT(j, NumProcsList);
    const proc& rule = ProcsList[j];
    EXPECT_EQ(rule.RuleValue, 66u);
    EXPECT_EQ(rule.Importance, 66);
    EXPECT_EQ(rule.Utilization, 66);
    EXPECT_FALSE(rule.MemOpt);
    EXPECT_TRUE(rule.Zapstart);
    EXPECT_TRUE(rule.ReRun);
    EXPECT_EQ(rule.RunCount, 1);

    const int ruleRow = form->RuleRowOf(j);
    ASSERT_GE(ruleRow, 0);
    EXPECT_EQ(form->RuleRows->text(ruleRow, rcName), QStringLiteral("Quiet Tool"));
    EXPECT_EQ(form->RuleRows->text(ruleRow, rcRunned), QStringLiteral("1"));
    const int processRow = form->ProcessRows->find(0, QString::number(child.pid()));
    ASSERT_GE(processRow, 0);
    EXPECT_EQ(form->ProcessRows->text(processRow, 1), QStringLiteral("Quiet Tool"));
    EXPECT_EQ(form->ProcessRows->text(processRow, 5), QString::fromStdString(folder + "/"));
    const std::string log = vtest::readFile(folder + "/Velmaris.LOG");
    EXPECT_NE(log.find("+ Quiet Tool from " + folder + "/ started."), std::string::npos) << log;
    EXPECT_EQ(calls.size(), 0u) << "no question, no dialog";
}

TEST_F(NewProgramReal, AProcessPausedForTheDialogRunsAgainAfterIt) {
    vtest::ChildProcess child({"sleep"}, childAs("paused"));
    ASSERT_TRUE(child.ready());
    auto form = makeForm();
    form->OwnPID = static_cast<uint32_t>(getpid());
    form->PreIniFile = folder + "/pre.ini";
    form->dxfCheckBox4->setChecked(false);
    form->dxfCheckBox40->setChecked(true); // "Pause new unknown process"
    form->ProcCount = 1;
    form->ProcessTable.PID[0] = static_cast<uint32_t>(child.pid());
    form->ProcessTable.StartTime[0] = child.id().startTime;
    form->ProcessTable.Name[0] = "paused";
    form->ProcessTable.Path[0] = folder + "/";
    char stateInDialog = 0;
    onCall = [&](const modal::Call& call) {
        if (call.dialog) {
            child.waitForState("T");
            stateInDialog = child.state();
        }
    };
    form->NewProcessFlow(0, std::nullopt);
    EXPECT_EQ(stateInDialog, 'T');
    EXPECT_TRUE(child.waitForState("SR"));
    EXPECT_LT(FindRuleExact("paused", folder + "/"), NumProcsList);

    // Our own parent started before us and is one of our ancestors: never paused.
    const int parent = getppid();
    form->ProcessTable.PID[0] = static_cast<uint32_t>(parent);
    form->ProcessTable.StartTime[0] = form->Processes().identify(parent)->startTime;
    form->ProcessTable.Name[0] = "parent";
    stateInDialog = 0;
    onCall = [&](const modal::Call& call) {
        if (call.dialog)
            stateInDialog = 'x';
    };
    form->NewProcessFlow(0, std::nullopt);
    EXPECT_EQ(stateInDialog, 'x');
    EXPECT_TRUE(form->Processes().suspendedByUs().empty());
}
