// The scripted process layer, and the rules that it shares with the real one
// (refusals, suspend counting).
#include "platform/fake_process_api.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The monitor's own PID. Actions on it are refused, except raising it to HIGH and trimming its
// working set.
constexpr int kOwn = 4242;

// A process is identified by PID plus start time; a record starts in state 'S' with an image path
// built from its name.
FakeProcess proc(int pid, uint64_t start, const std::string& name, char state = 'S') {
    FakeProcess p;
    p.info.pid = pid;
    p.info.parentPid = 1;
    p.info.startTime = start;
    p.info.name = name;
    p.info.state = state;
    p.info.threads = 1;
    p.imagePath = "/usr/bin/" + name;
    return p;
}

FakeFrame frame(std::vector<FakeProcess> procs, uint64_t clock) {
    FakeFrame f;
    f.processes = std::move(procs);
    f.clock = clock;
    return f;
}

// The kinds of the recorded actions, in the order they were recorded.
std::vector<FakeActionKind> kinds(const FakeProcessApi& api) {
    std::vector<FakeActionKind> out;
    for (const FakeAction& a : api.actions())
        out.push_back(a.kind);
    return out;
}

} // namespace

// Each snapshot takes the next queued frame and its clock. Effects are kept per {pid, start time}:
// PID 200 with start 9 is a new process at Normal, and its old identity has no class. A terminated
// process stays out of later frames even though frame 3 lists it.
TEST(FakeProcessApi, FramesFollowSnapshotsAndEffectsStickToTheIdentity) {
    FakeProcessApi api(kOwn);
    api.queueFrame(frame({proc(100, 5, "editor"), proc(200, 6, "player")}, 20000000));
    api.queueFrame(frame({proc(100, 5, "editor"), proc(200, 9, "player")}, 40000000));
    api.queueFrame(frame({proc(100, 5, "editor")}, 60000000));

    std::vector<ProcessInfo> snap;
    ASSERT_TRUE(api.snapshot(snap));
    ASSERT_EQ(snap.size(), 2u);
    EXPECT_EQ(api.systemClock(), 20000000u);
    EXPECT_EQ(api.imagePath({100, 5}), "/usr/bin/editor");
    EXPECT_TRUE(api.setPriorityClass({100, 5}, PriorityClass::BelowNormal));
    EXPECT_TRUE(api.setPriorityClass({200, 6}, PriorityClass::Idle));
    EXPECT_TRUE(api.setAffinity({100, 5}, 0b1));

    // Frame 2: PID 200 is a new process (new start time) and keeps nothing.
    ASSERT_TRUE(api.snapshot(snap));
    EXPECT_EQ(api.systemClock(), 40000000u);
    EXPECT_EQ(api.priorityClass({100, 5}), PriorityClass::BelowNormal);
    EXPECT_EQ(api.current(100)->affinity, 1u);
    EXPECT_EQ(api.priorityClass({200, 9}), PriorityClass::Normal);
    EXPECT_FALSE(api.priorityClass({200, 6}));

    EXPECT_TRUE(api.terminate({100, 5}, 500ms));
    EXPECT_FALSE(api.current(100));
    ASSERT_TRUE(api.snapshot(snap));
    EXPECT_TRUE(snap.empty()); // a killed process stays gone in later frames
    EXPECT_EQ(api.queuedFrames(), 0u);

    // Each call that reached the layer is recorded. The value is 0x4000 for the BelowNormal call,
    // 0x40 for Idle, and the wait in milliseconds (500) for the termination.
    const auto acts = api.actions();
    ASSERT_EQ(acts.size(), 4u);
    EXPECT_EQ(acts[0].kind, FakeActionKind::SetPriority);
    EXPECT_EQ(acts[0].value, 0x4000u);
    EXPECT_EQ(acts[1].value, 0x40u);
    EXPECT_EQ(acts[2].kind, FakeActionKind::SetAffinity);
    EXPECT_EQ(acts[3].kind, FakeActionKind::Terminate);
    EXPECT_EQ(acts[3].value, 500u);
    EXPECT_TRUE(acts[3].done);
}

