// The tick's totals, pacing and tail: the plain parts case by case, then
// through the main window with the scripted process source.
#include "monitor/cycle_flags.h"
#include "monitor/tick_tail.h"
#include "pass_fixture.h"
#include "stats/performance_graph.h"

#include <QLabel>
#include <QTimer>

using namespace passes;

// The text is the first value minus the second: 5 against 8 gives " (-3)". Equal values give an
// empty string, and the last case shows the difference is not cut to 32 bits.
TEST(TickTailParts, DeltaText) {
    EXPECT_EQ(DeltaText(5, 8), QStringLiteral(" (-3)"));
    EXPECT_EQ(DeltaText(8, 5), QStringLiteral(" (+3)"));
    EXPECT_EQ(DeltaText(7, 7), QString());
    EXPECT_EQ(DeltaText(5000000000, 0), QStringLiteral(" (+5000000000)")) << "64-bit values";
}

TEST(TickTailParts, TotalsOverTheCountedEntries) {
    TProcessTable t;
    const struct {
        const char* name;
        uint32_t kernel, user;
    } rows[] = {{"[System Idle]", 0, 0},
                {"ed", 100, 300},
                {"Flying.SCR", 1000, 2000},
                {"bliss.scrx", 10, 20}};
    for (uint32_t i = 0; i < 4; ++i) {
        t.Name[i] = rows[i].name;
        t.KernelTicks[i] = rows[i].kernel;
        t.UserTicks[i] = rows[i].user;
        t.TotalTicks[i] = rows[i].kernel + rows[i].user;
    }
    t.TotalTicks[kIdleSlot] = 5000;

    // Worked sums: kernel 0+100+1000+10 = 1110 and user 0+300+2000+20 = 2320, so busy is 3430. The
    // sum of all adds the idle slot's 5000 for 8430.
    const TickTotals all = SumCountedTimes(t, 4, false);
    EXPECT_EQ(all.kernel, 1110u);
    EXPECT_EQ(all.user, 2320u);
    EXPECT_EQ(all.busy, 3430u);
    EXPECT_EQ(all.all, 8430u);
    // "Clean Screensaver": any name with ".SCR" in any letter case is left out.
    const TickTotals clean = SumCountedTimes(t, 4, true);
    // Both Flying.SCR and bliss.scrx are dropped. That leaves ed's 100+300 = 400 as busy time and
    // 400+5000 = 5400 in all.
    EXPECT_EQ(clean.busy, 400u);
    EXPECT_EQ(clean.all, 5400u);

    // Sums of big ticks do not wrap at 32 bits.
    t.KernelTicks[1] = t.UserTicks[1] = 0xF0000000u;
    // With a count of 2, only entries 0 and 1 are summed. 2 × 0xF0000000 is above 2^32, so the
    // busy sum must be kept in 64 bits.
    EXPECT_EQ(SumCountedTimes(t, 2, false).busy, 2ull * 0xF0000000u);

    // The expected values follow (all − first) × 100 / all in whole percent. 5 000 000 × 100 / 20
    // 000 000 = 25, and a gap of one unit out of 20 000 000 truncates to 0.
    EXPECT_EQ(CpuUsagePercent(15000000, 20000000), 25);
    EXPECT_EQ(CpuUsagePercent(0, 20000000), 100);
    EXPECT_EQ(CpuUsagePercent(19999999, 20000000), 0) << "truncated";
}

