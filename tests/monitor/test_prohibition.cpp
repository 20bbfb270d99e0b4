// The prohibition and game-mode passes through the main window with the
// scripted process source, which records every kill and class it was asked
// for.
#include "pass_fixture.h"
#include "stats/performance_graph.h"

using namespace passes;

namespace {

// A prohibition is an ordinary rule whose value is kRuleProhibited. The mode defaults to name and
// folder, and the tests pass the other modes explicitly.
proc prohibition(const std::string& name, const std::string& path, uint8_t mode = kMatchNamePath) {
    return rule(name, path, kRuleProhibited, mode);
}

} // namespace

using Prohibition = PassTest;

TEST_F(Prohibition, KillsWhatItsRulesMatchAndNothingItMayNotTouch) {
    auto form = start();
    // Logging is switched on so that logged() has lines to count.
    enableLog(*form);
    AppendRule(prohibition("bad", "/usr/bin/"));
    AppendRule(prohibition("worse", "/nowhere/", kMatchNameOnly));
    // An empty name with the All Folder mode matches every program directly in /opt/evil/, which
    // here is both 303 and 304.
    AppendRule(prohibition("", "/opt/evil/", kMatchAllFolder));
    AppendRule(prohibition("parent", "/usr/bin/", kMatchProcessTree));
    proc inactive = prohibition("idle", "/usr/bin/");
    // Unknown marks the rule inactive, so 307 is not killed, though it still counts as ruled.
    inactive.Unknown = true;
    AppendRule(inactive);
    // A rule for the program's own name; the own PID must still never be terminated.
    AppendRule(prohibition("Velmaris", "/opt/v/", kMatchNameOnly));
    // Neither PID 1 nor the kernel thread 50 appears among the kills despite this rule.
    AppendRule(prohibition("[System]", "[System]"));
    AppendRule(rule("ed", "/usr/bin/", 40));
    // Rules of level 0 (derived in the tuning pass) are not counted.
    AppendRule(rule("kid", "/usr/bin/", 0));
    AppendRule(rule("free", "/usr/bin/", 0));
    AppendRule(rule("[System Idle]", "[System Idle]", 0));
    FakeProcess kthread = fp(50, "");
    kthread.info.kernelThread = true;
    // A child of 305, whose rule is a tree rule, with its own level-0 rule.
    FakeProcess child = fp(306, "/usr/bin/kid", 0, 900);
    child.info.parentPid = 305;
    const std::vector<FakeProcess> procs = {fp(301, "/usr/bin/bad"),
                                            fp(302, "/home/u/worse"),
                                            fp(303, "/opt/evil/a"),
                                            fp(304, "/opt/evil/b"),
                                            fp(305, "/usr/bin/parent"),
                                            child,
                                            fp(307, "/usr/bin/idle", 0, 3000),
                                            fp(1, "/sbin/init"),
                                            kthread,
                                            fp(308, "/usr/bin/ed", 0, 500),
                                            fp(309, "/usr/bin/free", 0, 7000)};

    tick(*form, procs);
    // The first tick only gathers samples; the rules act from the second tick on.
    EXPECT_TRUE(actions(FakeActionKind::Terminate).empty()) << "not in the first tick";
    tick(*form, procs);
    std::vector<int> killed;
    for (const FakeAction& a : actions(FakeActionKind::Terminate)) {
        // done marks that the fake API carried out the termination.
        EXPECT_TRUE(a.done);
        killed.push_back(a.id.pid);
    }
    EXPECT_EQ(killed, (std::vector<int>{301, 302, 303, 304})) << "by name and folder, by name "
                                                                 "anywhere, by folder; a tree "
                                                                 "rule kills nothing here";
    EXPECT_TRUE(actions(FakeActionKind::Terminate, kOwn).empty());
    // The log line gives the process name and its folder; for 304 that is its own name b and
    // /opt/evil/.
    EXPECT_EQ(logged(*form, QStringLiteral("- bad from /usr/bin/ terminated.")), 1);
    EXPECT_EQ(logged(*form, QStringLiteral("- b from /opt/evil/ terminated.")), 1);
    // Counted as ruled: the inactive prohibition and ed, none of level 0.
    EXPECT_EQ(form->RuledCount, 2u);
    // ed and free show the same times in both ticks, so no time was used.
    EXPECT_EQ(form->RuledTime, 0u) << "no time since the first tick";
    // Kills that succeed bring up no message dialog.
    for (const modal::Call& call : calls)
        EXPECT_NE(call.kind, modal::Kind::Message) << "no notice: " << call.text.toStdString();

    // The killed ones are gone from the next frame.
    tick(*form, procs);
    // Still four, so no PID is terminated twice.
    EXPECT_EQ(actions(FakeActionKind::Terminate).size(), 4u);
    // -1 means PID 301 has no table entry.
    EXPECT_EQ(entryOf(*form, 301), -1);
}

