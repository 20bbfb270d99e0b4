#pragma once
// The main window after its start-up with the scripted process source, for
// tests of the tick's later passes: frames of processes with given times, a
// rule helper, and the recorded actions by kind and process.
#include "app/form_fixture.h"
#include "monitor/rule_table.h"
#include "platform/fake_process_api.h"

#include <QTimer>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace passes {

using platform::FakeAction;
using platform::FakeActionKind;
using platform::FakeFrame;
using platform::FakeProcess;

inline const int kOwn = static_cast<int>(getpid());
// The clock of the first frame; every later frame is kTick later.
constexpr uint64_t kStart = 10000000;
constexpr uint64_t kTick = 20000000; // 2 s in 100 ns units

// A process of `path` with cumulative times (100 ns units).
inline FakeProcess fp(int pid, const std::string& path, uint64_t kernel = 0, uint64_t user = 0,
                      int nice = 0) {
    FakeProcess p;
    p.info.pid = pid;
    p.info.parentPid = 1;
    p.info.startTime = 1;
    p.info.threads = 1;
    p.info.kernelTime = kernel;
    p.info.userTime = user;
    p.info.nice = nice;
    p.info.name = path.substr(path.rfind('/') + 1);
    p.imagePath = path;
    return p;
}

inline proc rule(const std::string& name, const std::string& path, uint32_t level,
                 uint8_t mode = kMatchNamePath) {
    proc r;
    r.Name = name;
    r.Path = path;
    r.RuleValue = level;
    r.Spreading = mode;
    return r;
}

class PassTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ClearRules();
    }
    void TearDown() override {
        ClearRules();
        FormTest::TearDown();
    }

    std::unique_ptr<TForm1> start() {
        onCall = inactiveNewRules;
        auto form = makeScriptedForm(fake, kStart);
        form->FormCreate();
        EXPECT_TRUE(form->StartupComplete);
        // The start phase is over unless a test says otherwise.
        form->TimerSem->stop();
        form->StartupOver = true;
        calls.clear();
        return form;
    }
    // Another main window in the same test: the last one ends first.
    std::unique_ptr<TForm1> restart(std::unique_ptr<TForm1>& last) {
        if (last)
            last->FormDestroy();
        last.reset();
        delete PreviousInstance;
        PreviousInstance = nullptr;
        ClearRules();
        fake.clearActions();
        frames = 0;
        return start();
    }
    // Queues the processes as the next tick's frame (our own process added
    // when they lack it) and runs that tick.
    void tick(TForm1& form, std::vector<FakeProcess> procs) {
        FakeFrame f;
        f.clock = kStart + kTick * frames++;
        bool own = false;
        for (const FakeProcess& p : procs)
            own = own || p.info.pid == kOwn;
        if (!own)
            procs.insert(procs.begin(), fp(kOwn, "/opt/v/Velmaris"));
        f.processes = std::move(procs);
        fake.queueFrame(std::move(f));
        form.Timer1Timer();
    }
    static void enableLog(TForm1& form) {
        form.LogPath = QString::fromStdString(vtest::makeTempDir("log") + "/Velmaris.LOG");
        form.CheckBox8->setChecked(true);
    }
    static int logged(const TForm1& form, const QString& text) {
        int n = 0;
        for (const QString& line : form.LastLogLines)
            n += line.contains(text);
        return n;
    }
    // The actions of one kind, on one process or (pid 0) on any but our own.
    std::vector<FakeAction> actions(FakeActionKind kind, int pid = 0) const {
        std::vector<FakeAction> out;
        for (const FakeAction& a : fake.actions())
            if (a.kind == kind && (pid ? a.id.pid == pid : a.id.pid != kOwn))
                out.push_back(a);
        return out;
    }
    int niceOf(int pid) const {
        const auto p = fake.current(pid);
        return p ? p->info.nice : 999;
    }
    // The entry of a PID in this tick's table; -1 when none.
    static int entryOf(const TForm1& form, int pid) {
        for (uint32_t i = 0; i < form.ProcCount; ++i)
            if (form.ProcessTable.PID[i] == static_cast<uint32_t>(pid))
                return static_cast<int>(i);
        return -1;
    }

    platform::FakeProcessApi fake{kOwn};
    uint64_t frames = 0;
};

} // namespace passes
