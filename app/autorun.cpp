#include "app/autorun.h"

#include "app/form1.h"
#include "platform/paths.h"

bool ApplyAutorun(platform::Autostart& runKeys, bool on, const std::string& programPath) {
    runKeys.deleteRunValue(platform::RunScope::Machine, kAutorunName);
    if (!on) {
        runKeys.deleteRunValue(platform::RunScope::User, kAutorunName);
        return true;
    }
    return runKeys.writeRunValue(platform::RunScope::User, kAutorunName, programPath);
}

void TForm1::CheckBox6Click() {
    // Runs during the configuration load too: a folder we cannot write is
    // logged once and never stops the load.
    if (ApplyAutorun(RunKeys, CheckBox6->isChecked(), platform::programPath()))
        return;
    if (!AutorunFailureLogged) {
        AutorunFailureLogged = true;
        WriteLog(QStringLiteral("! Failed to set data for 'Velmaris' in ") +
                 QString::fromStdString(RunKeys.folderFor(platform::RunScope::User)));
    }
}
