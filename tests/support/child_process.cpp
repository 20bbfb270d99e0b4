/*
 * Spawns a child with its stdin and stdout on pipes, waits for its "ready" line, and then answers
 * questions about it from /proc. The constructor keeps the PID as soon as the spawn succeeds. It
 * sets ready_ only when the ready line arrives and the start time can be read from the stat line.
 * state, threadIds and statusBytes read /proc afresh on each call. reap and the destructor share
 * reaped_, so the child is waited for only once, and the destructor closes stdin before killing
 * and reaping a child that was not yet reaped.
 */
#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vtest {

namespace {

// Gives an empty string when the file cannot be read, for example once the process is gone.
std::string readProc(pid_t pid, const char* leaf) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + leaf);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Fields after the name of a stat line; empty when unreadable.
std::vector<std::string> statFields(pid_t pid) {
    const std::string text = readProc(pid, "stat");
    // The name in a stat line may itself contain ')', so the fields begin after the last one.
    const size_t close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream in(text.substr(close + 1));
    std::string f;
    while (in >> f)
        fields.push_back(f);
    return fields;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> args, std::string program) {
    int in[2], out[2];
    // O_CLOEXEC keeps the pipe ends out of the child; only the two descriptors set up by dup2
    // reach it, since a dup2 copy does not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);

    std::vector<char*> argv;
    // program and args are the constructor's own copies, so their buffers stay valid through
    // posix_spawn.
    argv.push_back(program.data());
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes the child's ends, so a read sees end of file once the child closes its
    // stdout or exits.
    close(in[0]);
    close(out[1]);
    // The parent's ends are kept even when the spawn fails, so the destructor still closes them.
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
    if (rc != 0)
        return;
    pid_ = pid;

    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads pile up until "ready\n" appears, possibly split across reads; every wait shares the
    // one 10-second deadline.
    while (got.find("ready\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd p{stdoutFd_, POLLIN, 0};
        // A poll timeout or interruption loops back so the deadline is checked again.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[64];
        const ssize_t n = read(stdoutFd_, buf, sizeof buf);
        // End of file or a read error means the child ended or closed its output before saying
        // ready, so ready_ stays false.
        if (n <= 0)
            return;
        got.append(buf, static_cast<size_t>(n));
    }
    const auto fields = statFields(pid_);
    if (fields.size() < 20)
        return;
    id_ = {pid_, std::stoull(fields[19])}; // field 22 is the 20th after the name
    ready_ = true;
}

// stdin is closed first, then a child that was not reaped is killed and waited for, retrying
// waitpid when a signal interrupts it.
ChildProcess::~ChildProcess() {
    if (stdinFd_ >= 0)
        close(stdinFd_);
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (stdoutFd_ >= 0)
        close(stdoutFd_);
}

// Gives 0 before a successful spawn and after reaping, when the PID may belong to another process.
char ChildProcess::state() const {
    if (pid_ <= 0 || reaped_)
        return 0;
    const auto fields = statFields(pid_);
    return fields.empty() || fields[0].empty() ? 0 : fields[0][0];
}

// Polls every 5 ms; a gone child (state 0) never matches, so the call then runs to the timeout.
bool ChildProcess::waitForState(const std::string& states,
                                std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const char s = state();
        if (s != 0 && states.find(s) != std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<int> ChildProcess::threadIds() const {
    std::vector<int> tids;
    if (pid_ <= 0)
        return tids;
    const std::string path = "/proc/" + std::to_string(pid_) + "/task";
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return tids;
    // Only names starting with a digit are thread IDs, which skips "." and "..".
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
            tids.push_back(std::atoi(e->d_name));
    closedir(dir);
    return tids;
}

// The key must start the line: with "VmRSS:" and a line "VmRSS:    1234 kB", the number 1234 is
// read and returned as 1234 × 1024 = 1263616. The result is -1 when no line starts with the key.
long long ChildProcess::statusBytes(const std::string& key) const {
    std::istringstream in(readProc(pid_, "status"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::istringstream fields(line.substr(key.size()));
        long long kb = -1;
        fields >> kb;
        return kb < 0 ? -1 : kb * 1024;
    }
    return -1;
}

// Polls waitpid with WNOHANG every 5 ms and returns the raw wait status; a waitpid error returns
// -1 at once, without waiting out the timeout.
int ChildProcess::reap(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || reaped_)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return status;
        }
        if (r < 0 || std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace vtest
