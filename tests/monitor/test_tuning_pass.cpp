// The tuning pass through the main window with the scripted process source:
// one ladder step per measuring tick, the derived level, the usage options,
// the start boost, the processes no rule may renice, the trim countdown, and
// a pause that comes in the middle of a tick.
#include "monitor/cycle_flags.h"
#include "pass_fixture.h"

#include <QTimer>
#include <chrono>
#include <thread>

using namespace passes;

namespace {

// Nice values the tests expect for each priority class, from IDLE at 19 to REALTIME at -20.
constexpr int kIdle = 19, kBelow = 10, kNormal = 0, kAbove = -5, kHigh = -10, kRealtime = -20;

// A process that used `percent` of every 2 s tick up to tick `n`.
FakeProcess busy(int pid, const std::string& path, int percent, uint64_t n, int nice = 0) {
    // User time grows by percent of kTick each tick, so tick n reports the running total: 10
    // percent at n = 3 gives 3 × kTick / 10.
    return fp(pid, path, 0, kTick * static_cast<uint64_t>(percent) / 100 * n, nice);
}

} // namespace

using Tuning = PassTest;

TEST_F(Tuning, EachMeasuringTickMovesARuledProcessOneClass) {
    auto form = start();
    AppendRule(rule("up", "/usr/bin/", 100));
    AppendRule(rule("down", "/usr/bin/", 1));
    AppendRule(rule("mid", "/usr/bin/", 50));
    AppendRule(rule("quiet", "/usr/bin/", 50));
    proc inactive = rule("off", "/usr/bin/", 100);
    // Unknown set on the rule makes it inactive, so pid 305 is never written.
    inactive.Unknown = true;
    AppendRule(inactive);
    // Usage per tick against the rule levels: up uses 10 percent against level 100, down 10
    // against 1, mid 60 against 50, and quiet uses none. off has an inactive rule and free has no
    // rule.
    const auto frame = [](uint64_t n) {
        return std::vector<FakeProcess>{
            busy(301, "/usr/bin/up", 10, n),  busy(302, "/usr/bin/down", 10, n),
            busy(303, "/usr/bin/mid", 60, n), fp(304, "/usr/bin/quiet"),
            busy(305, "/usr/bin/off", 10, n), busy(306, "/usr/bin/free", 10, n)};
    };
    tick(*form, frame(0));
    EXPECT_TRUE(actions(FakeActionKind::SetPriority).empty()) << "the first tick writes nothing";
    // Counting starts after the first tick, which writes nothing.
    const auto before = form->PriorityChangesRun;

    const struct {
        int up, down, mid;
    } expected[] = {{kAbove, kBelow, kBelow},
                    {kHigh, kIdle, kBelow},
                    {kRealtime, kIdle, kBelow},
                    {kRealtime, kIdle, kBelow}};
    // Traced: up climbs one class per tick to REALTIME and stays there, down falls to IDLE in two
    // ticks, and mid falls once to BELOW and holds.
    for (uint64_t n = 1; n <= 4; ++n) {
        tick(*form, frame(n));
        const auto& e = expected[n - 1];
        EXPECT_EQ(niceOf(301), e.up) << "tick " << n;
        EXPECT_EQ(niceOf(302), e.down) << "tick " << n;
        EXPECT_EQ(niceOf(303), e.mid) << "tick " << n;
    }
    EXPECT_EQ(niceOf(304), kNormal) << "no time used: no step below its level";
    EXPECT_TRUE(actions(FakeActionKind::SetPriority, 305).empty()) << "inactive rule";
    EXPECT_TRUE(actions(FakeActionKind::SetPriority, 306).empty()) << "no rule";
    // 3 + 2 + 1 = 6 writes. A write that leaves the class as it was is not counted.
    EXPECT_EQ(form->PriorityChangesRun - before, 6.0L) << "three up, two down, one down";
    // The total and run counters grow together from the same changes.
    EXPECT_EQ(form->PriorityChangesTotal, form->PriorityChangesRun);
}

