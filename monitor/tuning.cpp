// Priority control by rule: the tuning pass of ticks without game mode (one
// ladder step per tick, the trim countdown) and the start boost of a new
// process.
#include "app/form1.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "monitor/tuning_rules.h"

#include <unordered_map>

using platform::PriorityClass;

platform::ProcId TForm1::EntryId(uint32_t i) const {
    return {static_cast<int>(ProcessTable.PID[i]), ProcessTable.StartTime[i]};
}

bool TForm1::EntryProtected(uint32_t i) const {
    const uint32_t pid = ProcessTable.PID[i];
    if (pid <= 1 || pid == OwnPID)
        return true;
    const platform::ProcessInfo* row = Sampler.rowOf(i);
    return row && row->pid == static_cast<int>(pid) && row->kernelThread;
}

void TForm1::WriteTunedClass(uint32_t i, PriorityClass cls) {
    // Counted only when made; a refusal is logged once (SetPriorityOf).
    SetPriorityOf(EntryId(i), cls);
}

void TForm1::TuneProcesses() {
    // A pause during this tick has already put the ruled processes back.
    if (Paused)
        return;
    platform::ProcessApi& api = Processes();
    const bool aggressive = CheckBox1->isChecked();
    const bool alike = dxfCheckBox39->isChecked();
    const long double total = aggressive ? static_cast<long double>(BusyTime) : AllTimeTick;
    uint32_t derived = 0;
    bool derivedKnown = false;
    std::vector<uint32_t> alikeTicks;
    std::unordered_map<std::string, std::vector<uint32_t>> alikeGroups;

    for (uint32_t i = 1; i < ProcCount; ++i) {
        if (Paused)
            return;
        const TuningMatch match = FindRuleForTuning(i);
        const proc& levelRule = RuleOrDefault(match.levelRule);
        if (levelRule.Unknown)
            continue;
        const bool own = ProcessTable.PID[i] == OwnPID;
        if (!own && !match.levelRule)
            continue;
        proc& record = RuleOrDefault(match.record);
        RunTrimCountdown(i, record);
        // Our own process takes part in the trim countdown only; its class
        // is the tick's own HIGH. Processes no rule may renice are left too.
        if (own || EntryProtected(i))
            continue;

        uint32_t level = levelRule.RuleValue;
        if (level == 0) {
            if (!derivedKnown) {
                derived = DerivedLevel(BusyTime, RuledTime, ProcCount, RuledCount, aggressive);
                derivedKnown = true;
            }
            level = derived;
        }

        alikeTicks.clear();
        if (alike && total > 0) {
            // Entries by upper-case folder and name, built once per pass.
            if (alikeGroups.empty())
                for (uint32_t k = 1; k < ProcCount; ++k)
                    alikeGroups[UpperText(ProcessTable.Path[k] + ProcessTable.Name[k])].push_back(
                        k);
            const auto group =
                alikeGroups.find(UpperText(ProcessTable.Path[i] + ProcessTable.Name[i]));
            if (group != alikeGroups.end())
                for (const uint32_t k : group->second)
                    if (k != i)
                        alikeTicks.push_back(ProcessTable.TotalTicks[k]);
        }
        const uint32_t usage = UsagePercent(ProcessTable.TotalTicks[i], alikeTicks, total);

        // The class as this tick's snapshot read it: a second read of every
        // ruled process would cost as much as the snapshot itself.
        int nice = 0;
        if (const platform::ProcessInfo* row = Sampler.rowOf(i); row && row->id() == EntryId(i)) {
            nice = row->nice;
        } else {
            const auto now = api.process(static_cast<int>(ProcessTable.PID[i]));
            if (!now || now->id() != EntryId(i))
                continue;
            nice = now->nice;
        }
        const std::optional<PriorityClass> current = platform::priorityClassOfNice(nice);
        std::optional<PriorityClass> next = LadderStep(current, usage, level, record.RuleValue);
        if (record.Zapstart)
            next = ZapstartClass(ProcessTable.ZapstartCounter[i]);

        if (Measuring && next && next != current)
            WriteTunedClass(i, *next);
        PumpMessages();
    }
}

void TForm1::StartZapstartBoost(uint32_t i, std::optional<uint32_t> rule) {
    if (Paused || !CheckBox4->isChecked() || !ZapstartArmed || !rule || *rule >= NumProcsList)
        return;
    const proc& r = ProcsList[*rule];
    if (r.Unknown || !r.Zapstart)
        return;
    ProcessTable.ZapstartCounter[i] = 2;
    if (!EntryProtected(i))
        SetPriorityOf(EntryId(i), PriorityClass::AboveNormal);
}
