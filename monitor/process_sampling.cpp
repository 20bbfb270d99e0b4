/*
 * Keeps the per-process table in step with the system from tick to tick. takeSnapshot reads the
 * process list into rows_, and merge rebuilds the table from it: each surviving process's columns
 * move to its new index, and new processes start empty. sampleEntries then walks the entries,
 * resolving names and paths of new or unresolved ones through the hooks, caching icons and taking
 * time samples. rowOfEntry_ ties each entry of this tick to its snapshot row, and rule_ with
 * ruleGeneration_ hold a per-entry rule lookup that travels with the process through merges.
 * takeSnapshot must run before sampleEntries, rowOf and exactRule in each tick.
 */
#include "monitor/process_sampling.h"

#include "monitor/icon_cache.h"
#include "monitor/image_path.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "monitor/time_accounting.h"

#include <algorithm>
#include <exception>

bool ProcessSampler::takeSnapshot(TickState& s, platform::ProcessApi& api) {
    // The rows of a failed snapshot are dropped; merge, given ok false, then leaves the table with
    // no entries.
    const bool ok = api.snapshot(rows_);
    if (!ok)
        rows_.clear();
    merge(s, ok);
    return ok;
}

void ProcessSampler::merge(TickState& s, bool ok) {
    TProcessTable& t = s.ProcessTable;
    // Clamping keeps the copy loops inside the columns even if ProcCount were larger.
    const uint32_t oldCount = std::min<uint32_t>(s.ProcCount, kProcessTableSize);
    s.PrevProcCount = oldCount;
    for (uint32_t k = 0; k < oldCount; ++k)
        t.PrevPID[k] = t.PID[k];

    // What the previous entries carry, moved aside since survivors may come
    // in another order.
    prevEntry_.clear();
    // carried_ only grows, so its strings and storage are reused tick after tick; entry 0 is the
    // idle process and is never carried.
    carried_.resize(std::max<size_t>(carried_.size(), oldCount));
    for (uint32_t j = 1; j < oldCount; ++j) {
        // try_emplace keeps the first index when a PID appears twice in the old table.
        prevEntry_.try_emplace(t.PrevPID[j], j);
        Carried& c = carried_[j];
        // Name and Path are moved out, and those columns are rewritten below for every new entry.
        c.name = std::move(t.Name[j]);
        c.path = std::move(t.Path[j]);
        c.prevKernel = t.PrevKernelTime[j];
        c.prevUser = t.PrevUserTime[j];
        c.startTime = t.StartTime[j];
        c.parent = t.ParentPID[j];
        c.threads = t.Threads[j];
        c.zapstart = t.ZapstartCounter[j];
        c.game = t.GameFlag[j];
        c.priorityState = t.PriorityState[j];
        c.workingSet = t.WorkingSet[j];
        c.workingSetShown = t.WorkingSetShown[j];
        c.resp = t.RespStatus[j];
        c.rule = rule_[j];
        c.ruleGeneration = ruleGeneration_[j];
    }

    s.ProcCount = 0;
    rowOfEntry_.clear();
    uint32_t n = 0;
    if (ok) {
        // A row survives when its PID had an entry with the same start time:
        // a reused PID is a new process.
        survivor_.assign(rows_.size(), 0);
        prevEntryOfRow_.assign(rows_.size(), 0);
        for (size_t r = 0; r < rows_.size(); ++r) {
            const auto it = prevEntry_.find(static_cast<uint32_t>(rows_[r].pid));
            if (it != prevEntry_.end() && carried_[it->second].startTime == rows_[r].startTime) {
                survivor_[r] = 1;
                prevEntryOfRow_[r] = it->second;
                prevEntry_.erase(it); // one entry per process
            }
        }

        // Entry 0 is rebuilt as the idle process every tick; rowOfEntry_ gets -1 for it, so rowOf
        // returns null.
        t.PID[0] = 0;
        t.ParentPID[0] = 0;
        t.StartTime[0] = 0;
        t.Name[0] = kSystemIdleName;
        t.Path[0] = kSystemIdleName;
        rowOfEntry_.push_back(-1);
        n = 1;
        // Survivors fill indexes from 1 in snapshot order before any new process, so when the
        // table fills at kProcessTableSize entries, new processes are the ones left out; rows with
        // PID 0 or below never get an entry.
        for (size_t r = 0; r < rows_.size() && n < kProcessTableSize; ++r) {
            if (!survivor_[r] || rows_[r].pid <= 0)
                continue;
            Carried& c = carried_[prevEntryOfRow_[r]];
            t.PID[n] = static_cast<uint32_t>(rows_[r].pid);
            t.Name[n] = std::move(c.name);
            t.Path[n] = std::move(c.path);
            t.PrevKernelTime[n] = c.prevKernel;
            t.PrevUserTime[n] = c.prevUser;
            t.StartTime[n] = c.startTime;
            t.ParentPID[n] = c.parent;
            t.Threads[n] = c.threads;
            t.ZapstartCounter[n] = c.zapstart;
            t.GameFlag[n] = c.game;
            t.PriorityState[n] = c.priorityState;
            t.WorkingSet[n] = c.workingSet;
            t.WorkingSetShown[n] = c.workingSetShown;
            t.RespStatus[n] = c.resp;
            rule_[n] = c.rule;
            ruleGeneration_[n] = c.ruleGeneration;
            rowOfEntry_.push_back(static_cast<int32_t>(r));
            ++n;
        }
        // New entries take the snapshot's parent (a negative one becomes 0), threads and start
        // time, empty names so sampleEntry resolves them, and ruleGeneration_ 0 so exactRule looks
        // their rule up; rule_ keeps whatever value the index held.
        for (size_t r = 0; r < rows_.size() && n < kProcessTableSize; ++r) {
            if (survivor_[r] || rows_[r].pid <= 0)
                continue;
            const platform::ProcessInfo& row = rows_[r];
            t.PID[n] = static_cast<uint32_t>(row.pid);
            t.ParentPID[n] = static_cast<uint32_t>(std::max(row.parentPid, 0));
            t.Threads[n] = row.threads;
            t.StartTime[n] = row.startTime;
            t.Name[n].clear();
            t.Path[n].clear();
            t.PrevKernelTime[n] = t.PrevUserTime[n] = 0;
            t.ZapstartCounter[n] = 0;
            t.GameFlag[n] = 0;
            t.PriorityState[n] = 0;
            t.WorkingSet[n] = t.WorkingSetShown[n] = 0;
            t.RespStatus[n] = rsUnknown;
            ruleGeneration_[n] = 0;
            rowOfEntry_.push_back(static_cast<int32_t>(r));
            ++n;
        }
    }
    // No entry shows figures of the last tick: at an index they may have
    // belonged to another process.
    for (uint32_t i = 0; i < std::max(n, oldCount); ++i)
        ZeroEntryTimes(t, i);
    s.ProcCount = n;
}