TEST_F(Tuning, TheDerivedLevelFollowsTheUnruledTime) {
    // ed (level 0) against a ruled screensaver that used a little more than
    // the rest together: left out of the busy time by "Clean Screensaver", it
    // makes the derived level negative, which read unsigned exceeds every
    // usage.
    const struct {
        const char* what;
        bool clean, aggressive;
        uint64_t saver, ed;
        int expected;
    } cases[] = {
        {"unruled time: derived 0, one down", false, false, 200150, 200000, kBelow},
        {"ruled time above the busy time: one up", true, false, 200150, 200000, kAbove},
        {"no unruled time: derived 0, one down", false, false, 200000, 0, kBelow},
        {"no unruled time, aggressive: 5, no step at 0 percent", false, true, 200000, 0, kNormal},
    };
    std::unique_ptr<TForm1> form;
    for (const auto& c : cases) {
        form = restart(form);
        form->CheckBox5->setChecked(c.clean);
        form->CheckBox1->setChecked(c.aggressive);
        AppendRule(rule("Saver.scr", "/usr/bin/", 50));
        AppendRule(rule("ed", "/usr/bin/", 0));
        tick(*form, {fp(300, "/usr/bin/Saver.scr"), fp(301, "/usr/bin/ed")});
        // Second tick: saver 200 150 and ed 200 000 units of a 20 000 000 tick, about 1 percent
        // each, with ed's rule at level 0.
        tick(*form, {fp(300, "/usr/bin/Saver.scr", c.saver), fp(301, "/usr/bin/ed", c.ed)});
        EXPECT_EQ(niceOf(301), c.expected) << c.what;
    }
}

TEST_F(Tuning, AlikeProcessesCountTheirTimeAsOne) {
    std::unique_ptr<TForm1> form;
    for (const bool alike : {false, true}) {
        form = restart(form);
        // The two paths differ only in letter case. The option decides whether their 30 percents
        // are judged together (60, above 50: one class down) or one by one (30, below 50: one
        // class up).
        form->dxfCheckBox39->setChecked(alike);
        AppendRule(rule("make", "/usr/bin/", 50));
        tick(*form, {busy(301, "/usr/bin/make", 30, 0), busy(302, "/usr/bin/MAKE", 30, 0)});
        tick(*form, {busy(301, "/usr/bin/make", 30, 1), busy(302, "/usr/bin/MAKE", 30, 1)});
        // 30 percent each; 60 together, above the level.
        EXPECT_EQ(niceOf(301), alike ? kBelow : kAbove) << alike;
    }
}

TEST_F(Tuning, ZapStartBoostsANewProcessTwiceThenHoldsItAtNormal) {
    auto form = start();
    // CheckBox4 enables the boost; with it off, StartZapstartBoost leaves the counter at 0.
    form->CheckBox4->setChecked(true);
    proc zap = rule("zap", "/usr/bin/", 100);
    zap.Zapstart = true;
    const uint32_t j = AppendRule(zap).value();
    tick(*form, {busy(301, "/usr/bin/zap", 10, 0)});
    const int i = entryOf(*form, 301);

    // Before a measuring tick ZapstartArmed is false, so no boost starts.
    form->StartZapstartBoost(i, j);
    EXPECT_EQ(form->ProcessTable.ZapstartCounter[i], 0) << "not armed before a measuring tick";
    EXPECT_EQ(niceOf(301), kNormal);

    tick(*form, {busy(301, "/usr/bin/zap", 10, 1)});
    ASSERT_TRUE(form->ZapstartArmed);
    EXPECT_EQ(niceOf(301), kNormal) << "held at NORMAL whatever its level";
    // Once armed, the boost sets the counter to 2 and raises the process to ABOVE at once.
    form->StartZapstartBoost(i, j);
    EXPECT_EQ(form->ProcessTable.ZapstartCounter[i], 2);
    EXPECT_EQ(niceOf(301), kAbove);
    // Traced per tick: HIGH, HIGH, then back to NORMAL, where the zap rule holds the process.
    const int expected[] = {kHigh, kHigh, kNormal, kNormal};
    for (uint64_t n = 2; n <= 5; ++n) {
        tick(*form, {busy(301, "/usr/bin/zap", 10, n)});
        EXPECT_EQ(niceOf(301), expected[n - 2]) << "tick " << n;
    }

    // Held at NORMAL also with the option off; no boost without it.
    form->CheckBox4->setChecked(false);
    form->StartZapstartBoost(i, j);
    EXPECT_EQ(form->ProcessTable.ZapstartCounter[i], 0);
    tick(*form, {busy(301, "/usr/bin/zap", 10, 6)});
    EXPECT_EQ(niceOf(301), kNormal);
}

