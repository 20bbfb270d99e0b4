// Velmaris's own processor share while it runs idle at its default settings,
// next to `top -b -d 1` over the same minute.
//
// The program (build/Velmaris, offscreen) runs with private XDG folders in
// which a configuration has been stored first: the form's defaults after the
// first run, with inactive rules for the programs running then, so that it
// starts as on any later day, with no first-run dialog and no rule dialog for
// what already runs. Programs that start during the minute get their rules
// without a dialog ("Quiet confirm defs for new"), as a dialog would stop the
// monitoring until answered. Run by root, both programs run as the user
// "nobody", so that Velmaris can change no other user's process. Both start
// together; after a settling time their utime + stime are read from /proc at
// the start and at the end of the measured span.
//
//   bench_idle_share [seconds]   (default 60; VBENCH_SETTLE seconds to settle, default 5)
#include "app/form1.h"
#include "app/modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stores the configuration a fresh main window would save after its first
// tick, with inactive rules for the programs running now.
int prepare(int argc, char** argv) {
    QApplication app(argc, argv);
    modal::ScopedHook answer([](const modal::Call& call) {
        if (call.kind == modal::Kind::Dialog && call.dialog)
            if (auto* unknown = call.dialog->findChild<QAbstractButton*>("LbSpeedButton1"))
                unknown->setChecked(true);
        return modal::mrOk;
    });
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->FormCreate();
    if (!form->StartupComplete)
        return 1;
    form->dxfCheckBox4->setChecked(false); // no check sums of every program now
    form->Timer1Timer();
    form->dxfCheckBox4->setChecked(true);
    form->CheckBox18->setChecked(true);
    for (bool& shown : WelcomeShown)
        shown = true;
    form->SaveLocalConfig();
    // No shut-down: it would start the closing notice.
    std::_Exit(0);
}

// The user the programs run as: "nobody" when we are root, else ourselves.
uid_t g_uid = 0;
gid_t g_gid = 0;

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (!std::getenv("VBENCH_STDERR"))
        dup2(null, STDERR_FILENO);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(g_gid) != 0 || setuid(g_uid) != 0))
        _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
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
    g_uid = geteuid();
    g_gid = getegid();
    if (g_uid == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) {
            std::fprintf(stderr, "no user \"nobody\" to run as\n");
            return 1;
        }
        g_uid = nobody->pw_uid;
        g_gid = nobody->pw_gid;
    }
    char root[] = "/tmp/velmaris-idle-XXXXXX";
    if (!mkdtemp(root) || chown(root, g_uid, g_gid) != 0)
        return 1;
    const std::pair<const char*, const char*> dirs[] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [var, sub] : dirs) {
        const std::string dir = std::string(root) + "/" + sub;
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all);
        if (chown(dir.c_str(), g_uid, g_gid) != 0)
            return 1;
        setenv(var, dir.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOME", root, 1);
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
    // A program that ended meanwhile is no idle program.
    int ended = 0;
    const bool alive = waitpid(program, &ended, WNOHANG) == 0;
    const auto p1 = alive ? cpuTicks(program) : std::nullopt;
    const auto t1 = top > 0 ? cpuTicks(top) : std::nullopt;
    const double span =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto rss = residentKb(program);

    for (const pid_t pid : {alive ? program : pid_t{-1}, top})
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    fs::remove_all(root);

    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const auto share = [&](auto a, auto b) {
        return a && b ? static_cast<double>(*b - *a) / tick / span * 100.0 : -1.0;
    };
    std::printf("span %.1f s after %d s of settling, both run as uid %u\n", span, settle,
                static_cast<unsigned>(g_uid));
    if (!p0 || !p1)
        std::printf("Velmaris          ended early (wait status %d)\n", ended);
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
