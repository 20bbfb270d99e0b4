// The cost of one tick's process reading: a snapshot of every process with
// its times and image path, with 1000 extra sleeping processes running, and
// ps reading about the same on the same machine for comparison. Both report
// the wall time per process (per_process): ps works in a process of its own.
#include "platform/linux_process_api.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Sleeping children that share one stdin pipe: closing our end ends them all,
// also when this program dies.
class Children {
public:
    ~Children() { stop(); }

    bool start(int n) {
#ifdef VTEST_CHILD
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        stdinWrite_ = in[1];
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        char prog[] = VTEST_CHILD;
        char mode[] = "sleep";
        char* argv[] = {prog, mode, nullptr};
        for (int i = 0; i < n; ++i) {
            pid_t pid = -1;
            if (posix_spawn(&pid, prog, &fa, nullptr, argv, environ) != 0)
                break;
            pids_.push_back(pid);
        }
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        // Wait for every "ready" line, at most 30 s.
        size_t lines = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char buf[4096];
        while (lines < pids_.size() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                continue;
            const ssize_t got = read(out[0], buf, sizeof buf);
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got; ++i)
                lines += buf[i] == '\n';
        }
        close(out[0]);
        return lines == pids_.size() && static_cast<int>(lines) == n;
#else
        (void)n;
        return false;
#endif
    }

    void stop() {
        if (stdinWrite_ >= 0) {
            close(stdinWrite_);
            stdinWrite_ = -1;
        }
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
        pids_.clear();
    }

private:
    std::vector<pid_t> pids_;
    int stdinWrite_ = -1;
};

Children g_children;

void perProcess(benchmark::State& state, size_t processes) {
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(
        static_cast<double>(processes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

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

// ps reading about the same fields, its output thrown away.
void BM_Ps(benchmark::State& state) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char ps[] = "ps";
    char e[] = "-e";
    char o[] = "-o";
    char fields[] = "pid,ppid,nlwp,utime,stime,rss,comm";
    char* argv[] = {ps, e, o, fields, nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawnp(&pid, "ps", &fa, nullptr, argv, environ) != 0) {
            state.SkipWithError("ps cannot be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&fa);
    perProcess(state, platform::countProcesses());
}
BENCHMARK(BM_Ps)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char* env = std::getenv("VBENCH_CHILDREN");
    const int n = env ? std::atoi(env) : 1000;
    if (!g_children.start(n))
        std::fprintf(stderr, "warning: not all %d sleeping children started\n", n);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_children.stop();
    return 0;
}
