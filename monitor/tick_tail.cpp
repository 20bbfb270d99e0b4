// The end of every tick: the statistics refresh, the arming flags, the timer
// switched on again, the status bar, the "General System Info" labels once the
// splash is gone, the splash freed after the first tick, and CycleBusy cleared
// as the last step. Beside it the plain parts of the totals and the graph.
#include "monitor/tick_tail.h"
#include "app/form1.h"
#include "app/splash.h"
#include "monitor/cycle_flags.h"
#include "monitor/rule_text.h"

#include <QLabel>
#include <QTimer>
#include <cmath>

namespace {

void setIfChanged(QLabel* label, const QString& text) {
    if (label && label->text() != text)
        label->setText(text);
}

} // namespace

TickTotals SumCountedTimes(const TProcessTable& table, uint32_t count, bool cleanScreensaver) {
    TickTotals t;
    for (uint32_t i = 0; i < count; ++i) {
        if (cleanScreensaver && UpperText(table.Name[i]).find(".SCR") != std::string::npos)
            continue;
        t.kernel += table.KernelTicks[i];
        t.user += table.UserTicks[i];
        t.all += table.TotalTicks[i];
    }
    t.busy = t.kernel + t.user;
    t.all += table.TotalTicks[kIdleSlot];
    return t;
}

int32_t CpuUsagePercent(long double idle, long double deltaTotal) {
    if (deltaTotal <= 0)
        return 100;
    const long double usage = std::trunc(100.0L - idle * 100.0L / deltaTotal);
    return static_cast<int32_t>(std::clamp<long double>(usage, 0, 100));
}

GraphStep ProcessorGraphStep(int limit, uint64_t busy, uint64_t kernel) {
    GraphStep s;
    if (limit <= 0) {
        // Whole units of 100 us.
        s.all = static_cast<int64_t>(busy / 1000);
        s.kernel = static_cast<int64_t>(kernel / 1000);
        s.hint = QStringLiteral("AllTimes: %1\nKernelTimes: %2\nUserTimes: %3")
                     .arg(busy)
                     .arg(kernel)
                     .arg(static_cast<int64_t>(busy) - static_cast<int64_t>(kernel));
        return s;
    }
    s.all = 1000;
    if (busy == 0) {
        s.hint = QStringLiteral("AllTimes: 1000\nKernelTimes: 0 \nUserTimes: 0");
        return s;
    }
    s.kernel = static_cast<int64_t>(static_cast<long double>(kernel) * 1000.0L /
                                    static_cast<long double>(busy));
    const int64_t k = static_cast<int64_t>(kernel * 1000 / busy);
    s.hint = QStringLiteral("AllTimes: 1000\nKernelTimes: %1\nUserTimes: %2").arg(k).arg(1000 - k);
    return s;
}

std::optional<SelectedStep> SelectedProcessStep(int limit, uint32_t ticks, long double allTime,
                                                const QString& name) {
    SelectedStep s;
    if (ticks <= 1) {
        s.line = QStringLiteral("\n") + name + QStringLiteral(" Idle");
        return s;
    }
    if (limit <= 0) {
        s.point = ticks / 1000;
        s.line = QStringLiteral("\n%1 Times: %2").arg(name).arg(ticks);
        return s;
    }
    const auto all = static_cast<int64_t>(std::trunc(allTime));
    if (all <= 0)
        return std::nullopt;
    s.point = static_cast<int64_t>(static_cast<long double>(ticks) * 1000.0L / allTime);
    s.line =
        QStringLiteral("\n%1 Times: %2").arg(name).arg(static_cast<int64_t>(ticks) * 1000 / all);
    return s;
}

QString DeltaText(int64_t now, int64_t before) {
    const int64_t d = now - before;
    if (d == 0)
        return {};
    if (d > 0)
        return QStringLiteral(" (+%1)").arg(d);
    return QStringLiteral(" (%1)").arg(d);
}

void TForm1::FinishTick() {
    if (Measuring) {
        UpdateStatistics();
        ZapstartArmed = true;
    } else {
        Measuring = true;
        OptimizeProcessMemory(OwnPID, false);
    }
    if (!Paused && !QuitRequested)
        Timer1->start();
    setIfChanged(StatusPanels[0], QStringLiteral("Processes: %1").arg(ProcCount));
    setIfChanged(StatusPanels[1], QStringLiteral("Threads: %1").arg(ThreadTotal));
    setIfChanged(StatusPanels[4],
                 Label43->text() + QStringLiteral(": ") +
                     QString::number(static_cast<int64_t>(std::ceil(PriorityChangesRun))));
    if (!RuleDialog && !Splash && Measuring) {
        PumpMessages(true);
        ShowSystemInfo();
    }
    if (Splash) {
        delete Splash.data();
        Splash = nullptr;
        hide();
        MainWindowShown = false;
    }
    CycleBusy = false;
    WatchdogCounter = 0;
}