TEST(TickTailParts, GraphSteps) {
    // With a first argument of 0, the step is the raw times divided by 1000: 20000 → 20 and 5000 →
    // 5. The hint shows the raw times, with user time as all minus kernel.
    GraphStep s = ProcessorGraphStep(0, 20000, 5000);
    EXPECT_EQ(s.all, 20);
    EXPECT_EQ(s.kernel, 5);
    EXPECT_EQ(s.hint, QStringLiteral("AllTimes: 20000\nKernelTimes: 5000\nUserTimes: 15000"));
    // With 7, the all time is scaled to 1000: kernel 5000 × 1000 / 20000 = 250, which leaves 750
    // for user.
    s = ProcessorGraphStep(7, 20000, 5000);
    EXPECT_EQ(s.all, 1000);
    EXPECT_EQ(s.kernel, 250);
    EXPECT_EQ(s.hint, QStringLiteral("AllTimes: 1000\nKernelTimes: 250\nUserTimes: 750"));
    s = ProcessorGraphStep(7, 0, 0);
    EXPECT_EQ(s.kernel, 0);
    EXPECT_EQ(s.hint, QStringLiteral("AllTimes: 1000\nKernelTimes: 0 \nUserTimes: 0"));

    const QString ed = QStringLiteral("ed");
    auto p = SelectedProcessStep(0, 5000, 20000000, ed);
    ASSERT_TRUE(p && p->point);
    EXPECT_EQ(*p->point, 5);
    EXPECT_EQ(p->line, QStringLiteral("\ned Times: 5000"));
    // At 7 the time is per mille of all: 200000 × 1000 / 20000000 = 10, and the line shows 10
    // rather than the raw time.
    p = SelectedProcessStep(7, 200000, 20000000, ed);
    ASSERT_TRUE(p && p->point);
    EXPECT_EQ(*p->point, 10);
    EXPECT_EQ(p->line, QStringLiteral("\ned Times: 10"));
    // 1 × 1000 / 20000000 truncates to 0, so no point is drawn and the line reads Idle.
    p = SelectedProcessStep(7, 1, 20000000, ed);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->point);
    EXPECT_EQ(p->line, QStringLiteral("\ned Idle"));
    EXPECT_FALSE(SelectedProcessStep(7, 200000, 0, ed)) << "no all time: no point, no line";
}

using TickTail = PassTest;

TEST_F(TickTail, EachTickEndsWithItsFlagsCountersAndStatusBar) {
    auto form = start();
    // Ruled from the start: a new program's times would start afresh.
    AppendRule(rule("ed", "/usr/bin/", 40));
    // fp takes pid, path, then kernel and user times. The first tick only starts measuring, so
    // ed's 1000 and 3000 serve as the baseline.
    tick(*form, {fp(300, "/usr/bin/ed", 1000, 3000)});
    EXPECT_TRUE(form->Measuring);
    EXPECT_FALSE(form->ZapstartArmed) << "armed one tick after measuring";
    EXPECT_EQ(form->CpuRunAll, 0.0L) << "the first tick books nothing";
    EXPECT_EQ(form->Timer1->interval(), 2000) << "the form's interval until measuring";
    // The count is two more than the scripted processes: 3 for one process here and 4 for two on
    // the next tick.
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Processes: 3"));
    EXPECT_FALSE(CycleBusy);

    form->Label43->setText(QStringLiteral("This run"));
    // Panel 4 is built from Label43's caption and the run's priority changes. The counter is set
    // to a fraction here, and the panel shows a whole number.
    form->PriorityChangesRun = 41.2L;
    tick(*form, {fp(300, "/usr/bin/ed", 3000, 9000), fp(301, "/usr/bin/vi")});
    EXPECT_TRUE(form->ZapstartArmed);
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Processes: 4"));
    EXPECT_EQ(form->StatusPanels[1]->text(), QStringLiteral("Threads: %1").arg(form->ThreadTotal));
    EXPECT_EQ(form->StatusPanels[4]->text(), QStringLiteral("This run: 42"));
    // ed's 2000 + 6000 units in 100 us units; the new process's first
    // sample covers its whole life (none).
    EXPECT_EQ(form->BusyTime, 8000u);
    // The CpuRun values are tick units divided by 1000: kernel 2000 → 2.0 and user 6000 → 6.0.
    EXPECT_DOUBLE_EQ(static_cast<double>(form->CpuRunKernel), 2.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(form->CpuRunUser), 6.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(form->CpuRunAll), 8.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(form->CpuTotalAll), 8.0);
    EXPECT_NEAR(static_cast<double>(form->CpuRunAllIdle), kTick * 0.001, 0.01);
    EXPECT_EQ(form->CpuUsage, 0) << "8000 of 20000000";
}

