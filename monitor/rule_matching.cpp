/*
 * Finds the rule that governs a program by each rule's matching mode, reading the shared index
 * from CurrentRuleIndex and comparing UpperText forms of names and folders. FindRuleForTuning
 * starts from the mode match and lets a "Process Tree" rule of the entry's parent replace it when
 * that rule lies earlier in the table. It then walks up the parent chain through ProcessPidIndex
 * to choose the record rule. The PID index has to be built from the same table and count that
 * FindRuleForTuning is given.
 */
#include "monitor/rule_matching.h"

#include "monitor/rule_index.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"

#include <algorithm>

namespace {

// The smallest of the three indexes is the earliest rule in table order. For example, a Name only
// match at 7 and an All Folder match at 3 gives 3.
uint32_t firstByMode(const RuleIndex& index, const std::string& upperName,
                     const std::string& upperPath) {
    return std::min({index.firstNamePath(upperName, upperPath), index.firstNameOnly(upperName),
                     index.firstAllFolder(upperPath)});
}

std::optional<uint32_t> found(uint32_t j) {
    return j == RuleIndex::kNone ? std::nullopt : std::optional<uint32_t>(j);
}

} // namespace

// Both texts are upper-cased once here, so the index only ever compares upper-case forms.
std::optional<uint32_t> FindRuleByMode(std::string_view name, std::string_view path) {
    return found(firstByMode(CurrentRuleIndex(), UpperText(name), UpperText(path)));
}

// entries_ is cleared first, so a rebuild starts empty. The count is capped at kProcessTableSize,
// so a larger count never reads past the table arrays. try_emplace keeps the first entry of a PID
// that appears twice.
void ProcessPidIndex::build(const TProcessTable& table, uint32_t count) {
    entries_.clear();
    entries_.reserve(count);
    count = std::min<uint32_t>(count, kProcessTableSize);
    for (uint32_t k = 0; k < count; ++k)
        entries_.try_emplace(table.PID[k], k);
}

std::optional<uint32_t> ProcessPidIndex::entryOf(uint32_t pid) const {
    const auto it = entries_.find(pid);
    return it == entries_.end() ? std::nullopt : std::optional<uint32_t>(it->second);
}

TuningMatch FindRuleForTuning(const TProcessTable& table, uint32_t count, uint32_t i,
                              const ProcessPidIndex& pids) {
    TuningMatch m;
    const RuleIndex& index = CurrentRuleIndex();
    // The entry's own mode match sets the starting level. A tree rule of the parent replaces it
    // only when that rule comes strictly earlier in the table.
    uint32_t level = firstByMode(index, UpperText(table.Name[i]), UpperText(table.Path[i]));
    const uint32_t parent = table.ParentPID[i];
    // The parent lookup is skipped when no tree rules exist. A parent that is missing from the PID
    // index leaves the mode match standing.
    if (index.hasTreeRules()) {
        if (const auto k = pids.entryOf(parent)) {
            const uint32_t tree =
                index.firstTree(UpperText(table.Name[*k]), UpperText(table.Path[*k]));
            if (tree < level) {
                level = tree;
                m.tree = true;
            }
        }
    }
    m.levelRule = found(level);
    if (!m.levelRule)
        return m;
    // A mode match, or a tree match whose parent PID is 0, serves as its own record.
    if (!m.tree || parent == 0) {
        m.record = m.levelRule;
        return m;
    }
    // Up the chain of ancestors, at most once per entry; PID 0 is its own parent.
    uint32_t ancestor = parent;
    // The walk starts at the parent itself. steps runs up to and including count, so it makes at
    // most count + 1 lookups even when the ParentPID links form a longer cycle that next ==
    // ancestor does not catch.
    for (uint32_t steps = 0; steps <= count; ++steps) {
        const auto e = pids.entryOf(ancestor);
        if (!e)
            break;
        // Only modes 0 to 2 are asked here, so the first ancestor with such a rule supplies the
        // record.
        if (const auto r = FindRuleByMode(table.Name[*e], table.Path[*e])) {
            m.record = r;
            return m;
        }
        const uint32_t next = table.ParentPID[*e];
        if (next == ancestor)
            break;
        ancestor = next;
    }
    // Leaving the walk sets the record to rule 0. That happens when an ancestor is not in the
    // table, when an entry is its own parent, or when the step limit is reached.
    m.record = 0;
    return m;
}
