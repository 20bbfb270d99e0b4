// The list pass of measuring ticks: a row per process (new rows with their
// icon and "started" line, existing rows brought up to date) and the run times
// of the rules; and the sorting of both lists on every tick.
#include "monitor/process_list.h"

#include "app/form1.h"
#include "app/text_format.h"
#include "monitor/icon_cache.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "monitor/rules_list.h"

#include <cmath>
#include <unordered_map>

namespace {

// Multiplying a count of 100-nanosecond units by this gives seconds, so 25,000,000 units become
// 2.5 s.
constexpr long double kSecondsPer100ns = 0.0000001L;

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// The cast drops the fraction toward zero, so 42.9 becomes "42".
QString percentText(long double value) {
    return QString::number(static_cast<long long>(value));
}

// The user share of the entry's total delta. For example, UserDelta 30 with TotalDelta 120 gives
// "25". A total of 1 or less gives "0" without dividing.
QString userText(const TickState& s, uint32_t i) {
    const double total = s.ProcessTable.TotalDelta[i];
    return total > 1.0 ? percentText(s.ProcessTable.UserDelta[i] * 100 / total)
                       : QStringLiteral("0");
}

// Same rule as userText, applied to the kernel delta.
QString kernelText(const TickState& s, uint32_t i) {
    const double total = s.ProcessTable.TotalDelta[i];
    return total > 1.0 ? percentText(s.ProcessTable.KernelDelta[i] * 100 / total)
                       : QStringLiteral("0");
}

// Writes the run count, run time and total run time cells through setTextIfChanged. The run times
// are formatted against the tick's accumulators.
void setRunTimes(RowList& rules, int row, const proc& rule, const ProcessListTotals& totals) {
    rules.setTextIfChanged(row, rcRunned, QString::number(static_cast<uint32_t>(rule.RunCount)));
    rules.setTextIfChanged(row, rcRunTime, RunTimeText(rule.RunTime, totals.runAccumulator));
    rules.setTextIfChanged(row, rcTotalRunTime,
                           RunTimeText(rule.TotalRunTime, totals.totalAccumulator));
}

} // namespace

// The map is rebuilt whenever the list's generation differs from the one it was built at. When
// captions repeat, try_emplace keeps the first row. A missing caption gives -1.
int ProcessRowIndex::find(const RowList& rows, const QString& caption) {
    if (rows.generation() != generation_) {
        rowOf_.clear();
        for (int row = 0; row < rows.count(); ++row)
            rowOf_.try_emplace(rows.text(row, pcPID), row);
        generation_ = rows.generation();
    }
    const auto it = rowOf_.find(caption);
    return it == rowOf_.end() ? -1 : it->second;
}

// Only a change of exactly one generation, the append itself, is folded in. Example: the index is
// built at 7 and the append makes 8, so the row is added. If the list is already at 9, the index
// stays stale and the next find rebuilds it.
void ProcessRowIndex::appended(const RowList& rows, const QString& caption, int row) {
    if (rows.generation() != generation_ + 1)
        return; // someone else changed the rows too: the next find builds anew
    rowOf_.try_emplace(caption, row);
    generation_ = rows.generation();
}

// Rows are visited as k % count for k from 1 to count, so with three rows the order is 1, 2, 0.
// Because try_emplace keeps the first visit, row 0 wins only when no other row has the name. An
// empty list skips the loop, so there is no modulo by zero. Captions are case folded on both
// sides.
int RuleCaptionIndex::find(const RowList& rules, const QString& name) {
    if (rules.generation() != generation_ || rules.columnChanges(rcName) != changes_) {
        rowOf_.clear();
        for (int k = 1; k <= rules.count(); ++k) {
            const int row = k % rules.count();
            rowOf_.try_emplace(rules.text(row, rcName).toCaseFolded(), row);
        }
        generation_ = rules.generation();
        changes_ = rules.columnChanges(rcName);
    }
    const auto it = rowOf_.find(name.toCaseFolded());
    return it == rowOf_.end() ? -1 : it->second;
}

