// The interval of Timer1 after the program's own processor share, and the
// processor graph's step.
#include "app/form1.h"
#include "monitor/tick_tail.h"
#include "monitor/tuning_rules.h"

#include <QTimer>

void TForm1::AdaptTimerInterval() {
    const int limit = CSpinEdit2->value();
    if (limit > 0) {
        OwnCpuPercent = OwnSharePercent(OwnTicks, AllTimeTick);
        Timer1->setInterval(NextTimerInterval(Timer1->interval(), OwnCpuPercent, limit));
    } else {
        Timer1->setInterval(kUnlimitedInterval);
    }
    const GraphStep step = ProcessorGraphStep(limit, BusyTime, KernelSum);
    PerformanceGraph1->DataPoint(Qt::green, static_cast<int>(step.all));
    PerformanceGraph1->DataPoint(Qt::red, static_cast<int>(step.kernel));
    PerformanceGraph1->Update();
    GraphHint = step.hint;
    // Process names go into the hint: shown as they are, never as markup.
    PerformanceGraph1->setToolTip(plainToolTip(GraphHint.toStdString()));
}
