/*
 * Holds the rule table as fixed global storage with a count of used slots and a separate default
 * rule, and routes every lookup through the index that CurrentRuleIndex returns. An append tells
 * the index about its one new slot. Removals, clears and in-place edits invalidate the index
 * instead, because the answers it holds no longer fit the table.
 */
#include "monitor/rule_table.h"

#include "monitor/rule_index.h"
#include "monitor/rule_text.h"

#include <algorithm>
#include <utility>

proc ProcsList[kProcsListCapacity];
uint32_t NumProcsList = 0;
proc DefaultRule;

uint32_t FindRuleExact(std::string_view name, std::string_view path) {
    const uint32_t j = CurrentRuleIndex().firstExact(UpperText(name), UpperText(path));
    // A miss returns NumProcsList, one past the last counted rule, so callers test the result
    // against the count.
    return j == RuleIndex::kNone ? NumProcsList : j;
}

std::optional<uint32_t> FindRuleByName(std::string_view name) {
    const uint32_t j = CurrentRuleIndex().firstRawName(name);
    return j == RuleIndex::kNone ? std::nullopt : std::optional<uint32_t>(j);
}

proc& RuleOrDefault(std::optional<uint32_t> index) {
    // The check against NumProcsList also sends an index that a removal has left past the end to
    // DefaultRule.
    return index && *index < NumProcsList ? ProcsList[*index] : DefaultRule;
}

std::optional<uint32_t> AppendRule(const proc& rule, const RuleNotice& notice) {
    // DefaultRule is cleared first, so it is cleared even when the append is refused.
    DefaultRule = proc{};
    // The limit leaves two of the kProcsListCapacity slots outside the counted rules: 39998
    // counted out of 40000.
    if (NumProcsList >= kMaxCountedRules) {
        if (notice)
            notice(kRuleTableFullNotice);
        return std::nullopt;
    }
    const uint32_t index = NumProcsList;
    ProcsList[index] = rule;
    NumProcsList = index + 1;
    RuleIndexOfTable().appended(index);
    return index;
}

bool RemoveRule(uint32_t index) {
    if (index >= NumProcsList)
        return false;
    // Moving keeps the later rules whole and in order. The last slot, which is now a leftover, is
    // cleared after the count drops.
    std::move(ProcsList + index + 1, ProcsList + NumProcsList, ProcsList + index);
    --NumProcsList;
    ProcsList[NumProcsList] = proc{};
    DefaultRule = proc{};
    // Every rule behind the removed one shifts down by one index, so the index is invalidated
    // rather than told of a single change.
    RuleIndexOfTable().invalidate();
    return true;
}

void ClearRules() {
    // Only slots up to the old count are cleared. Both bounds keep j inside the array.
    for (uint32_t j = 0; j < NumProcsList && j < kProcsListCapacity; ++j)
        ProcsList[j] = proc{};
    NumProcsList = 0;
    DefaultRule = proc{};
    RuleIndexOfTable().invalidate();
}

uint64_t RulesGeneration() {
    return CurrentRuleIndex().generation();
}

void RulesChanged() {
    RuleIndexOfTable().invalidate();
}
