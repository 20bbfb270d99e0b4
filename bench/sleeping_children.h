#pragma once
// Sleeping child processes for benchmarks that need many real processes.
// They share one stdin pipe: closing our end ends them all, also when the
// benchmark dies.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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
