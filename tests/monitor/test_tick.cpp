// The monitoring tick through the main window, played with the scripted
// process source and clock: entry, guards, watchdog, the head's hand-over and
// the least end of the tick.
#include "app/form_fixture.h"
#include "monitor/cycle_flags.h"
#include "monitor/rule_table.h"
#include "platform/fake_process_api.h"
#include "support/fake_frames.h"

#include <QTimer>
#include <stdexcept>
#include <unistd.h>

using platform::FakeAction;
using platform::FakeActionKind;
using platform::FakeFrame;
using platform::FakeProcess;
using platform::FakeProcessApi;

namespace {

// The test's own PID stands for the monitor's own process. start() expects OwnPID to equal it.
const int kOwn = static_cast<int>(getpid());

using fakeframes::fp;
using fakeframes::frame;

// The rule table is global, so it is cleared both before and after each test to keep tests apart.
class Tick : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ClearRules();
    }
    void TearDown() override {
        ClearRules();
        FormTest::TearDown();
    }

    // The main window after its start-up, its tick fed by the fake.
    std::unique_ptr<TForm1> start() {
        // makeScriptedForm connects the form to the fake, and FormCreate runs the whole start-up
        // before any tick.
        auto form = makeScriptedForm(fake);
        form->FormCreate();
        EXPECT_TRUE(form->StartupComplete);
        EXPECT_EQ(form->OwnPID, static_cast<uint32_t>(kOwn));
        return form;
    }
    // The event log on, in a file of the test's own.
    static void enableLog(TForm1& form) {
        // Logging goes to a file in a fresh temporary folder. LastLogLines holds the newest lines
        // for logged() to read.
        form.LogPath = QString::fromStdString(vtest::makeTempDir("log") + "/Velmaris.LOG");
        form.CheckBox8->setChecked(true);
    }
    // How many of the newest log lines contain `text`.
    static int logged(const TForm1& form, const QString& text) {
        int n = 0;
        // contains() returns a bool, which adds 0 or 1 per line.
        for (const QString& line : form.LastLogLines)
            n += line.contains(text);
        return n;
    }
    std::vector<FakeAction> actionsOf(FakeActionKind kind) const {
        std::vector<FakeAction> out;
        for (const FakeAction& a : fake.actions())
            if (a.kind == kind)
                out.push_back(a);
        return out;
    }

    // The fake is built with kOwn so that it reports the test process as its own.
    FakeProcessApi fake{kOwn};
};

} // namespace

