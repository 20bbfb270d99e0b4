// The main window's side of the memory worker: reports booked into the
// process table and the freed-memory counters.
#include "app/form_fixture.h"
#include "platform/fake_process_api.h"
#include "tools/mem_optimizer.h"

#include <QTimer>
#include <chrono>
#include <thread>

using platform::FakeActionKind;
using platform::FakeProcess;
using platform::FakeProcessApi;

namespace {

FakeProcess process(int pid, uint64_t workingSet, uint64_t afterTrim) {
    FakeProcess p;
    p.info.pid = pid;
    p.info.startTime = 5;
    p.info.workingSet = workingSet;
    p.info.name = "p" + std::to_string(pid);
    p.workingSetAfterTrim = afterTrim;
    return p;
}

} // namespace

using MemoryRequests = FormTest;

TEST_F(MemoryRequests, TheTickBooksReportsIntoTheTableAndTheFreedCounters) {
    FakeProcessApi fake{static_cast<int>(getpid())};
    auto form = makeScriptedForm(fake);
    form->FormCreate();
    ASSERT_TRUE(form->StartupComplete);
    ASSERT_TRUE(form->MemOptimizer);
    form->TimerSem->stop();
    form->StartupOver = false;

    FakeProcess ed = process(300, 8000, 3000);
    ed.imagePath = "/usr/bin/ed";
    fake.setProcesses({ed});
    form->Timer1Timer();
    const auto entry = [&] {
        for (uint32_t i = 0; i < form->ProcCount; ++i)
            if (form->ProcessTable.PID[i] == 300)
                return i;
        return 0u;
    };
    const uint32_t i = entry();
    ASSERT_GT(i, 0u);
    const auto waitForReport = [&] {
        // The worker reports within its idle wait; a later call books it.
        std::this_thread::sleep_for(TMemOptimyzer::kIdleWait * 3);
        form->OptimizeProcessMemory(form->OwnPID, false);
    };

    // Before the start phase is over a trim only measures.
    form->OptimizeProcessMemory(300, true);
    waitForReport();
    EXPECT_EQ(form->ProcessTable.WorkingSet[i], 8000u) << "the first report is the reference";
    EXPECT_EQ(form->SavedMemRun, 0.0L);

    form->StartupOver = true;
    form->OptimizeProcessMemory(300, true);
    waitForReport();
    EXPECT_EQ(form->ProcessTable.WorkingSet[i], 3000u);
    EXPECT_EQ(form->SavedMemRun, 5000.0L);
    EXPECT_EQ(form->SavedMemTotal, 5000.0L);
    size_t trims = 0;
    for (const auto& a : fake.actions())
        trims += a.kind == FakeActionKind::EmptyWorkingSet && a.id.pid == 300;
    EXPECT_EQ(trims, 1u);

    // A process that has left the table books nothing.
    form->OptimizeProcessMemory(300, true);
    fake.setProcesses({});
    form->Timer1Timer();
    waitForReport();
    EXPECT_EQ(form->SavedMemRun, 5000.0L);
    form->FormDestroy();
    EXPECT_FALSE(form->MemOptimizer) << "stopped and joined";
}
