// Rule matching by mode and the tuning lookup with its walk up the process tree.
#include "monitor/rule_matching.h"
#include "monitor/rule_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void add(const std::string& name, const std::string& path, uint8_t mode) {
    proc r;
    r.Name = name;
    r.Path = path;
    r.Spreading = mode;
    r.RuleValue = 40;
    ASSERT_TRUE(AppendRule(r));
}

class RuleMatching : public ::testing::Test {
protected:
    void SetUp() override { ClearRules(); }
    void TearDown() override { ClearRules(); }

    // Entry i of the table: pid, parent, name, folder.
    void entry(uint32_t i, uint32_t pid, uint32_t parent, const std::string& name,
               const std::string& path) {
        t.PID[i] = pid;
        t.ParentPID[i] = parent;
        t.Name[i] = name;
        t.Path[i] = path;
        count = std::max(count, i + 1);
    }
    TuningMatch tuning(uint32_t i) {
        pids.build(t, count);
        return FindRuleForTuning(t, count, i, pids);
    }

    TProcessTable t;
    uint32_t count = 0;
    ProcessPidIndex pids;
};

} // namespace

TEST_F(RuleMatching, EachModeMatchesWhatItNamesAndTheFirstRuleWinsAcrossModes) {
    add("ed", "/usr/bin/", kMatchNamePath);    // 0
    add("pl", "/opt/", kMatchNameOnly);        // 1
    add("", "/games/", kMatchAllFolder);       // 2
    add("tr", "/usr/bin/", kMatchProcessTree); // 3
    add("me", "/opt/v/", kOwnRuleMark);        // 4
    add("odd", "/opt/", 7);                    // 5
    add("sh", "", kMatchNameOnly);             // 6: a shared rule without a folder
    add("fo", "", kMatchNamePath);             // 7: the same, by name and folder

    struct Case {
        const char* name;
        const char* path;
        std::optional<uint32_t> want;
    } cases[] = {
        {"ED", "/USR/BIN/", 0},
        {"ed", "/bin/", std::nullopt},
        {"pl", "/anywhere/", 1},
        {"PL", "/", 1},
        {"any", "/games/", 2},
        {"any", "/games/sub/", std::nullopt},
        {"tr", "/usr/bin/", std::nullopt}, // a tree rule never matches its own program
        {"me", "/opt/v/", std::nullopt},   // our own rule matches by no mode
        {"odd", "/opt/", std::nullopt},    // nor does an unknown mode
        {"sh", "/bin/", 6},                // a rule without a folder still matches by name
        {"fo", "/bin/", std::nullopt},     // ... but by name and folder only an empty one
        {"fo", "", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRuleByMode(c.name, c.path), c.want) << c.name << " in " << c.path;

    // An earlier "Name only" or "All Folder" rule shadows a later "Name+Path"
    // rule of the same program, though the exact lookup finds the latter.
    add("pl", "/opt/", kMatchNamePath);     // 8
    add("game", "/games/", kMatchNamePath); // 9
    EXPECT_EQ(FindRuleByMode("pl", "/opt/"), 1u);
    EXPECT_EQ(FindRuleExact("pl", "/opt/"), 1u);
    EXPECT_EQ(FindRuleByMode("game", "/games/"), 2u);
    EXPECT_EQ(FindRuleExact("game", "/games/"), 9u);
    // ... and a later mode rule does not shadow an earlier "Name+Path" rule.
    add("ed", "/usr/bin/", kMatchNameOnly); // 10
    EXPECT_EQ(FindRuleByMode("ed", "/usr/bin/"), 0u);
    EXPECT_EQ(FindRuleByMode("ed", "/elsewhere/"), 10u);
}

TEST_F(RuleMatching, NoRulesNoMatch) {
    entry(0, 0, 0, "[System Idle]", "[System Idle]");
    entry(1, 100, 0, "a", "/x/");
    EXPECT_EQ(FindRuleByMode("a", "/x/"), std::nullopt);
    const TuningMatch m = tuning(1);
    EXPECT_FALSE(m.levelRule);
    EXPECT_FALSE(m.tree);
    EXPECT_FALSE(m.record);
}

TEST_F(RuleMatching, TreeRulesGiveTheirLevelToChildrenAndTheRecordOfTheNearestRuledAncestor) {
    add("shell", "/bin/", kMatchNamePath);       // 0
    add("launcher", "/opt/", kMatchProcessTree); // 1
    add("child", "/opt/", kMatchNamePath);       // 2: later than the tree rule

    entry(0, 0, 0, "[System Idle]", "[System Idle]");
    entry(1, 10, 0, "shell", "/bin/");
    entry(2, 20, 10, "launcher", "/opt/");
    entry(3, 30, 20, "child", "/opt/");
    entry(4, 40, 30, "grandchild", "/opt/");
    entry(5, 50, 999, "launcher", "/opt/"); // its parent is not in the table
    entry(6, 60, 50, "orphan", "/tmp/");
    entry(7, 70, 0, "launcher", "/opt/");
    entry(8, 80, 70, "kid", "/tmp/");

    // The launcher itself gets nothing from its own tree rule.
    EXPECT_FALSE(tuning(2).levelRule);

    // Its child: the tree rule's level, the shell's record (the launcher has
    // no rule by mode); the tree rule wins over the child's own later rule.
    TuningMatch m = tuning(3);
    EXPECT_EQ(m.levelRule, 1u);
    EXPECT_TRUE(m.tree);
    EXPECT_EQ(m.record, 0u);

    // A grandchild is no child of the launcher: nothing.
    EXPECT_FALSE(tuning(4).levelRule);

    // A chain that leaves the table falls back to rule 0.
    m = tuning(6);
    EXPECT_EQ(m.levelRule, 1u);
    EXPECT_EQ(m.record, 0u);

    // Under a launcher whose parent is PID 0, the walk reaches the idle
    // entry, which is its own parent, and ends there with rule 0.
    m = tuning(8);
    EXPECT_EQ(m.levelRule, 1u);
    EXPECT_EQ(m.record, 0u);

    // Without a tree match the record is the level rule.
    m = tuning(1);
    EXPECT_EQ(m.levelRule, 0u);
    EXPECT_FALSE(m.tree);
    EXPECT_EQ(m.record, 0u);
}

TEST_F(RuleMatching, TreeWalkEndsOnACycleOfReusedPids) {
    add("other", "/x/", kMatchNamePath);         // 0
    add("launcher", "/opt/", kMatchProcessTree); // 1
    entry(0, 0, 0, "[System Idle]", "[System Idle]");
    entry(1, 20, 30, "launcher", "/opt/");
    entry(2, 30, 20, "x", "/tmp/"); // 20 and 30 are each other's parents
    const TuningMatch m = tuning(2);
    EXPECT_EQ(m.levelRule, 1u);
    EXPECT_EQ(m.record, 0u);
}