// The idle slot is added outside the filter. ".SCR" is searched anywhere in the upper-cased name,
// so "a.scr" and "A.Scr" are both left out.
long double TickAllTime(const TickState& s, bool cleanScreensaver) {
    long double all = s.ProcessTable.TotalTicks[kIdleSlot];
    for (uint32_t i = 0; i < s.ProcCount; ++i)
        if (!cleanScreensaver ||
            UpperText(s.ProcessTable.Name[i]).find(".SCR") == std::string::npos)
            all += s.ProcessTable.TotalTicks[i];
    return all;
}

// For entry 0 the value is the idle part of the tick span, rounded up. Example: span 1000 and busy
// 751 give idle 249, so 24.9 rounds up to "25". Negative idle gives nothing, so callers keep the
// old text. A span of 0 gives "0". Other entries take their TotalDelta share of allTime, and "0"
// when allTime is 0.
std::optional<QString> UsageText(const TickState& s, uint32_t i, long double allTime) {
    if (i == 0) {
        const long double idle = static_cast<long double>(s.TickSpan) - s.TickBusyTotal;
        if (idle < 0)
            return std::nullopt;
        if (s.TickSpan == 0)
            return QStringLiteral("0");
        return percentText(std::ceil(idle / s.TickSpan * 100));
    }
    if (allTime == 0)
        return QStringLiteral("0");
    return percentText(s.ProcessTable.TotalDelta[i] * 100 / allTime);
}

// row moves on only past a kept row. After remove, the same index holds the next row, so it is
// read without skipping.
void RemoveEndedProcessRows(RowList& processes, RowList& rules, const TickState& s,
                            const ProcessPidIndex& pids, const ProcessListHooks& hooks) {
    int row = 0;
    while (row < processes.count()) {
        bool ok = false;
        const QString caption = processes.text(row, pcPID);
        const uint32_t pid = caption.toUInt(&ok);
        // The caption must survive the round trip. "007" or "12a" gives no entry, so the row
        // counts as ended.
        const auto entry = ok && QString::number(pid) == caption ? pids.entryOf(pid) : std::nullopt;
        // The same PID with another start time is another process.
        const uint64_t tag = processes.tag(row);
        // A tag of 0 marks a row without a start time, and it is kept while its PID exists.
        // Otherwise the tag is the start time plus one, as set when the row was added.
        if (entry && (tag == 0 || tag == s.ProcessTable.StartTime[*entry] + 1)) {
            ++row;
            continue;
        }
        const QString name = processes.text(row, pcName);
        const QString path = processes.text(row, pcPath);
        // The table entry is gone, so the rule is found from the row's own name and path texts.
        const auto rule = hooks.findRule(name.toStdString(), path.toStdString());
        hooks.deleteReRunValue(name, rule);
        hooks.writeLog(QStringLiteral("- ") + name + QStringLiteral(" from ") + path +
                       QStringLiteral(" stopped."));
        processes.remove(row);
        // Rows below keep their images: nothing moves up but the rows.
        if (rule) {
            const int ruleRow = hooks.ruleRow(*rule);
            if (ruleRow >= 0) {
                rules.setTextIfChanged(ruleRow, rcRunTime,
                                       qtext(durationToStr(ProcsList[*rule].RunTime)));
                rules.setTextIfChanged(ruleRow, rcTotalRunTime,
                                       qtext(durationToStr(ProcsList[*rule].TotalRunTime)));
            }
        }
    }
}