TEST_F(TickTail, TheIntervalFollowsTheOwnShareAndTheGraphGetsItsStep) {
    auto form = start();
    form->CSpinEdit2->setValue(7);
    tick(*form, {fp(kOwn, "/opt/v/Velmaris"), fp(300, "/usr/bin/ed")});
    EXPECT_EQ(form->Timer1->interval(), 2000);

    // 17 percent of the tick: the interval grows by 10 percent.
    tick(*form, {fp(kOwn, "/opt/v/Velmaris", 1000000, 2400000), fp(300, "/usr/bin/ed")});
    EXPECT_EQ(form->OwnCpuPercent, 17u);
    EXPECT_EQ(form->Timer1->interval(), 2200);
    const auto& steps = form->PerformanceGraph1->Steps();
    ASSERT_FALSE(steps.isEmpty());
    ASSERT_EQ(steps.back().size(), 2);
    EXPECT_EQ(steps.back()[0].value, 1000);
    // The step's all time is the tick's busy time, which here is only the own process's 3 400 000.
    // Kernel 1 000 000 × 1000 / 3 400 000 = 294.1 truncates to 294.
    EXPECT_EQ(steps.back()[1].value, 294) << "kernel 1000000 of 3400000";
    EXPECT_EQ(form->GraphHint, QStringLiteral("AllTimes: 1000\nKernelTimes: 294\nUserTimes: 706"));

    // Nothing used: 7 percent shorter.
    tick(*form, {fp(kOwn, "/opt/v/Velmaris", 1000000, 2400000), fp(300, "/usr/bin/ed")});
    EXPECT_EQ(form->OwnCpuPercent, 0u);
    // The cumulative times are the same as on the last tick, so own usage is 0 percent; 2200 ×
    // 0.93 = 2046.
    EXPECT_EQ(form->Timer1->interval(), 2046);

    // No limit: 1000 ms, and the graph shows the times themselves.
    form->CSpinEdit2->setValue(0);
    tick(*form, {fp(kOwn, "/opt/v/Velmaris", 1000000, 2400000), fp(300, "/usr/bin/ed", 50000, 0)});
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_EQ(form->PerformanceGraph1->Steps().back()[0].value, 50);
}

TEST_F(TickTail, SystemInfoLabelsShowEachValueWithItsChange) {
    auto form = start();
    platform::PerformanceInfo info;
    info.commitTotal = 1000;
    info.physicalAvailable = 500;
    info.pageSize = 4096;
    info.processCount = 120;
    info.threadCount = 0;
    fake.setPerformanceInfo(info);
    tick(*form, {});
    tick(*form, {});
    // The first update: every value against zero.
    EXPECT_EQ(form->Label81->text(), QStringLiteral("4000 (+4000)"));
    EXPECT_EQ(form->Label86->text(), QStringLiteral("2000 (+2000)"));
    EXPECT_EQ(form->Label91->text(), QStringLiteral("4096 (+4096)"));
    EXPECT_EQ(form->Label93->text(), QStringLiteral("120 (+120)"));
    EXPECT_EQ(form->Label94->text(), QStringLiteral("0"));

    info.commitTotal = 900;
    fake.setPerformanceInfo(info);
    tick(*form, {});
    // 900 × 4096 / 1024 = 3600, which is 400 below the last 4000.
    EXPECT_EQ(form->Label81->text(), QStringLiteral("3600 (-400)"));
    EXPECT_EQ(form->Label93->text(), QStringLiteral("120")) << "unchanged: no difference";

    // Pages of another size count by that size.
    info.pageSize = 16384;
    fake.setPerformanceInfo(info);
    tick(*form, {});
    EXPECT_EQ(form->Label81->text(), QStringLiteral("14400 (+10800)"));

    // Not available, or the call fails: the labels keep their texts.
    info.commitTotal = 1;
    fake.setPerformanceInfo(info);
    // A commitTotal of 1 would change the text, so an unchanged label shows the update was skipped
    // while pGetPerformanceInfo is false.
    form->pGetPerformanceInfo = false;
    tick(*form, {});
    EXPECT_EQ(form->Label81->text(), QStringLiteral("14400 (+10800)"));
    form->pGetPerformanceInfo = true;
    fake.setPerformanceInfo(std::nullopt);
    tick(*form, {});
    EXPECT_EQ(form->Label81->text(), QStringLiteral("14400 (+10800)"));
}