TEST(FakeProcessApi, SharedRefusals) {
    FakeProcessApi api(kOwn);
    FakeProcess kthread = proc(2, 1, "kthreadd");
    kthread.info.kernelThread = true;
    FakeProcess others = proc(300, 7, "root-daemon");
    others.othersProcess = true;
    FakeProcess stubborn = proc(400, 8, "stubborn");
    stubborn.refuseRaise = true;
    stubborn.info.nice = 10;
    api.setProcesses({proc(1, 1, "init"), kthread, proc(kOwn, 3, "Velmaris"), others, stubborn});

    // Refused by PID: never reach the process layer, nothing recorded.
    for (int pid : {0, -5, 1, kOwn}) {
        // The start times match the records for PID 1 and kOwn, so only the PID can cause the
        // refusal; 0 and -5 are refused as PIDs alone.
        const ProcId id{pid, pid == 1 ? 1u : pid == kOwn ? 3u : 0u};
        EXPECT_FALSE(api.setPriorityClass(id, PriorityClass::Idle)) << pid;
        EXPECT_FALSE(api.setAffinity(id, 1)) << pid;
        EXPECT_FALSE(api.suspend(id)) << pid;
        EXPECT_FALSE(api.askToEnd(id)) << pid;
        EXPECT_FALSE(api.terminate(id)) << pid;
    }
    EXPECT_FALSE(api.emptyWorkingSet({0, 0}));
    EXPECT_TRUE(api.actions().empty());

    // Our own HIGH class is the exception; trimming ourselves is allowed.
    EXPECT_TRUE(api.setPriorityClass({kOwn, 3}, PriorityClass::High));
    EXPECT_TRUE(api.emptyWorkingSet({kOwn, 3}));
    // Kernel threads, other users' processes, stale identities and refused
    // raises reach the layer and fail there.
    EXPECT_FALSE(api.setPriorityClass({2, 1}, PriorityClass::Idle));
    EXPECT_FALSE(api.terminate({300, 7}));
    EXPECT_TRUE(api.imagePath({300, 7}).empty());
    EXPECT_FALSE(api.suspend({400, 99}));
    // With nice 10, Normal is a raise and refuseRaise blocks it; Idle is a lowering, succeeds, and
    // sets nice to 19.
    EXPECT_FALSE(api.setPriorityClass({400, 8}, PriorityClass::Normal));
    EXPECT_TRUE(api.setPriorityClass({400, 8}, PriorityClass::Idle));
    EXPECT_EQ(api.current(400)->info.nice, 19);

    // Six actions come from the seven calls above. The own HIGH and own trim are done, the next
    // three failed, and the last recorded one is done.
    const auto acts = api.actions();
    ASSERT_EQ(acts.size(), 6u);
    EXPECT_TRUE(acts[0].done && acts[1].done);
    EXPECT_EQ(acts[1].kind, FakeActionKind::EmptyWorkingSet);
    EXPECT_FALSE(acts[2].done || acts[3].done || acts[4].done);
    EXPECT_TRUE(acts[5].done);
    // Kernel threads, PID 1 and the own PID are protected. Another user's process is not, and it
    // fails at the layer instead.
    EXPECT_TRUE(ProcessApi::isProtected(kthread.info, kOwn));
    EXPECT_TRUE(ProcessApi::isProtected(proc(1, 1, "init").info, kOwn));
    EXPECT_TRUE(ProcessApi::isProtected(proc(kOwn, 3, "me").info, kOwn));
    EXPECT_FALSE(ProcessApi::isProtected(others.info, kOwn));
}

// A process already stopped by someone else ('T') can be neither suspended nor resumed, and its
// state is left alone. Own suspends are counted: two suspends need two resumes before the state
// returns to 'S', and a further resume fails. Only the first suspend and the final resume are
// recorded as actions.
TEST(FakeProcessApi, SuspendCountingAndForeignStops) {
    FakeProcessApi api(kOwn);
    api.setProcesses({proc(100, 5, "new-program"), proc(200, 6, "stopped-by-shell", 'T')});

    EXPECT_FALSE(api.suspend({200, 6}));
    EXPECT_FALSE(api.resume({200, 6}));
    EXPECT_EQ(api.current(200)->info.state, 'T');

    EXPECT_TRUE(api.suspend({100, 5}));
    EXPECT_TRUE(api.suspend({100, 5}));
    EXPECT_EQ(api.current(100)->info.state, 'T');
    EXPECT_TRUE(api.resume({100, 5}));
    EXPECT_EQ(api.current(100)->info.state, 'T');
    EXPECT_EQ(api.suspendedByUs(), (std::vector<ProcId>{ProcId{100, 5}}));
    EXPECT_TRUE(api.resume({100, 5}));
    EXPECT_EQ(api.current(100)->info.state, 'S');
    EXPECT_FALSE(api.resume({100, 5}));
    EXPECT_EQ(kinds(api),
              (std::vector<FakeActionKind>{FakeActionKind::Suspend, FakeActionKind::Resume}));
}

// askToEnd returns true for both processes, but only the polite one disappears. A trim sets the
// working set to workingSetAfterTrim, and the memory counters show it. An affinity bit past the
// four processors is refused, and advanceClock adds to the frame clock: 7 + 3 = 10.
TEST(FakeProcessApi, AskToEndTrimAndSystemReadings) {
    FakeProcessApi api(kOwn);
    FakeProcess polite = proc(100, 5, "polite");
    FakeProcess deaf = proc(200, 6, "deaf");
    deaf.ignoresAskToEnd = true;
    FakeProcess big = proc(300, 7, "big");
    big.info.workingSet = 500u << 20;
    big.workingSetAfterTrim = 20u << 20;
    FakeFrame f = frame({polite, deaf, big}, 7);
    f.memory = MemoryStatus{40, 8ULL << 30, 4ULL << 30, 0, 0, 0, 0, 0, 0};
    api.setFrame(f);
    api.setProcessorCount(4);

    EXPECT_TRUE(api.askToEnd({100, 5}));
    EXPECT_FALSE(api.current(100));
    EXPECT_TRUE(api.askToEnd({200, 6}));
    EXPECT_TRUE(api.current(200));
    EXPECT_EQ(api.workingSet({300, 7}), 500u << 20);
    EXPECT_TRUE(api.emptyWorkingSet({300, 7}));
    EXPECT_EQ(api.workingSet({300, 7}), 20u << 20);
    EXPECT_EQ(api.memoryCounters({300, 7})->workingSetSize, 20u << 20);
    EXPECT_FALSE(api.setAffinity({200, 6}, 1u << 4)); // past the four processors
    EXPECT_EQ(api.memoryStatus()->totalPhys, 8ULL << 30);
    EXPECT_EQ(api.processorCount(), 4);
    api.advanceClock(3);
    EXPECT_EQ(api.systemClock(), 10u);

    // The forced failure also empties the vector. The next snapshot works again and finds two
    // processes, since the polite one has ended.
    api.failNextSnapshot();
    std::vector<ProcessInfo> snap{ProcessInfo{}};
    EXPECT_FALSE(api.snapshot(snap));
    EXPECT_TRUE(snap.empty());
    EXPECT_TRUE(api.snapshot(snap));
    EXPECT_EQ(snap.size(), 2u);
}
