#pragma once
// The rule table: counted rules first, in the order they were added. Every
// lookup takes the first rule in table order that matches, so an earlier rule
// shadows a later one for the same program.
//
// Lookups go through an index (monitor/rule_index.h) that keeps this "first
// in table order" answer. The index follows the table by itself when rules are
// appended, removed or cleared through the functions below, and when
// NumProcsList is changed directly. A writer that changes the Name, Path or
// Spreading of a counted rule in place (an edit, a merge of shared rules) must
// call RulesChanged() before the next lookup.
#include "monitor/rule_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

constexpr uint32_t kProcsListCapacity = 40000;
// At most this many rules are counted; the slots above serve the default rule
// and a refused append.
constexpr uint32_t kMaxCountedRules = 39998;

extern proc ProcsList[kProcsListCapacity];
extern uint32_t NumProcsList;

// The rule that stands for a missing one: cleared, except the trim countdown
// that the tick counts for processes without a rule. It is kept outside the
// table, so a reference to it never turns into a rule when one is appended;
// like the slot past the counted rules, it is cleared by every append and
// removal.
extern proc DefaultRule;

// Shown when a rule is refused because the table is full.
inline constexpr char kRuleTableFullNotice[] =
    "Warning!\nMaxNumProcsList Exceeded!\nPlease report to developer!";

// Shows a notice (TForm1::ShowNotice in the program).
using RuleNotice = std::function<void(const std::string&)>;

// The index of the first counted rule whose Name and Path equal `name` and
// `path` in upper case (texts as they are: no trimming, no normalising);
// NumProcsList when none does. Spreading and Unknown play no part.
uint32_t FindRuleExact(std::string_view name, std::string_view path);

// The first counted rule whose Name is exactly `name`, letter case included
// (folder and matching mode are not compared); none when no rule has it.
std::optional<uint32_t> FindRuleByName(std::string_view name);

// The counted rule of an index, or DefaultRule for none or an index past the
// counted rules.
proc& RuleOrDefault(std::optional<uint32_t> index);

// Appends a rule and returns its index. A full table (kMaxCountedRules
// counted) refuses it: `notice` (when set) shows kRuleTableFullNotice, and
// nothing of the rule stays behind. DefaultRule is cleared either way.
std::optional<uint32_t> AppendRule(const proc& rule, const RuleNotice& notice = {});

// Takes counted rule `index` out; the rules behind it move down one place,
// whole and in order. The freed slot and DefaultRule are cleared. False for
// an index that is not a counted rule.
bool RemoveRule(uint32_t index);

// Empties the table (every slot cleared, NumProcsList 0) and DefaultRule.
void ClearRules();

// A number that grows with every change of the counted rules that lookups
// can see: an answer remembered under one number holds while it stays.
uint64_t RulesGeneration();

// Tells the index that a counted rule's Name, Path or Spreading was changed in
// place.
void RulesChanged();
