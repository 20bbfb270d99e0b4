// The check of ruled program files, as the main window runs it.
#include "app/file_check.h"
#include "app/file_check_dialog.h"
#include "app/form1.h"
#include "app/splash.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"

uint32_t TForm1::CheckCRC(const std::string& fileName) {
    return checkCRC(fileName);
}

void TForm1::CheckRuleCRC(const std::string& fileName) {
    // The first counted rule of the file, through the rule index: the load
    // checks every rule it restores.
    const uint32_t j = FindRuleExact(ExtractFileName(fileName), ExtractFilePath(fileName));
    if (j >= NumProcsList)
        return;
    checkRuleCRC(
        fileName, dxfCheckBox4->isChecked(), std::span<proc>(ProcsList + j, 1), FileCheckState,
        [this](const std::string& line) { WriteLog(QString::fromStdString(line)); },
        [this](const std::string& question) {
            // The splash stays in front of everything but the question.
            if (Splash)
                Splash->Lower();
            const int answer = askFileCheckQuestion(this, question);
            if (Splash)
                Splash->Raise();
            return answer;
        });
}
