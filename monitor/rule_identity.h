#pragma once
// A serial number for every counted rule, so that a row of the rules list
// stays tied to its own rule while rules are appended and removed (two rules
// may have the same name and folder). Rules appended anywhere get theirs at
// the next call; RemoveRuleWithSerial takes a rule out together with it.
#include <cstdint>
#include <optional>

// The serial of counted rule `index`; 0 for an index past the counted rules.
uint64_t RuleSerial(uint32_t index);
// The counted rule of a serial; none when that rule is gone.
std::optional<uint32_t> RuleOfSerial(uint64_t serial);
// RemoveRule (monitor/rule_table.h) that keeps the serials of the rules
// behind it.
bool RemoveRuleWithSerial(uint32_t index);
