#pragma once
// What several benchmarks share: many real sleeping processes, the
// per-process counters, and ps as the yardstick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Sleeping children of the tests' child program. They share one stdin pipe:
// closing our end ends them all, also when the benchmark dies.
class SleepingChildren {
public:
    ~SleepingChildren() { stop(); }

    // Starts n children of the tests' child program and waits for them to be
    // ready (at most 30 s); false when not all of them came up.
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
        return static_cast<int>(lines) == n && pids_.size() == lines;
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

// Reports the process count and the wall time per process.
inline void perProcess(benchmark::State& state, size_t processes) {
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(
        static_cast<double>(processes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ps reading about the fields the tick's head reads, its output thrown away.
// The caller reports per-process figures.
inline void runPs(benchmark::State& state) {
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
}

// Starts the sleeping children VBENCH_CHILDREN asks for (1000 when unset).
inline void startChildren(SleepingChildren& children) {
    const char* env = std::getenv("VBENCH_CHILDREN");
    const int n = env ? std::atoi(env) : 1000;
    if (!children.start(n))
        std::fprintf(stderr, "warning: not all %d sleeping children started\n", n);
}

// The usual benchmark entry, with the sleeping children running meanwhile.
inline int runWithChildren(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SleepingChildren children;
    startChildren(children);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
