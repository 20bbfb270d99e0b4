// The tick's processor-time totals, the usage figure and the accumulators; in
// measuring ticks also the adaptive interval.
#include "app/form1.h"
#include "monitor/tick_tail.h"

void TForm1::SumTickTimes() {
    const TickTotals t = SumCountedTimes(ProcessTable, ProcCount, CheckBox5->isChecked());
    BusyTime = t.busy;
    KernelSum = t.kernel;
    UserSum = t.user;
    AllTimeTick = static_cast<platform::Extended>(t.all);
    CpuUsage = CpuUsagePercent(ProcessTable.TotalDelta[kIdleSlot], TickSumAll);
    if (!Measuring)
        return;
    const platform::Extended idle = ProcessTable.TotalTicks[kIdleSlot];
    const platform::Extended kernelClean = static_cast<platform::Extended>(t.kernel) * 0.001L;
    const platform::Extended userClean = static_cast<platform::Extended>(t.user) * 0.001L;
    const platform::Extended allClean = (static_cast<platform::Extended>(t.kernel) + idle +
                                         static_cast<platform::Extended>(t.user)) *
                                        0.001L;
    CpuRunKernel += kernelClean;
    CpuTotalKernel += kernelClean;
    CpuRunUser += userClean;
    CpuTotalUser += userClean;
    CpuRunAll += kernelClean + userClean;
    UsageSlotAcc += kernelClean + userClean;
    CpuTotalAll += kernelClean + userClean;
    CpuRunAllIdle += allClean;
    CpuTotalAllIdle += allClean;
    AdaptTimerInterval();
}
