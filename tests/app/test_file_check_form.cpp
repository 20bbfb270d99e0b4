// The check of ruled program files through the main window: its question
// goes through the modal seam, its lines into the event log.
#include "app/file_check.h"
#include "app/file_check_dialog.h"
#include "form_fixture.h"
#include "monitor/rule_table.h"
#include "support/test_env.h"

#include <QLabel>

using FileCheckForm = FormTest;

TEST_F(FileCheckForm, CheckRuleCRCAsksThroughTheMainWindowAndLogs) {
    const std::string dir = vtest::makeTempDir("programs") + "/";
    const std::string file = dir + "prog";
    ASSERT_TRUE(vtest::writeFile(file, "abc")); // sum 297
    EXPECT_EQ(TForm1::CheckCRC(file), 297u);

    auto form = makeForm();
    const std::string logPath = vtest::makeTempDir("log") + "/Velmaris.LOG";
    form->LogPath = QString::fromStdString(logPath);
    form->CheckBox8->setChecked(true);
    proc rule;
    rule.Path = dir;
    rule.Name = "prog";
    rule.CRC = 1234;
    ClearRules();
    ASSERT_EQ(AppendRule(rule), 0u);
    AppendRule(rule); // a second rule of the file is never the one checked
    const auto logged = [&](const std::string& line) {
        return vtest::readFile(logPath).find("    ! " + file + line + "\r\n") != std::string::npos;
    };

    std::string asked;
    onCall = [&](const modal::Call& call) {
        auto* question = qobject_cast<FileCheckQuestion*>(call.dialog);
        ASSERT_NE(question, nullptr);
        asked = question->Message->text().toStdString();
    };
    answer = modal::mrNo;
    form->CheckRuleCRC(file);
    EXPECT_EQ(asked, crcQuestionText(file, 297));
    EXPECT_EQ(ProcsList[0].CRC, 1234u);
    EXPECT_TRUE(logged(" was changed! Possible Virus attack! Please check this file!"));
    EXPECT_FALSE(logged(" CRC was recalculated!"));

    answer = modal::mrYesToAll;
    form->CheckRuleCRC(file);
    EXPECT_EQ(ProcsList[0].CRC, 297u);
    EXPECT_EQ(ProcsList[1].CRC, 1234u);
    EXPECT_TRUE(logged(" CRC was recalculated!"));
    ASSERT_EQ(calls.size(), 2u);

    // Yes to All holds: a removed file is taken over without a question.
    std::filesystem::remove(file);
    form->CheckRuleCRC(file);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(ProcsList[0].CRC, 0u);
    EXPECT_TRUE(logged(" was deleted!"));

    // With "Check CRC of Started Processes" cleared nothing is read or stored.
    ASSERT_TRUE(vtest::writeFile(file, "abcd"));
    form->dxfCheckBox4->setChecked(false);
    form->CheckRuleCRC(file);
    EXPECT_EQ(ProcsList[0].CRC, 0u);
}