TEST_F(Prohibition, AProcessThatCannotBeEndedIsToldOnceAndTriedAgain) {
    auto form = start();
    enableLog(*form);
    // Another user's process: its path cannot be read, so it is "Unknown".
    AppendRule(prohibition("Unknown", "Unknown"));
    FakeProcess theirs = fp(301, "/usr/sbin/root");
    // The path of another user's process cannot be read, so it is named Unknown, and the rule
    // named Unknown matches it.
    theirs.othersProcess = true;
    // Of the four ticks, the first only measures and the other three each try to end the process.
    for (int n = 0; n < 4; ++n)
        tick(*form, {theirs});
    EXPECT_EQ(actions(FakeActionKind::Terminate).size(), 3u) << "every measuring tick";
    // Every line containing "terminated." is a failure line, so the two counts are equal.
    EXPECT_EQ(logged(*form, QStringLiteral("terminated.")),
              logged(*form, QStringLiteral("could not be terminated.")))
        << "never said to be terminated";
    // The failure is logged once, though the process was tried three times.
    EXPECT_EQ(logged(*form, QStringLiteral("- Unknown from Unknown could not be terminated.")), 1);
    // There is likewise one notice dialog, carrying the handle message.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("Handle of the selected process not found!"));

    // Another process of the program is told about again.
    FakeProcess again = theirs;
    // The same PID and path with a new start time is a new process, so the notice comes again.
    again.info.startTime = 9;
    tick(*form, {again});
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Prohibition, TheSelectedProcessGetsAPointAndAHintLine) {
    auto form = start();
    form->CSpinEdit2->setValue(0);
    // A name with markup characters, to check how the display treats it.
    AppendRule(rule("<b>ed", "/usr/bin/", 40));
    AppendRule(rule("vi", "/usr/bin/", 40));
    tick(*form, {fp(300, "/usr/bin/<b>ed"), fp(301, "/usr/bin/vi")});
    // Two ticks, so that the list has rows and a first sample exists.
    tick(*form, {fp(300, "/usr/bin/<b>ed"), fp(301, "/usr/bin/vi")});
    // The row the process list made for it.
    const auto rows = form->ListView1->findItems(QStringLiteral("300"), Qt::MatchExactly, 0);
    ASSERT_EQ(rows.size(), 1);
    form->ListView1->setCurrentItem(rows[0]);
    ASSERT_TRUE(rows[0]->isSelected());
    ASSERT_EQ(rows[0]->text(1), QStringLiteral("<b>ed"));

    // Now ed shows 7000 in its times and vi 5000; only the selected ed gets the hint line.
    tick(*form, {fp(300, "/usr/bin/<b>ed", 7000, 0), fp(301, "/usr/bin/vi", 5000, 0)});
    EXPECT_TRUE(form->GraphHint.endsWith(QStringLiteral("\n<b>ed Times: 7000")));
    // In the tooltip the name is HTML-escaped, while GraphHint itself holds the raw name.
    EXPECT_TRUE(form->PerformanceGraph1->toolTip().contains(QStringLiteral("&lt;b&gt;ed")))
        << "a name is no markup";
    // Drawn in the band of the next step.
    const auto& pending = form->PerformanceGraph1->Pending();
    // There is one point, for the selected ed and not for vi.
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].color, QColor(Qt::yellow));
    // The point is drawn at 7 for the 7000 shown in the hint.
    EXPECT_EQ(pending[0].value, 7);

    // Idle in this tick: a line, no point.
    tick(*form, {fp(300, "/usr/bin/<b>ed", 7000, 0), fp(301, "/usr/bin/vi", 5000, 0)});
    // The times did not change since the last tick, so ed used nothing.
    EXPECT_TRUE(form->GraphHint.endsWith(QStringLiteral("\n<b>ed Idle")));
    EXPECT_TRUE(form->PerformanceGraph1->Pending().isEmpty());

    // Ended: nothing at all.
    tick(*form, {fp(301, "/usr/bin/vi", 5000, 0)});
    // With ed gone, the hint has no line for it.
    EXPECT_FALSE(form->GraphHint.contains(QStringLiteral("ed")));
}

