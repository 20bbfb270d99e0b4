// The rule table: exact lookup, append with its limit, removal, the default
// rule, and the index behind the lookups keeping "first in table order".
#include "monitor/rule_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

proc rule(const std::string& name, const std::string& path, uint8_t mode = 0) {
    proc r;
    r.Name = name;
    r.Path = path;
    r.Spreading = mode;
    r.RuleValue = 30;
    return r;
}

class RuleTable : public ::testing::Test {
protected:
    void SetUp() override { ClearRules(); }
    void TearDown() override { ClearRules(); }
};

} // namespace

TEST_F(RuleTable, ExactLookupTakesTheFirstRuleIgnoringCase) {
    EXPECT_EQ(FindRuleExact("editor", "/usr/bin/"), 0u) << "empty table: the default rule";

    AppendRule(rule("Editor", "/usr/bin/", 2));
    AppendRule(rule("EDITOR", "/USR/BIN/", 0));
    AppendRule(rule("shell", ""));
    AppendRule(rule("Größe", "/opt/Äpfel/"));
    AppendRule(rule("tool", "/opt/"));
    AppendRule(rule("OWN", "/opt/velmaris/", kOwnRuleMark));

    struct Case {
        const char* name;
        const char* path;
        uint32_t want;
    } cases[] = {
        {"editor", "/usr/bin/", 0},       // the earlier of two equal rules, mode not looked at
        {"EDITOR", "/usr/bin/", 0},       // case apart
        {"editor", "/usr/local/bin/", 6}, // another folder: none
        {"shell", "", 2},                 // an empty-path rule matches only an empty folder
        {"shell", "/bin/", 6},            // ... and no process with a folder
        {"GRÖSSE", "/OPT/ÄPFEL/", 3},     // beyond ASCII
        {"tool ", "/opt/", 6},            // texts as they are: no trimming
        {"own", "/opt/velmaris/", 5},     // our own rule is found by the exact lookup
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRuleExact(c.name, c.path), c.want) << c.name << " in " << c.path;
}

TEST_F(RuleTable, AppendFillsOnlyWhatTheAdderSetsAndTheLimitRefusesWithoutTrace) {
    DefaultRule.MemOptCountdown = 7; // the tick's countdown of unruled processes
    proc r = rule("a", "/x/");
    r.CRC = 42;
    const auto first = AppendRule(r);
    ASSERT_EQ(first, 0u);
    EXPECT_EQ(ProcsList[0].CRC, 42u);
    EXPECT_EQ(ProcsList[0].MemOptCountdown, 0u);
    EXPECT_EQ(DefaultRule.MemOptCountdown, 0u) << "an append clears the default rule";

    for (uint32_t j = 1; j < kMaxCountedRules; ++j)
        ASSERT_TRUE(AppendRule(rule("p" + std::to_string(j), "/x/")));
    ASSERT_EQ(NumProcsList, kMaxCountedRules);

    std::vector<std::string> notices;
    DefaultRule.MemOptCountdown = 3;
    proc refused = rule("late", "/x/");
    refused.Game = true;
    EXPECT_FALSE(AppendRule(refused, [&](const std::string& t) { notices.push_back(t); }));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Warning!\nMaxNumProcsList Exceeded!\nPlease report to developer!");
    EXPECT_EQ(NumProcsList, kMaxCountedRules);
    EXPECT_TRUE(ProcsList[NumProcsList].Name.empty()) << "the refused rule left no trace";
    EXPECT_FALSE(ProcsList[NumProcsList].Game);
    EXPECT_FALSE(DefaultRule.Game);
    EXPECT_EQ(DefaultRule.MemOptCountdown, 0u);
    EXPECT_EQ(FindRuleExact("late", "/x/"), NumProcsList);
    EXPECT_EQ(FindRuleExact("p39997", "/x/"), 39997u);

    // The community client refuses silently: no notice.
    EXPECT_FALSE(AppendRule(refused));
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(RuleTable, RemoveKeepsOrderAndFieldsAndClearsTheFreedSlot) {
    for (const char* n : {"a", "b", "c"})
        AppendRule(rule(n, "/x/"));
    ProcsList[2].Unknown = true;
    ProcsList[2].Game = true;
    ProcsList[2].CRC = 9;
    ProcsList[2].RunTime = 1.5L;
    ProcsList[2].TotalRunTime = 2.5L;
    ASSERT_EQ(FindRuleExact("c", "/x/"), 2u);

    ASSERT_TRUE(RemoveRule(0));
    ASSERT_EQ(NumProcsList, 2u);
    EXPECT_EQ(ProcsList[0].Name, "b");
    EXPECT_EQ(ProcsList[1].Name, "c");
    EXPECT_TRUE(ProcsList[1].Unknown);
    EXPECT_TRUE(ProcsList[1].Game);
    EXPECT_EQ(ProcsList[1].CRC, 9u);
    EXPECT_EQ(ProcsList[1].RunTime, 1.5L);
    EXPECT_EQ(ProcsList[1].TotalRunTime, 2.5L);
    EXPECT_TRUE(ProcsList[2].Name.empty());
    EXPECT_EQ(ProcsList[2].CRC, 0u);

    // The lookups follow the moved rules.
    EXPECT_EQ(FindRuleExact("a", "/x/"), 2u);
    EXPECT_EQ(FindRuleExact("c", "/x/"), 1u);
    EXPECT_FALSE(RemoveRule(2)) << "no counted rule there";
}

TEST_F(RuleTable, LookupsFollowEditsAndDirectWrites) {
    AppendRule(rule("a", "/x/"));
    AppendRule(rule("b", "/x/"));
    ASSERT_EQ(FindRuleExact("b", "/x/"), 1u);

    // An edit in place, announced.
    ProcsList[0].Name = "b";
    RulesChanged();
    EXPECT_EQ(FindRuleExact("b", "/x/"), 0u);
    EXPECT_EQ(FindRuleExact("a", "/x/"), 2u);

    // A reader that fills the table and sets the count itself.
    ProcsList[2] = rule("c", "/y/");
    NumProcsList = 3;
    EXPECT_EQ(FindRuleExact("c", "/y/"), 2u);

    // Appends after lookups extend the index without shadowing earlier rules.
    AppendRule(rule("b", "/x/"));
    EXPECT_EQ(FindRuleExact("b", "/x/"), 0u);
    AppendRule(rule("d", "/x/"));
    EXPECT_EQ(FindRuleExact("d", "/x/"), 4u);
    EXPECT_EQ(FindRuleByName("d"), 4u);
    EXPECT_EQ(FindRuleByName("D"), std::nullopt) << "the name-only lookup counts letter case";
}

TEST_F(RuleTable, RuleOrDefaultStandsInForAMissingRule) {
    AppendRule(rule("a", "/x/"));
    EXPECT_EQ(&RuleOrDefault(0), &ProcsList[0]);
    EXPECT_EQ(&RuleOrDefault(std::nullopt), &DefaultRule);
    EXPECT_EQ(&RuleOrDefault(NumProcsList), &DefaultRule);

    // The default rule's countdown lasts from tick to tick while no rule is added.
    RuleOrDefault(std::nullopt).MemOptCountdown = 11;
    EXPECT_EQ(FindRuleExact("zz", "/x/"), 1u);
    EXPECT_EQ(DefaultRule.MemOptCountdown, 11u);
    EXPECT_EQ(ProcsList[1].MemOptCountdown, 0u) << "no slot of the table took it";
}