TEST_F(Tick, FillsTheTableFromTheSnapshotAndHandsEachEntryOnWithItsRule) {
    auto form = start();
    proc ed;
    ed.Name = "ed";
    ed.Path = "/usr/bin/";
    ed.Game = true;
    AppendRule(ed);

    fake.queueFrame(
        frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris", 100, 200), fp(4, 1, "/sbin/init"),
                         fp(11, 1, "/usr/bin/eleven"), fp(300, 1, "/usr/bin/ed", 1000, 0)}));
    // Entry 0 is always "[System Idle]", and the snapshot's processes follow in snapshot order.
    // Four processes plus that slot make 5. The entry for PID 4 is named "[System]".
    form->Timer1Timer();
    ASSERT_EQ(form->ProcCount, 5u);
    EXPECT_EQ(form->ProcessTable.Name[0], "[System Idle]");
    EXPECT_EQ(form->ProcessTable.Name[2], "[System]");
    EXPECT_EQ(form->ProcessTable.Path[3], "/usr/bin/");
    EXPECT_EQ(form->ProcessTable.Name[3], "eleven");
    // A first run opens page 4; otherwise the tick shows page 0.
    EXPECT_EQ(form->PageControl1->currentIndex(), form->FirstRun ? 4 : 0);
    // ed runs, and its rule is a game, so GameMode turns on.
    EXPECT_TRUE(form->GameMode) << "a running program of a game rule";
    EXPECT_TRUE(form->Measuring);
    EXPECT_EQ(form->TickElapsed, 0.0L) << "the first tick reads no clock";
    EXPECT_FALSE(CycleBusy);
    EXPECT_TRUE(form->Timer1->isActive());
    // Our own process to HIGH on every tick.
    auto raised = actionsOf(FakeActionKind::SetPriority);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].id.pid, kOwn);
    EXPECT_EQ(raised[0].value, 0x80u);
    EXPECT_TRUE(raised[0].done);

    // Next tick, 2 s later: another order, a new process, ed busy; no game.
    form->PageControl1->setCurrentIndex(2);
    // The clock moves 20000000 units. ed's time rises from 1000 to 21000, so its entry gets 20000.
    // The new process counts its whole 7+3.
    fake.queueFrame(
        frame(30000000, {fp(11, 1, "/usr/bin/eleven"), fp(300, 1, "/usr/bin/ed", 21000, 0),
                         fp(kOwn, 1, "/opt/v/Velmaris", 400, 200), fp(4, 1, "/sbin/init"),
                         fp(500, 1, "/usr/bin/new", 7, 3)}));
    // The game flag is cleared in the rule before the tick, and GameMode follows it off.
    ProcsList[0].Game = false;
    form->Timer1Timer();
    const TProcessTable& t = form->ProcessTable;
    ASSERT_EQ(form->ProcCount, 6u);
    EXPECT_EQ(std::vector<uint32_t>(t.PID.begin(), t.PID.begin() + 6),
              (std::vector<uint32_t>{0, 11, 300, static_cast<uint32_t>(kOwn), 4, 500}));
    EXPECT_EQ(t.Name[5], "new");
    EXPECT_EQ(t.TotalTicks[2], 20000u);
    EXPECT_EQ(form->OwnTicks, 300u);
    EXPECT_EQ(form->TickElapsed, 20000000.0L);
    // Idle: the elapsed time less every entry's time (an entry that used none
    // counts one unit).
    const uint32_t busy = 1 + 20000 + 300 + 1 + 10;
    EXPECT_EQ(t.TotalTicks[kIdleSlot], 20000000u - busy);
    EXPECT_EQ(form->TickSumAll, 20000000.0L);
    EXPECT_EQ(form->TickSumBusy, static_cast<long double>(busy));
    EXPECT_FALSE(form->GameMode);
    // The measuring tick leaves the page the user chose.
    EXPECT_EQ(form->PageControl1->currentIndex(), 2) << "a measuring tick keeps the page";
    EXPECT_TRUE(form->ZapstartArmed);
    // Across both ticks the own process is set only once, because the second tick finds it already
    // at that class.
    int ownChanges = 0;
    for (const FakeAction& a : actionsOf(FakeActionKind::SetPriority))
        ownChanges += a.id.pid == kOwn;
    EXPECT_EQ(ownChanges, 1) << "already HIGH: no change";
}

// singleShot(0) queues a call that runs only when the tick pumps pending events. That call enters
// Timer1Timer while CycleBusy is set.
TEST_F(Tick, ATickEnteredThroughTheMessagePumpEndsAtTheGuard) {
    auto form = start();
    fake.queueFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 1, "/usr/bin/ed")}));
    fake.queueFrame(frame(30000000, {fp(kOwn, 1, "/opt/v/Velmaris")}));
    bool nestedRan = false;
    uint32_t countInNested = 0;
    QTimer::singleShot(0, form.get(), [&] {
        form->Timer1Timer();
        nestedRan = true;
        countInNested = form->ProcCount;
    });
    const uint32_t ticksBefore = form->TickCount;
    form->Timer1Timer();
    EXPECT_TRUE(nestedRan) << "the tick let pending messages run";
    // The nested call saw 3 entries, which is the idle slot plus the two processes the running
    // tick had already filled in.
    EXPECT_EQ(countInNested, 3u) << "the nested entry left the running tick's table alone";
    EXPECT_EQ(fake.queuedFrames(), 1u) << "one snapshot only";
    // The guard returns before the snapshot but after the tick counter, so both entries count.
    EXPECT_EQ(form->TickCount, ticksBefore + 2) << "the nested entry still counts";
    EXPECT_FALSE(CycleBusy);
}

