#pragma once
// Rule lookups by each rule's matching mode (Spreading), which every phase of
// the tick after the rule pass uses; the exact lookup of the rule pass is
// FindRuleExact (monitor/rule_table.h). Both answer with the first rule in
// table order that matches. A rule marked 222 (our own) or of an unknown mode
// matches by no mode.
#include "monitor/process_table.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

// The first rule that matches a program by mode: "Name+Path" (name and folder
// equal), "Name only" (name equal) or "All Folder" (folder equal), compared in
// upper case; none when no rule does. "Process Tree" rules are skipped.
std::optional<uint32_t> FindRuleByMode(std::string_view name, std::string_view path);

// The entry of each PID in the process table (entries 0 to count - 1). Built
// once per tick: the tick adds and removes no entries between its phases.
class ProcessPidIndex {
public:
    void build(const TProcessTable& table, uint32_t count);
    std::optional<uint32_t> entryOf(uint32_t pid) const;

private:
    std::unordered_map<uint32_t, uint32_t> entries_;
};

// The rules that decide the tuning of entry i.
struct TuningMatch {
    // The rule whose level, Unknown flag and mode decide; none when no rule
    // matches.
    std::optional<uint32_t> levelRule;
    // The level rule is a "Process Tree" rule of the entry's parent.
    bool tree = false;
    // The rule whose trim countdown, MemOpt, Zapstart and level guards apply;
    // none stands for DefaultRule.
    std::optional<uint32_t> record;
};

// The tuning lookup of entry i: modes 0 to 2 as FindRuleByMode, and a
// "Process Tree" rule when the entry's parent runs the rule's program. After
// a tree match the record is the rule of the nearest ancestor above the
// parent that has a rule by mode, or rule 0 when the chain leaves the table,
// reaches PID 0 or loops.
TuningMatch FindRuleForTuning(const TProcessTable& table, uint32_t count, uint32_t i,
                              const ProcessPidIndex& pids);
