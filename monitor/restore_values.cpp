// Restore values in the user's autostart list: written while a ruled program
// runs, deleted when it stops (but kept while the session ends, so the
// program starts again at the next logon), cleaned up by Timer5.
#include "app/form1.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "platform/autostart.h"

#include <unordered_set>

namespace {

constexpr char kReRunPrefix[] = "VelmarisReRun";
// Our own program never deletes its value when a row of that name stops.
constexpr char kOwnProgramUpper[] = "VELMARIS";

} // namespace

void TForm1::WriteReRunValue(uint32_t i, std::optional<uint32_t> rule) {
    if (!rule || *rule >= NumProcsList)
        return;
    const proc& r = ProcsList[*rule];
    if (!r.ReRun || r.Unknown)
        return;
    // The entry's Exec= is quoted; a name or folder with control characters
    // is refused there and no entry is written. An entry that already names
    // the program is left as it is, which spares a synced write per process.
    platform::Autostart autostart;
    const std::string value = kReRunPrefix + ProcessTable.Name[i];
    const std::string command = ProcessTable.Path[i] + ProcessTable.Name[i];
    if (autostart.readRunValue(platform::RunScope::User, value) != command)
        autostart.writeRunValue(platform::RunScope::User, value, command);
}

void TForm1::DeleteReRunValue(const QString& name, std::optional<uint32_t> rule) {
    if (SessionEnding || !RuleOrDefault(rule).ReRun)
        return;
    const std::string file = name.toStdString();
    if (UpperText(file) == kOwnProgramUpper)
        return;
    platform::Autostart().deleteRunValue(platform::RunScope::User, kReRunPrefix + file);
}

void TForm1::CleanReRunValues() {
    platform::Autostart autostart;
    std::unordered_set<std::string> running;
    for (uint32_t k = 0; k < ProcCount; ++k)
        running.insert(UpperText(ProcessTable.Path[k] + ProcessTable.Name[k]));
    for (const std::string& value : autostart.listRunValues(platform::RunScope::User)) {
        if (value.find(kReRunPrefix) == std::string::npos)
            continue;
        // An entry whose command cannot be read names no running program.
        const auto command = autostart.readRunValue(platform::RunScope::User, value);
        if (!command || !running.contains(UpperText(*command)))
            autostart.deleteRunValue(platform::RunScope::User, value);
    }
}