TEST_F(Tick, TheWatchdogFiresOnTheSixthEntryWithoutACompletedTick) {
    auto form = start();
    proc ed;
    ed.Name = "ed";
    ed.Path = "/usr/bin/";
    AppendRule(ed);
    FakeProcess edProc = fp(300, 1, "/usr/bin/ed");
    // A nice of 10 puts ed off the normal class. That lets the watchdog's reset be seen as an
    // action.
    edProc.info.nice = 10; // BELOW_NORMAL
    fake.setFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris"), edProc}));
    form->Timer1Timer();
    ASSERT_TRUE(form->Measuring);
    fake.clearActions();

    // A tick that never ends: five entries pass the watchdog.
    CycleBusy = true;
    for (int k = 1; k <= 5; ++k) {
        form->Timer1Timer();
        EXPECT_EQ(form->WatchdogCounter, static_cast<uint32_t>(k));
        EXPECT_TRUE(form->Measuring);
        EXPECT_TRUE(form->wdl->isHidden());
    }
    EXPECT_TRUE(fake.actions().empty());
    // On the sixth entry the watchdog shows the wdl pictures, stops measuring and sets ed back to
    // 0x20. It leaves CycleBusy set, so the test clears it by hand.
    form->Timer1Timer();
    EXPECT_FALSE(form->wdl->isHidden());
    EXPECT_FALSE(form->wdl1->isHidden());
    EXPECT_FALSE(form->wdl2->isHidden());
    EXPECT_FALSE(form->Measuring);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_TRUE(CycleBusy) << "the watchdog leaves the running tick's flag";
    const auto reset = actionsOf(FakeActionKind::SetPriority);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].id.pid, 300);
    EXPECT_EQ(reset[0].value, 0x20u) << "the ruled process back to NORMAL";
    CycleBusy = false;

    // The next tick starts measuring afresh; the one after hides the pictures.
    form->Timer1Timer();
    EXPECT_TRUE(form->Measuring);
    EXPECT_EQ(form->WatchdogCounter, 0u);
    form->Timer1Timer();
    EXPECT_TRUE(form->wdl->isHidden());
}

TEST_F(Tick, AnExceptionInTheTickClearsTheFlagRearmsTheTimerAndIsLogged) {
    auto form = start();
    enableLog(*form);
    fake.setFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris")}));
    form->Timer1Timer();
    // The first tick took no clock reading, so the second is the first to call TickClock and meet
    // the throw.
    form->TickClock = []() -> uint64_t { throw std::runtime_error("clock gone"); };
    form->Timer1Timer();
    // The caught exception clears CycleBusy, restarts Timer1 and logs its what() text after "!
    // Monitoring tick failed: ".
    EXPECT_FALSE(CycleBusy);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_TRUE(logged(*form, QStringLiteral("! Monitoring tick failed: clock gone")));

    // Paused, the failed tick leaves the timer off.
    form->Paused = true;
    form->Timer1->stop();
    form->Timer1Timer();
    EXPECT_FALSE(CycleBusy);
    EXPECT_FALSE(form->Timer1->isActive());

    // Monitoring goes on once the cause is gone.
    form->Paused = false;
    // Once TickClock reads the fake's clock again, the tick runs normally. It finds the idle slot
    // and the own process, 2 entries.
    form->TickClock = [this] { return fake.systemClock(); };
    form->Timer1Timer();
    EXPECT_EQ(form->ProcCount, 2u);
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(Tick, AnOpenRuleDialogEndsTheTickBeforeTheSnapshot) {
    auto form = start();
    fake.queueFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris")}));
    // Any non-null RuleDialog ends the tick at once. Its frame is not taken, yet Timer1 is
    // restarted.
    form->RuleDialog = reinterpret_cast<TForm2*>(form.get()); // only tested for null
    form->Timer1->stop();
    form->Timer1Timer();
    form->RuleDialog = nullptr;
    EXPECT_EQ(fake.queuedFrames(), 1u);
    EXPECT_EQ(form->ProcCount, 0u);
    EXPECT_FALSE(CycleBusy);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_FALSE(form->Measuring);
}

TEST_F(Tick, ATickLongerThanTheThirtyTwoBitSpanRestartsMeasuring) {
    auto form = start();
    fake.queueFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 1, "/usr/bin/ed")}));
    fake.queueFrame(
        frame(30000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 1, "/usr/bin/ed", 500)}));
    // The gap from the previous frame is 2^32+1000 units. That does not fit in 32 bits, so the
    // tick books no elapsed time and no idle, and starts measuring again.
    const uint64_t late = 30000000 + (1ull << 32) + 1000; // a modal box left open for 8 minutes
    fake.queueFrame(frame(late, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 1, "/usr/bin/ed", 900)}));
    fake.queueFrame(
        frame(late + 20000000, {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 1, "/usr/bin/ed", 1000)}));
    form->Timer1Timer();
    form->Timer1Timer();
    const uint32_t idle = form->ProcessTable.TotalTicks[kIdleSlot];
    // After the second tick idle exceeds 19000000, because ed used only 500 of the 20000000.
    ASSERT_GT(idle, 19000000u);

    form->Timer1Timer();
    EXPECT_EQ(form->TickElapsed, 0.0L);
    EXPECT_EQ(form->ProcessTable.TotalTicks[kIdleSlot], idle) << "no wrapped idle time booked";
    EXPECT_TRUE(form->Measuring) << "measuring starts again at the tick's end";

    // The tick after the restart measures normally: 20000000 elapsed, and ed 1000-900 = 100.
    form->Timer1Timer();
    EXPECT_EQ(form->TickElapsed, 20000000.0L);
    EXPECT_EQ(form->ProcessTable.TotalTicks[2], 100u);
}

