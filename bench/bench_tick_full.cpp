// The cost of a whole monitoring tick through the main window (offscreen),
// over the machine's processes and 1000 extra sleeping children, with 100
// rules: one rule for the children's program (tuned, trimmed, counted every
// tick) and 99 for other programs; the machine's own programs get inactive
// rules in the first tick. Next to it the tick's head alone (the
// snapshot, samples, sums and rule pass) in the same window, so the passes'
// share can be read off the difference. Both report the wall time per
// process (per_process).
#include "app/form1.h"
#include "app/modal.h"
#include "bench_support.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "platform/system_info.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

SleepingChildren g_children;
TForm1* g_form = nullptr;

void fillRules() {
    ClearRules();
    proc children;
#ifdef VTEST_CHILD
    children.Name = ExtractFileName(VTEST_CHILD);
    children.Path = ExtractFilePath(VTEST_CHILD);
#endif
    children.RuleValue = 50;
    children.MemOpt = true;
    children.ReRun = true;
    AppendRule(children);
    for (uint32_t j = 1; j < 100; ++j) {
        proc r;
        r.Name = "program" + std::to_string(j);
        r.Path = "/opt/suite" + std::to_string(j % 7) + "/bin/";
        r.Spreading = static_cast<uint8_t>(j % 3);
        r.RuleValue = j % 101;
        AppendRule(r);
    }
}

// A tick as the timer runs it; the timer is kept from firing inside the
// next one.
void tick() {
    g_form->Timer1Timer();
    g_form->Timer1->stop();
}

void BM_FullTick(benchmark::State& state) {
    tick();
    for (auto _ : state)
        tick();
    perProcess(state, static_cast<size_t>(g_form->ProcCount));
}
BENCHMARK(BM_FullTick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TickHeadInTheWindow(benchmark::State& state) {
    tick();
    for (auto _ : state) {
        g_form->SampleProcesses();
        g_form->RulePass();
    }
    perProcess(state, static_cast<size_t>(g_form->ProcCount));
}
BENCHMARK(BM_TickHeadInTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Private folders: the program's configuration and autostart entries
    // land there, not in the user's.
    char root[] = "/tmp/velmaris-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    for (const char* sub : {"config", "data", "runtime"}) {
        const std::string dir = std::string(root) + "/" + sub;
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        const std::string var = std::string("XDG_") + (sub[0] == 'c'   ? "CONFIG_HOME"
                                                       : sub[0] == 'd' ? "DATA_HOME"
                                                                       : "RUNTIME_DIR");
        setenv(var.c_str(), dir.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    startChildren(g_children);

    {
        // The first run's boxes are answered, and a new program's rule dialog
        // with an inactive rule: the machine's own processes are left alone.
        modal::ScopedHook answer([](const modal::Call& call) {
            if (call.kind == modal::Kind::Dialog && call.dialog)
                if (auto* unknown = call.dialog->findChild<QAbstractButton*>("LbSpeedButton1"))
                    unknown->setChecked(true);
            return modal::mrOk;
        });
        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->FormCreate();
        if (!form->StartupComplete) {
            std::fprintf(stderr, "the main window did not start\n");
            return 1;
        }
        form->TimerSem->stop();
        form->StartupOver = true;
        form->dxfCheckBox4->setChecked(false); // no check sums of the machine's programs
        fillRules();
        g_form = form.get();
        benchmark::RunSpecifiedBenchmarks();
        g_form = nullptr;
        g_children.stop();
        form->Timer1->stop();
        // The shut-down would save and start the closing notice; neither is
        // wanted here.
        form.release();
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    std::_Exit(0);
}
