// The cost of one tick's process reading: a snapshot of every process with
// its times and image path, with 1000 extra sleeping processes running, and
// ps reading about the same on the same machine for comparison. Both report
// the wall time per process (per_process): ps works in a process of its own.
#include "platform/linux_process_api.h"
#include "platform/system_info.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// What the tick's head reads: every process with its times, and the image path
// (which the tick reads only for new processes; here for all of them).
void BM_SnapshotTimesAndPaths(benchmark::State& state) {
    platform::LinuxProcessApi api;
    std::vector<platform::ProcessInfo> procs;
    size_t count = 0;
    for (auto _ : state) {
        api.snapshot(procs);
        uint64_t total = 0;
        for (const platform::ProcessInfo& p : procs) {
            total += p.userTime + p.kernelTime;
            std::string path = api.imagePath(p.id());
            benchmark::DoNotOptimize(path);
        }
        benchmark::DoNotOptimize(total);
        count = procs.size();
    }
    perProcess(state, count);
}
BENCHMARK(BM_SnapshotTimesAndPaths)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tick in which no process is new: the snapshot alone.
void BM_SnapshotOnly(benchmark::State& state) {
    platform::LinuxProcessApi api;
    std::vector<platform::ProcessInfo> procs;
    for (auto _ : state) {
        api.snapshot(procs);
        benchmark::DoNotOptimize(procs.data());
    }
    perProcess(state, procs.size());
}
BENCHMARK(BM_SnapshotOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// ps reading about the same fields.
void BM_Ps(benchmark::State& state) {
    runPs(state);
    perProcess(state, platform::countProcesses());
}
BENCHMARK(BM_Ps)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWithChildren(argc, argv);
}
