// The cost of the monitoring tick's head: the snapshot merged into the process
// table, names, icons, time samples, the tick's sums and the exact rule lookup
// of every entry.
//
// - Over the real processes of the machine with 1000 extra sleeping children:
//   a steady tick (every process known) and a first tick (every process new,
//   its image path and icon resolved), each per process next to ps reading
//   about the same fields. Both report the wall time per process (per_process).
// - With the scripted process source (1000 processes): the exact lookup alone
//   and the steady tick head with 10 rules against 39998 rules.
#include "bench_support.h"
#include "monitor/icon_cache.h"
#include "monitor/image_path.h"
#include "monitor/process_sampling.h"
#include "monitor/program_icon.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "monitor/time_accounting.h"
#include "platform/clock.h"
#include "platform/fake_process_api.h"
#include "platform/linux_process_api.h"
#include "platform/system_info.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The head as the tick runs it, without the window: snapshot and merge,
// samples, sums, and the exact lookup of every named entry.
struct Head {
    explicit Head(platform::ProcessApi& api) : api(api) {
        hooks.imagePath = [&api](const platform::ProcessInfo& p) {
            return ResolveImagePath(api, p);
        };
        hooks.extractIcon = ExtractProgramIcon;
        hooks.random = [](int n) { return std::rand() % n; };
        hooks.pump = [] {};
        hooks.ownPid = static_cast<uint32_t>(api.ownPid());
    }

    uint32_t run() {
        const uint64_t now = static_cast<uint64_t>(platform::perfCounter() / 100);
        if (!measuring)
            StartMeasuring(s, now);
        sampler.takeSnapshot(s, api);
        sampler.sampleEntries(s, hooks);
        if (ComputeTickSums(s, measuring, now) == TickSumsOutcome::Restarted)
            measuring = false;
        uint32_t ruled = 0;
        const TProcessTable& t = s.ProcessTable;
        for (uint32_t i = 0; i < s.ProcCount; ++i) {
            if (IsBlankText(t.Name[i]) && IsBlankText(t.Path[i]))
                continue;
            ruled += sampler.exactRule(s, i) < NumProcsList;
        }
        measuring = true;
        return ruled;
    }

    platform::ProcessApi& api;
    SamplingHooks hooks;
    ProcessSampler sampler;
    TickState s;
    bool measuring = false;
};

void fillRules(uint32_t n) {
    ClearRules();
    for (uint32_t j = 0; j < n; ++j) {
        proc r;
        r.Name = "program" + std::to_string(j);
        r.Path = "/opt/suite" + std::to_string(j % 97) + "/bin/";
        r.Spreading = static_cast<uint8_t>(j % 3);
        AppendRule(r);
    }
}

// Every process known: what each tick costs once the machine has settled.
void BM_TickHeadSteady(benchmark::State& state) {
    fillRules(10);
    platform::LinuxProcessApi api;
    auto head = std::make_unique<Head>(api);
    head->run();
    for (auto _ : state)
        benchmark::DoNotOptimize(head->run());
    perProcess(state, platform::countProcesses());
}
BENCHMARK(BM_TickHeadSteady)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every process new: image paths and icons resolved for all of them.
void BM_TickHeadFirstTick(benchmark::State& state) {
    fillRules(10);
    platform::LinuxProcessApi api;
    for (auto _ : state) {
        state.PauseTiming();
        auto head = std::make_unique<Head>(api);
        NumIconsList = 0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(head->run());
        state.PauseTiming();
        head.reset();
        state.ResumeTiming();
    }
    perProcess(state, platform::countProcesses());
}
BENCHMARK(BM_TickHeadFirstTick)->Unit(benchmark::kMillisecond)->UseRealTime();

// ps reading about the same fields.
void BM_Ps(benchmark::State& state) {
    runPs(state);
    perProcess(state, platform::countProcesses());
}
BENCHMARK(BM_Ps)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 scripted processes of 50 programs, two of them ruled.
platform::FakeFrame scriptedFrame() {
    platform::FakeFrame f;
    for (int k = 0; k < 999; ++k) {
        platform::FakeProcess p;
        p.info.pid = 100 + k;
        p.info.parentPid = 1;
        p.info.startTime = 7;
        p.info.threads = 2;
        p.info.kernelTime = 1000 * k;
        p.imagePath =
            "/opt/suite" + std::to_string(k % 97) + "/bin/program" + std::to_string(k % 50);
        f.processes.push_back(p);
    }
    return f;
}

// The lookups of one tick: the programs of the scripted processes.
void BM_ExactLookup(benchmark::State& state) {
    fillRules(static_cast<uint32_t>(state.range(0)));
    std::vector<std::pair<std::string, std::string>> queries;
    for (const platform::FakeProcess& p : scriptedFrame().processes)
        queries.emplace_back(ExtractFileName(p.imagePath), ExtractFilePath(p.imagePath));
    benchmark::DoNotOptimize(FindRuleExact("x", "/")); // the index is built once
    for (auto _ : state)
        for (const auto& [name, path] : queries)
            benchmark::DoNotOptimize(FindRuleExact(name, path));
    perProcess(state, queries.size());
}
BENCHMARK(BM_ExactLookup)->Arg(10)->Arg(39998)->Unit(benchmark::kMicrosecond);

void BM_TickHeadRules(benchmark::State& state) {
    fillRules(static_cast<uint32_t>(state.range(0)));
    platform::FakeProcessApi api;
    api.setFrame(scriptedFrame());
    Head head(api);
    head.hooks.extractIcon = [](const std::string&) { return QIcon(); };
    head.run();
    for (auto _ : state)
        benchmark::DoNotOptimize(head.run());
    perProcess(state, head.s.ProcCount);
}
BENCHMARK(BM_TickHeadRules)->Arg(10)->Arg(39998)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Icons come through the icon theme, which needs the GUI application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return runWithChildren(argc, argv);
}