using GameMode = PassTest;

TEST_F(GameMode, GamesGoHighOtherRuledProcessesBelowNormalAndTuningWaits) {
    auto form = start();
    proc game = rule("game", "/opt/games/", 40);
    game.Game = true;
    AppendRule(game);
    proc second = rule("other", "/opt/games/", 40);
    second.Game = true;
    AppendRule(second);
    // Level 100, matched by name only.
    AppendRule(rule("ed", "/usr/bin/", 100, kMatchNameOnly));
    proc inactive = rule("vi", "/usr/bin/", 100);
    inactive.Unknown = true;
    AppendRule(inactive);
    // ed's times grow by 1000000 every tick, so it is busy in each one. vi and free stay idle, and
    // the two games run only while playing.
    const auto procs = [](uint64_t n, bool playing) {
        std::vector<FakeProcess> v = {fp(301, "/usr/bin/ed", 0, n * 1000000),
                                      fp(302, "/usr/bin/vi"), fp(303, "/usr/bin/free")};
        if (playing) {
            v.push_back(fp(304, "/opt/games/game"));
            v.push_back(fp(305, "/opt/games/other"));
        }
        return v;
    };
    tick(*form, procs(0, true));
    // No priority is changed in the first tick.
    EXPECT_TRUE(actions(FakeActionKind::SetPriority).empty()) << "not in the first tick";
    for (uint64_t n = 1; n <= 2; ++n) {
        tick(*form, procs(n, true));
        EXPECT_TRUE(form->GameMode);
        // Each game gets -10.
        EXPECT_EQ(niceOf(304), -10);
        EXPECT_EQ(niceOf(305), -10) << "a second game too";
        EXPECT_EQ(niceOf(301), 10) << "level 100 stays BELOW_NORMAL while a game runs";
    }
    EXPECT_TRUE(actions(FakeActionKind::SetPriority, 302).empty()) << "inactive rule";
    EXPECT_TRUE(actions(FakeActionKind::SetPriority, 303).empty()) << "no rule";

    // The game ends: tuning resumes one step per tick from where it was.
    tick(*form, procs(3, false));
    // Without a game the mode ends: ed goes from 10 to 0, and one tick later to -5.
    EXPECT_FALSE(form->GameMode);
    EXPECT_EQ(niceOf(301), 0);
    tick(*form, procs(4, false));
    EXPECT_EQ(niceOf(301), -5);
}

TEST_F(GameMode, OurOwnMemoryIsTrimmedEvery123rdTick) {
    auto form = start();
    proc game = rule("game", "/opt/games/", 40);
    game.Game = true;
    AppendRule(game);
    tick(*form, {fp(304, "/opt/games/game")});
    // Set so that the next tick is the 123rd.
    form->TickCount = 122;
    tick(*form, {fp(304, "/opt/games/game")});
    ASSERT_EQ(form->TickCount, 123u);
    // The trim is not done inside the tick, so the test waits up to three seconds, in steps of 10
    // ms, for the action to appear.
    for (int waited = 0; actions(FakeActionKind::EmptyWorkingSet, kOwn).empty() && waited < 3000;
         waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(actions(FakeActionKind::EmptyWorkingSet, kOwn).size(), 1u);
    tick(*form, {fp(304, "/opt/games/game")});
    // Nothing new is expected at tick 124; the pause gives a stray trim time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(actions(FakeActionKind::EmptyWorkingSet).size(), 0u) << "nobody else is trimmed";
    EXPECT_EQ(actions(FakeActionKind::EmptyWorkingSet, kOwn).size(), 1u);
}
