// Velmaris's own processor share while it runs idle at its default settings,
// next to `top -b -d 1` over the same minute.
//
// The program (build/Velmaris, offscreen) runs with private XDG folders in
// which a configuration with the form's defaults has been stored first, so
// that it starts as on any day after the first: no first-run dialog. Both
// programs start together; after a settling time their utime + stime are
// read from /proc at the start and at the end of the measured span.
//
//   bench_idle_share [seconds]   (default 60; VBENCH_SETTLE seconds to settle, default 5)
#include "app/form1.h"
#include "app/modal.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Stores the configuration a fresh main window would save: the form's
// defaults after the first run's choice of language.
int prepare(int argc, char** argv) {
    QApplication app(argc, argv);
    modal::ScopedHook answer([](const modal::Call&) { return modal::mrOk; });
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->FormCreate();
    if (!form->StartupComplete)
        return 1;
    for (bool& shown : WelcomeShown)
        shown = true;
    form->SaveLocalConfig();
    // No shut-down: it would start the closing notice.
    std::_Exit(0);
}

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// utime + stime of a process, in clock ticks.
std::optional<unsigned long long> cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 to 13, then utime (14) and stime (15).
    for (int k = 3; k <= 13; ++k)
        rest >> field;
    rest >> utime >> stime;
    return utime + stime;
}

std::optional<long long> residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "prepare") == 0)
        return prepare(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const char* settleEnv = std::getenv("VBENCH_SETTLE");
    const int settle = settleEnv ? std::max(0, std::atoi(settleEnv)) : 5;

    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string velmaris = (self.parent_path() / "Velmaris").string();
    if (!fs::exists(velmaris)) {
        std::fprintf(stderr, "%s not found\n", velmaris.c_str());
        return 1;
    }
    char root[] = "/tmp/velmaris-idle-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    const std::pair<const char*, const char*> dirs[] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [var, sub] : dirs) {
        const std::string dir = std::string(root) + "/" + sub;
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all);
        setenv(var, dir.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    int status = 0;
    const pid_t prep = spawn({self.string(), "prepare"});
    if (prep < 0 || waitpid(prep, &status, 0) != prep || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the configuration could not be prepared\n");
        fs::remove_all(root);
        return 1;
    }

    const pid_t program = spawn({velmaris});
    const pid_t top = spawn({"top", "-b", "-d", "1"});
    if (program < 0) {
        std::fprintf(stderr, "Velmaris could not be started\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const auto p0 = cpuTicks(program);
    const auto t0 = top > 0 ? cpuTicks(top) : std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto p1 = cpuTicks(program);
    const auto t1 = top > 0 ? cpuTicks(top) : std::nullopt;
    const double span =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto rss = residentKb(program);

    for (const pid_t pid : {program, top})
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    fs::remove_all(root);

    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const auto share = [&](auto a, auto b) {
        return a && b ? static_cast<double>(*b - *a) / tick / span * 100.0 : -1.0;
    };
    std::printf("span %.1f s after %d s of settling\n", span, settle);
    if (!p0 || !p1)
        std::printf("Velmaris          ended early\n");
    else
        std::printf("Velmaris          %6.2f %% of a processor (%llu ticks), resident %lld KB\n",
                    share(p0, p1), *p1 - *p0, rss.value_or(-1));
    if (!t0 || !t1)
        std::printf("top -b -d 1       not available\n");
    else
        std::printf("top -b -d 1       %6.2f %% of a processor (%llu ticks)\n", share(t0, t1),
                    *t1 - *t0);
    return p0 && p1 ? 0 : 1;
}
