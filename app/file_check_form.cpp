// The check of ruled program files, as the main window runs it.
#include "app/file_check_form.h"

#include "app/file_check.h"
#include "app/file_check_dialog.h"
#include "app/form1.h"
#include "app/splash.h"
#include "monitor/rule_table.h"

uint32_t TForm1::CheckCRC(const std::string& fileName) {
    return checkCRC(fileName);
}

void TForm1::CheckRuleCRC(const std::string& fileName) {
    checkRuleFileAmong(*this, fileName, std::span<proc>(ProcsList, NumProcsList));
}

void checkRuleFileAmong(TForm1& form, const std::string& fileName, std::span<proc> rules) {
    checkRuleCRC(
        fileName, form.dxfCheckBox4->isChecked(), rules, FileCheckState,
        [&form](const std::string& line) { form.WriteLog(QString::fromStdString(line)); },
        [&form](const std::string& question) {
            // The splash stays in front of everything but the question.
            if (form.Splash)
                form.Splash->Lower();
            const int answer = askFileCheckQuestion(&form, question);
            if (form.Splash)
                form.Splash->Raise();
            return answer;
        });
}