TEST_F(Tuning, OurOwnProcessInitAndKernelThreadsAreNeverReniced) {
    auto form = start();
    AppendRule(rule("[System]", "[System]", 100));
    AppendRule(rule("Velmaris", "/opt/v/", 1));
    // init and a kernel thread (empty path, kernelThread set) each use 10 percent per tick. Rules
    // cover [System] at 100 and our own program at 1, yet neither rule may renice them.
    FakeProcess init = fp(1, "/sbin/init", 0, 0, 0);
    FakeProcess kthread = fp(50, "", 0, 0, 0);
    kthread.info.kernelThread = true;
    // The lambda captures init and kthread by reference and raises their cumulative times on each
    // call.
    const auto frame = [&](uint64_t n) {
        init.info.userTime = kTick / 10 * n;
        kthread.info.kernelTime = kTick / 10 * n;
        return std::vector<FakeProcess>{busy(kOwn, "/opt/v/Velmaris", 50, n), init, kthread};
    };
    for (uint64_t n = 0; n < 4; ++n)
        tick(*form, frame(n));
    for (const FakeAction& a : fake.actions()) {
        if (a.kind == FakeActionKind::SetPriority) {
            // The only priority write allowed is one to our own pid with the value 0x80.
            EXPECT_TRUE(a.id.pid == kOwn && a.value == 0x80) << a.id.pid << " " << a.value;
        }
    }
}

TEST_F(Tuning, TheTrimCountdownRunsInThePassAndAsksTheWorker) {
    auto form = start();
    form->StartupOver = true;
    proc r = rule("ed", "/usr/bin/", 50);
    r.MemOpt = true;
    const uint32_t j = AppendRule(r).value();
    // Traced: the countdown runs 3, 2, 1 and then 0, when the pass asks the worker for a trim.
    ProcsList[j].MemOptCountdown = 3;

    tick(*form, {busy(301, "/usr/bin/ed", 30, 0)});
    EXPECT_EQ(ProcsList[j].MemOptCountdown, 2u) << "the first tick counts too";
    tick(*form, {busy(301, "/usr/bin/ed", 30, 1)});
    EXPECT_EQ(ProcsList[j].MemOptCountdown, 1u);
    tick(*form, {busy(301, "/usr/bin/ed", 30, 2)});
    EXPECT_EQ(ProcsList[j].MemOptCountdown, 0u) << "trimmed at 1";
    // The worker empties it a moment later.
    for (int waited = 0; actions(FakeActionKind::EmptyWorkingSet, 301).empty() && waited < 3000;
         waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above polls for up to 3 s in 10 ms steps because the worker runs apart from the
    // tick; exactly one empty request must come.
    EXPECT_EQ(actions(FakeActionKind::EmptyWorkingSet, 301).size(), 1u);
    tick(*form, {busy(301, "/usr/bin/ed", 30, 3)});
    EXPECT_EQ(ProcsList[j].MemOptCountdown, 30u) << "reseeded from its share";

    // A new process without a rule seeds the default countdown, which our
    // own process, ruleless, counts down.
    form->TickRandom = [](int n) { return n - 1; };
    const int i = entryOf(*form, 301);
    form->ProcessTable.WorkingSet[i] = 12345;
    // SeedUnruledTrim zeroes the entry's working set and sets DefaultRule's countdown.
    form->SeedUnruledTrim(i);
    EXPECT_EQ(form->ProcessTable.WorkingSet[i], 0u) << "the next report is the baseline";
    EXPECT_EQ(DefaultRule.MemOptCountdown, 11u);
    tick(*form, {busy(301, "/usr/bin/ed", 30, 4)});
    EXPECT_EQ(DefaultRule.MemOptCountdown, 10u);
}

TEST_F(Tuning, APauseDuringATickStopsItsTuningAndLeavesTheTimerOff) {
    auto form = start();
    AppendRule(rule("ed", "/usr/bin/", 100));
    // ed starts at nice 10 (BELOW) and uses 5 percent, under its level 100, so it climbs one class
    // per measuring tick.
    tick(*form, {busy(300, "/usr/bin/ed", 5, 0, kBelow)});
    tick(*form, {busy(300, "/usr/bin/ed", 5, 1, kBelow)});
    ASSERT_EQ(niceOf(300), kNormal) << "level 100 climbs a class per tick";

    // Pause comes in a message turn of the next tick.
    QTimer::singleShot(0, form.get(), [&] { form->LbSpeedButton6Click(); });
    tick(*form, {busy(300, "/usr/bin/ed", 5, 2)});
    EXPECT_TRUE(form->Paused);
    EXPECT_EQ(niceOf(300), kNormal) << "back at NORMAL and not raised again";
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(CycleBusy);

    // A second click resumes: the timer runs again and the next tick raises ed from NORMAL to
    // ABOVE.
    form->LbSpeedButton6Click();
    EXPECT_TRUE(form->Timer1->isActive());
    tick(*form, {busy(300, "/usr/bin/ed", 5, 3)});
    EXPECT_EQ(niceOf(300), kAbove) << "tuning goes on after the pause";
}