const platform::ProcessInfo* ProcessSampler::rowOf(uint32_t i) const {
    // Entry 0, indexes at or past this tick's entry count, and every index after a failed snapshot
    // give null.
    if (i >= rowOfEntry_.size() || rowOfEntry_[i] < 0)
        return nullptr;
    return &rows_[static_cast<size_t>(rowOfEntry_[i])];
}

uint32_t ProcessSampler::exactRule(const TickState& s, uint32_t i) {
    const uint64_t generation = RulesGeneration();
    // The lookup reruns only when RulesGeneration differs from the value stored for the entry;
    // merge and sampleEntry store 0 to force it when the names may have changed.
    if (ruleGeneration_[i] != generation) {
        rule_[i] = FindRuleExact(s.ProcessTable.Name[i], s.ProcessTable.Path[i]);
        ruleGeneration_[i] = generation;
    }
    return rule_[i];
}

std::optional<std::string> ProcessSampler::sampleEntries(TickState& s, const SamplingHooks& hooks) {
    // The first exception stops the walk, and its what() text, or a fixed message for a
    // non-standard exception, becomes the result.
    try {
        for (uint32_t i = 0; i < s.ProcCount; ++i)
            sampleEntry(s, i, hooks);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("unknown exception");
    }
    return std::nullopt;
}

void ProcessSampler::sampleEntry(TickState& s, uint32_t i, const SamplingHooks& hooks) {
    TProcessTable& t = s.ProcessTable;
    // The idle entry is restored each time and never gets a time sample.
    if (i == 0) {
        t.Name[0] = kSystemIdleName;
        t.Path[0] = kSystemIdleName;
        t.PID[0] = 0;
        t.ParentPID[0] = 0;
        return;
    }
    const platform::ProcessInfo* row = rowOf(i);
    // Entries without a snapshot row are left untouched.
    if (!row)
        return;
    std::string& name = t.Name[i];
    std::string& path = t.Path[i];

    // Only new entries and, now and then, "Unknown" ones are looked up.
    std::string found;
    if (name.empty() && path.empty()) {
        // PIDs up to 10 take the system name without asking for an image path.
        found = t.PID[i] > 10 ? hooks.imagePath(*row) : std::string(kSystemName);
    } else if ((name == kUnknownName || path == kUnknownName) && hooks.random(7) % 3 == 0) {
        found = hooks.imagePath(*row);
        ruleGeneration_[i] = 0;
        if (found != kUnknownName) {
            path = ExtractFilePath(found);
            name = ExtractFileName(found);
        }
        if (found == kSystemName)
            path = name = kSystemName;
    }
    // The trimmed result picks the branch below; on the retry branch, name and path were already
    // set from it.
    found = TrimText(found);
    if (!found.empty())
        ruleGeneration_[i] = 0; // the names may change below

    bool icon = false;
    // Any result containing '[' marks the entry as a system process.
    if (found.find('[') != std::string::npos) {
        path = name = kSystemName;
    } else if (!path.empty() && !name.empty()) {
        // known: straight to the time sample
    } else if (found.empty()) {
        return; // not resolved in this tick: no icon, no time sample
    } else if (found.find(kUnknownName) != std::string::npos) {
        path = name = kUnknownName;
        icon = true;
    } else {
        path = ExtractFilePath(found);
        name = ExtractFileName(found);
        icon = true;
    }

    if (icon) {
        // An existing record with a null icon gets another extraction when random(7) gives 0, 2, 4
        // or 6, about 4 ticks in 7; a name with no record is added only while the list has room.
        if (const auto k = FindIconRecord(name, path)) {
            Icons& record = IconsList[*k];
            if (record.Icon.isNull() && hooks.random(7) % 2 == 0)
                record.Icon = hooks.extractIcon(record.Path + record.Name);
        } else if (NumIconsList < kIconsListCapacity) {
            AppendIconRecord(name, path, hooks.extractIcon(found));
        }
    }

    // Each entry whose names are known after this tick's lookup gets a time sample.
    SampleEntryTimes(t, i, row->kernelTime, row->userTime);
    // Our own process's TotalTicks is copied after its sample, so OwnTicks holds this tick's
    // figure.
    if (t.PID[i] == hooks.ownPid)
        s.OwnTicks = t.TotalTicks[i];
    // pump runs only after an entry reaches its time sample; the early returns skip it.
    hooks.pump();
}
