/*
 * Keeps two views of one numbering in a function-local static: ofRule gives each counted rule's
 * serial by position, and ruleOf maps a serial back to its position. Each call first syncs the
 * length to NumProcsList, dropping serials from the end or issuing new ones that count up from 1,
 * so no serial is reused. Removal keeps both views aligned by moving the later rules down one
 * position.
 */
#include "monitor/rule_identity.h"

#include "monitor/rule_table.h"

#include <unordered_map>
#include <vector>

namespace {

struct Serials {
    std::vector<uint64_t> ofRule;
    std::unordered_map<uint64_t, uint32_t> ruleOf;
    uint64_t next = 1;

    // Follows the table: serials of rules that are gone go, new rules get one.
    void sync() {
        while (ofRule.size() > NumProcsList) {
            ruleOf.erase(ofRule.back());
            ofRule.pop_back();
        }
        while (ofRule.size() < NumProcsList) {
            ruleOf[next] = static_cast<uint32_t>(ofRule.size());
            ofRule.push_back(next++);
        }
    }
};

Serials& serials() {
    static Serials s;
    s.sync();
    return s;
}

} // namespace

uint64_t RuleSerial(uint32_t index) {
    Serials& s = serials();
    return index < s.ofRule.size() ? s.ofRule[index] : 0;
}

std::optional<uint32_t> RuleOfSerial(uint64_t serial) {
    Serials& s = serials();
    const auto it = s.ruleOf.find(serial);
    return it == s.ruleOf.end() ? std::nullopt : std::optional<uint32_t>(it->second);
}

bool RemoveRuleWithSerial(uint32_t index) {
    Serials& s = serials();
    if (!RemoveRule(index))
        return false;
    s.ruleOf.erase(s.ofRule[index]);
    s.ofRule.erase(s.ofRule.begin() + index);
    // Removing rule 2 of 5 moves the serials that were at positions 3 and 4 to 2 and 3.
    for (uint32_t j = index; j < s.ofRule.size(); ++j)
        s.ruleOf[s.ofRule[j]] = j;
    return true;
}