// Each entry is matched to a row by its PID caption: a missing row is appended, an existing one is
// updated. Without indexes, local ones are built on this call and dropped afterwards, so every
// call reads all rows once. The return value is the thread total of new and updated entries alike.
uint32_t RefreshProcessRows(RowList& processes, RowList& rules, TickState& s,
                            const ProcessListTotals& totals, const ProcessListHooks& hooks,
                            ProcessListIndexes* indexes) {
    TProcessTable& t = s.ProcessTable;
    ProcessListIndexes local;
    ProcessRowIndex& captions = indexes ? indexes->processes : local.processes;
    RuleCaptionIndex& ruleCaptions = indexes ? indexes->ruleCaptions : local.ruleCaptions;
    uint32_t threads = 0;
    for (uint32_t i = 0; i < s.ProcCount; ++i) {
        const QString pid = QString::number(static_cast<int32_t>(t.PID[i]));
        const QString name = qtext(t.Name[i]);
        const QString path = qtext(t.Path[i]);
        int row = captions.find(processes, pid);
        if (row < 0) {
            // A usage of none shows "0" in a new row, and the memory cell starts at "Unknown".
            row = processes.append({pid, name, UsageText(s, i, totals.allTime).value_or("0"),
                                    userText(s, i), kernelText(s, i), path,
                                    QStringLiteral("Unknown"), QString::number(t.Threads[i])});
            captions.appended(processes, pid, row);
            // The plus one keeps a start time of 0 distinct from an untagged row, whose tag is 0.
            processes.setTag(row, t.StartTime[i] + 1);
            const int image = hooks.programImage(i);
            processes.setImage(row, image);
            if (!name.isEmpty()) {
                const int ruleRow = ruleCaptions.find(rules, name);
                // The rule row takes the program's image only when the shared list holds more than
                // five images; otherwise it gets -1.
                if (ruleRow >= 0)
                    rules.setImage(ruleRow, totals.imageCount > 5 ? image : -1);
            }
            // The memory column reads "Unknown" until a measurement is shown.
            t.WorkingSetShown[i] = 0;
            threads += t.Threads[i];
            hooks.writeLog(QStringLiteral("+ ") + name + QStringLiteral(" from ") + path +
                           QStringLiteral(" started."));
            const auto rule = hooks.findRule(t.Name[i], t.Path[i]);
            if (!rule)
                hooks.seedUnruledTrim(i);
            hooks.startZapstartBoost(i, rule);
            hooks.writeReRunValue(i, rule);
            if (rule) {
                // RunCount rises once per new row, so a program started twice counts two runs.
                ++ProcsList[*rule].RunCount;
                const int ruleRow = hooks.ruleRow(*rule);
                if (ruleRow >= 0)
                    setRunTimes(rules, ruleRow, ProcsList[*rule], totals);
            }
        } else {
            const auto rule = hooks.findRule(t.Name[i], t.Path[i]);
            if (rule) {
                proc& r = ProcsList[*rule];
                long double seconds = t.TotalDelta[i] * kSecondsPer100ns;
                // The tick's idle time goes to the idle entry's rule, once.
                if (i == 0) {
                    const long double idle = static_cast<long double>(s.TickSpan) - s.TickBusyTotal;
                    // Negative idle adds nothing to the idle rule's time.
                    if (idle >= 0)
                        seconds += idle * kSecondsPer100ns;
                }
                r.RunTime += seconds;
                r.TotalRunTime += seconds;
                const int ruleRow = hooks.ruleRow(*rule);
                if (ruleRow >= 0)
                    setRunTimes(rules, ruleRow, r, totals);
            }
            processes.setTextIfChanged(row, pcPID, pid);
            processes.setTextIfChanged(row, pcName, name);
            const auto usage = UsageText(s, i, totals.allTime);
            if (usage)
                processes.setTextIfChanged(row, pcUsage, *usage);
            processes.setTextIfChanged(row, pcUser, userText(s, i));
            // Entry 0's kernel cell mirrors its usage. When usage is none, both cells keep their
            // previous text.
            if (i != 0)
                processes.setTextIfChanged(row, pcKernel, kernelText(s, i));
            else if (usage)
                processes.setTextIfChanged(row, pcKernel, *usage);
            processes.setTextIfChanged(row, pcPath, path);
            // The cell is written only for a positive reading that differs from the one shown, so
            // a zero reading keeps "Unknown" or the last value. Example: 2,097,152 divided by 1024
            // is passed on as 2048.
            if (t.WorkingSet[i] > 0 && t.WorkingSet[i] != t.WorkingSetShown[i]) {
                processes.setText(
                    row, pcMem,
                    qtext(intToGroupedStr(static_cast<int64_t>(t.WorkingSet[i] / 1024))));
                t.WorkingSetShown[i] = t.WorkingSet[i];
            }
            processes.setTextIfChanged(row, pcThreads, QString::number(t.Threads[i]));
            threads += t.Threads[i];
        }
        // Other events can run between entries during a long pass.
        hooks.pump();
    }
    return threads;
}

