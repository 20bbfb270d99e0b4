// The prohibition pass: processes of prohibition rules are terminated; ruled
// ones are counted for the derived level of the tuning pass.
#include "app/form1.h"
#include "monitor/rule_table.h"

void TForm1::EnforceProhibitions() {
    for (uint32_t i = 0; i < ProcCount; ++i) {
        // A pause that came in a message turn stops the pass's actions.
        if (Paused)
            return;
        const auto rule = FindRuleByMode(ProcessTable.Name[i], ProcessTable.Path[i]);
        PlotSelectedProcess(i);
        const proc& r = RuleOrDefault(rule);
        if (r.RuleValue == kRuleProhibited && !r.Unknown) {
            TerminateProhibited(i);
        } else if (r.RuleValue != 0) {
            ++RuledCount;
            RuledTime += ProcessTable.TotalTicks[i];
        }
        PumpMessages();
    }
}

void TForm1::TerminateProhibited(uint32_t i) {
    // Our own process, PID 0 and 1 and kernel threads are never ended by a
    // rule, whatever it names.
    if (EntryProtected(i))
        return;
    platform::ProcessApi& api = Processes();
    const platform::ProcId id = EntryId(i);
    const QString who = QStringLiteral("- ") + QString::fromStdString(ProcessTable.Name[i]) +
                        QStringLiteral(" from ") + QString::fromStdString(ProcessTable.Path[i]);
    // The kill waits a bounded time for the end.
    if (api.terminate(id)) {
        Unterminated.erase(id);
        WriteLog(who + QStringLiteral(" terminated."));
        return;
    }
    // Gone by itself meanwhile: nothing to tell.
    const auto now = api.process(id.pid);
    if (!now || now->id() != id)
        return;
    if (Unterminated.size() >= static_cast<size_t>(kProcessTableSize)) {
        // Forget processes that have left the table.
        std::erase_if(Unterminated, [this](const platform::ProcId& p) {
            const auto e = PidIndex.entryOf(static_cast<uint32_t>(p.pid));
            return !e || EntryId(*e) != p;
        });
    }
    if (!Unterminated.insert(id).second)
        return;
    WriteLog(who + QStringLiteral(" could not be terminated."));
    ShowNotice(QStringLiteral("Handle of the selected process not found!"));
}