TEST_F(Tick, SetPriorityChangesAndCountsOnlyWhatItChanged) {
    auto form = start();
    FakeProcess normal = fp(300, 1, "/usr/bin/ed");
    FakeProcess noRight = fp(400, 1, "/usr/bin/vi");
    noRight.info.nice = 10;
    noRight.refuseRaise = true;
    fake.setFrame(frame(10000000, {fp(kOwn, 1, "/opt/v/Velmaris"), normal, noRight}));
    enableLog(*form);
    const auto before = form->PriorityChangesRun;

    // SetPriority returns true both when it changes the class and when the class is already set.
    // Only a real change raises PriorityChangesRun and PriorityChangesTotal.
    EXPECT_TRUE(form->SetPriority(300, 0x20)) << "already NORMAL";
    EXPECT_EQ(form->PriorityChangesRun, before);
    EXPECT_TRUE(form->SetPriority(300, 0x40));
    EXPECT_EQ(fake.current(300)->info.nice, 19);
    EXPECT_EQ(form->PriorityChangesRun, before + 1);
    EXPECT_EQ(form->PriorityChangesTotal, form->PriorityChangesRun);

    // A refused raise is no change: not counted, logged once.
    EXPECT_FALSE(form->SetPriority(400, 0x80));
    EXPECT_FALSE(form->SetPriority(400, 0x8000));
    EXPECT_EQ(form->PriorityChangesRun, before + 1);
    EXPECT_EQ(logged(*form, QStringLiteral("refused")), 1);

    // A process that has ended, PID 0 and a number that is no class.
    EXPECT_FALSE(form->SetPriority(999, 0x40));
    EXPECT_FALSE(form->SetPriority(0, 0x40));
    EXPECT_FALSE(form->SetPriority(300, 0x1234));
    EXPECT_EQ(form->PriorityChangesRun, before + 1);
}

// All processes start at nice 19. Only the rule that matches on name and path and is not Unknown
// has its process reset.
TEST_F(Tick, ResetRuledPrioritiesTouchesOnlyExactActiveRules) {
    auto form = start();
    const auto addRule = [](const char* name, uint8_t mode, bool unknown) {
        proc r;
        r.Name = name;
        r.Path = "/usr/bin/";
        r.Spreading = mode;
        r.Unknown = unknown;
        AppendRule(r);
    };
    addRule("ed", kMatchNamePath, false);
    addRule("vi", kMatchNamePath, true);  // inactive
    addRule("cc", kMatchNameOnly, false); // matches /opt/cc only by mode
    std::vector<FakeProcess> procs = {fp(kOwn, 1, "/opt/v/Velmaris"), fp(300, 1, "/usr/bin/ed"),
                                      fp(400, 1, "/usr/bin/vi"), fp(500, 1, "/opt/cc"),
                                      fp(600, 1, "/usr/bin/ed")};
    for (FakeProcess& p : procs)
        p.info.nice = 19;
    fake.setFrame(frame(10000000, procs));
    form->Timer1Timer();
    // The tick gave the new programs exact rules of their own; only the three
    // above are tested here.
    while (NumProcsList > 3)
        RemoveRule(NumProcsList - 1);
    // PID 600 came back as another process since the tick.
    procs[4].info.startTime = 2;
    fake.setFrame(frame(30000000, procs));
    fake.clearActions();

    form->ResetRuledPriorities();
    const auto changed = actionsOf(FakeActionKind::SetPriority);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].id.pid, 300);
    EXPECT_EQ(changed[0].value, 0x20u);
}

// CompactHeaps acts only when Timer1 is active and CheckBox7 is checked. The first two calls each
// lack one of these, and Timer5Timer with both true compacts once.
TEST_F(Tick, HeapCompactionOnlyWhileMonitoringWithHeapOptimizationOn) {
    auto form = start();
    form->Timer1->start();
    form->CheckBox7->setChecked(false);
    form->CompactHeaps();
    form->CheckBox7->setChecked(true);
    form->Timer1->stop(); // paused
    form->CompactHeaps();
    EXPECT_TRUE(actionsOf(FakeActionKind::CompactOwnHeap).empty());
    form->Timer1->start();
    form->Timer5Timer();
    EXPECT_EQ(actionsOf(FakeActionKind::CompactOwnHeap).size(), 1u);
}
