#pragma once
// The rules list (the Options page's ListView2): one row per rule, caption the
// rule's Name, then the cells Rule, Path, Runned, Process RunTime and Total
// Process RunTime. A row is tied to its rule by the rule's serial in its tag;
// rows that other parts of the program made untied are tied on first sight.
#include "monitor/row_list.h"
#include "monitor/rule_record.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>

// Columns of the rules list.
enum RuleColumn { rcName = 0, rcRule, rcPath, rcRunned, rcRunTime, rcTotalRunTime };

// "G" (game), "U" (inactive), "I" (level 0), "N" (prohibition), then the level.
QString RuleText(const proc& rule);

// A run-time cell while a process of the rule is listed: the duration, then
// the share of the accumulator (100 us units) in percent, "0" for an empty one.
QString RunTimeText(long double seconds, long double accumulator);

// The row of a rule: its caption, `ruleCell`, its folder, its run count and
// both run times with their shares.
QStringList RuleRowTexts(const proc& rule, const QString& ruleCell, long double runAccumulator,
                         long double totalAccumulator);

// The rows of the counted rules, found by the serials in their tags.
class RuleRowIndex {
public:
    // The row of counted rule `rule`; -1 when it has none.
    int rowOf(RowList& rows, uint32_t rule);
    // The counted rule of a row: by its tag; for a row that no rule claims,
    // none.
    std::optional<uint32_t> ruleOf(RowList& rows, int row);

private:
    void refresh(RowList& rows);
    uint64_t rowsGeneration_ = 0;
    uint64_t rulesGeneration_ = 0;
    std::unordered_map<uint64_t, int> rowOfSerial_;
};

// Ties untied rows to their rules: the first counted rule with the row's
// caption and Path cell as its Name and Path (letter case included) that no
// other row claims, one with the row's Rule text first.
void TieRuleRows(RowList& rows);

// What a row is sorted by in a column: the caption in upper case, the Rule
// cell padded with "0" to five characters, the Runned cell as a number, the
// other cells as they are.
RowSortKey RuleSortKey(const RowList& rows, int row, int column);
// The comparison of two rows by a column in a direction (0 none, 1
// ascending, 2 descending).
int CompareRuleRows(const RowList& rows, int a, int b, int column, int direction);

// The direction after a click on `column`: the sort column steps on
// (none, ascending, descending, none), another column starts ascending.
int NextSortDirection(int clickedColumn, int sortColumn, int direction);