// In the memory column, digits are joined and every other character is dropped, so "1,234 K" gives
// 1234 and "Unknown" gives 0. In other numeric columns, text that is not a number gives 0 from
// toLongLong.
RowSortKey ProcessSortKey(const RowList& rows, int row, int column) {
    RowSortKey key;
    const QString text = rows.text(row, column);
    switch (column) {
    case pcName:
        key.text = text.toUpper();
        break;
    case pcPath:
        key.text = text;
        break;
    case pcMem:
        for (const QChar c : text)
            if (c >= u'0' && c <= u'9')
                key.number = key.number * 10 + (c.unicode() - u'0');
        break;
    default:
        key.number = text.toLongLong();
        break;
    }
    return key;
}

int CompareProcessRows(const RowList& rows, int a, int b, int column, int direction) {
    return CompareSortKeys(ProcessSortKey(rows, a, column), ProcessSortKey(rows, b, column),
                           direction);
}

// ---- The main window's side ----

ProcessListHooks TForm1::ProcessListPassHooks() {
    // Every hook captures this, so the hooks are valid only while the form exists.
    ProcessListHooks hooks;
    hooks.findRule = [this](const std::string& name, const std::string& path) {
        return FindRuleByMode(name, path);
    };
    hooks.ruleRow = [this](uint32_t rule) { return RuleRowOf(rule); };
    hooks.writeLog = [this](const QString& line) { WriteLog(line); };
    hooks.deleteReRunValue = [this](const QString& name, std::optional<uint32_t> rule) {
        DeleteReRunValue(name, rule);
    };
    hooks.seedUnruledTrim = [this](uint32_t i) { SeedUnruledTrim(i); };
    hooks.startZapstartBoost = [this](uint32_t i, std::optional<uint32_t> rule) {
        StartZapstartBoost(i, rule);
    };
    hooks.writeReRunValue = [this](uint32_t i, std::optional<uint32_t> rule) {
        WriteReRunValue(i, rule);
    };
    hooks.programImage = [this](uint32_t i) { return ProgramImage(i); };
    hooks.pump = [this] { PumpMessages(); };
    return hooks;
}

// The key joins the upper-cased path and name with a \x01 separator, so path "A/B" with name "C"
// and path "A/" with name "BC" stay distinct keys.
int TForm1::ProgramImage(uint32_t i) {
    const std::string& name = ProcessTable.Name[i];
    const std::string& path = ProcessTable.Path[i];
    const std::string key = UpperText(path) + '\x01' + UpperText(name);
    if (const auto it = ProgramImages.find(key); it != ProgramImages.end())
        return it->second;
    // One image per program: the cache's icon, else the file's.
    QIcon icon;
    if (const auto record = FindIconRecord(name, path))
        icon = IconsList[*record].Icon;
    else if (IconExtractor)
        icon = IconExtractor(path + name);
    if (icon.isNull()) {
        const uint32_t pid = ProcessTable.PID[i];
        // Fallback images are not cached, so a program without an icon is looked up again on each
        // call. Ourselves and PIDs up to 10 get image 2, all others image 1.
        return pid == OwnPID || pid <= 10 ? 2 : 1;
    }
    ImageList2.push_back(icon);
    // The new icon's index is the last position of ImageList2 after the push.
    const int image = static_cast<int>(ImageList2.size()) - 1;
    ProgramImages.emplace(key, image);
    return image;
}

void TForm1::RefreshProcessList() {
    ProcessListTotals totals;
    totals.allTime = TickAllTime(*this, CheckBox5->isChecked());
    totals.runAccumulator = CpuRunAllIdle;
    totals.totalAccumulator = CpuTotalAllIdle;
    totals.imageCount = ImageList2.size();
    // No indexes are passed, so the row and caption maps are rebuilt on every call.
    ThreadTotal +=
        RefreshProcessRows(*ProcessRows, *RuleRows, *this, totals, ProcessListPassHooks());
}

// The process rows are sorted by the chosen column and direction, and then the rules list is
// sorted as well.
void TForm1::SortProcessLists() {
    SortRowsByKeys(
        *ProcessRows, [this](int row) { return ProcessSortKey(*ProcessRows, row, SortColumn1); },
        SortColumn1, SortDirection1, &ProcessRowsSorted);
    SortRules();
}
