// The rule lookups and the append as the main window's phases call them.
#include "app/form1.h"
#include "monitor/rule_table.h"

std::optional<uint32_t> TForm1::FindRuleByMode(const std::string& name, const std::string& path) {
    return ::FindRuleByMode(name, path);
}

TuningMatch TForm1::FindRuleForTuning(uint32_t i) {
    return ::FindRuleForTuning(ProcessTable, ProcCount, i, PidIndex);
}

std::optional<uint32_t> TForm1::AppendRule(const proc& rule) {
    return ::AppendRule(
        rule, [this](const std::string& text) { ShowNotice(QString::fromStdString(text)); });
}
