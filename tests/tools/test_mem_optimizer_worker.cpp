// The memory worker: its hand-over with the client, what it trims and
// measures through the scripted process source, and the booking of freed
// memory. Also built with ThreadSanitizer (tests_tsan).
#include "platform/fake_process_api.h"
#include "tools/mem_optimizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

using platform::FakeActionKind;
using platform::FakeProcess;
using platform::FakeProcessApi;
using platform::ProcId;

namespace {

using Clock = std::chrono::steady_clock;
// Long enough for the worker to serve what it has.
constexpr auto kQuiet = TMemOptimyzer::kIdleWait * 4;

// Every fake process starts at time 5, the same start time the requests below use, so ProcId{pid,
// 5} names it.
FakeProcess process(int pid, uint64_t workingSet, std::optional<uint64_t> afterTrim = {}) {
    FakeProcess p;
    p.info.pid = pid;
    p.info.startTime = 5;
    p.info.workingSet = workingSet;
    p.info.name = "p" + std::to_string(pid);
    p.workingSetAfterTrim = afterTrim;
    return p;
}

class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        worker.Api = &fake;
        worker.pGetProcessMemoryInfo = true;
        worker.pEmptyWorkingSet = true;
        ASSERT_TRUE(worker.Start());
    }
    // Exchanges until `count` reports have been booked, or the time is up.
    std::vector<std::pair<ProcId, uint64_t>>
    collect(size_t count, std::chrono::milliseconds within = std::chrono::seconds(5)) {
        // Each exchange books every reported request at once, so the result can hold more than
        // count; when time runs out it holds whatever was booked.
        std::vector<std::pair<ProcId, uint64_t>> booked;
        const auto end = Clock::now() + within;
        while (booked.size() < count && Clock::now() < end) {
            ExchangeMemoryRequests(worker, std::nullopt, [&](const ProcId& id, uint64_t size) {
                booked.emplace_back(id, size);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return booked;
    }
    // The request carries start time 5 and no measured size; false means the list could not be
    // had, as when the worker has finished.
    bool add(int pid, bool trim) {
        return ExchangeMemoryRequests(worker, MemoryRequestToAdd{{pid, 5}, trim, std::nullopt},
                                      nullptr);
    }
    size_t count(FakeActionKind kind, int pid) const {
        size_t n = 0;
        for (const auto& a : fake.actions())
            n += a.kind == kind && a.id.pid == pid;
        return n;
    }

    // Declared before the worker, so the worker is destroyed, and its thread stopped, while the
    // fake it points to still exists.
    FakeProcessApi fake{1};
    TMemOptimyzer worker;
};

} // namespace

TEST(MemoryBooking, FreedMemoryIsEveryDecreaseBetweenTwoReports) {
    const struct {
        const char* what;
        uint64_t known, reported, freed, after;
    } cases[] = {
        {"the first report is the reference", 0, 5000, 0, 5000},
        {"a decrease is freed", 5000, 3000, 2000, 3000},
        {"a rise frees nothing and is the new reference", 3000, 8000, 0, 8000},
        {"sizes past 2 GiB", 5ull << 30, 3ull << 30, 2ull << 30, 3ull << 30},
        {"past 4 GiB too", 6ull << 30, 1ull << 30, 5ull << 30, 1ull << 30},
    };
    // For example the second case: known 5000, reported 3000, so 2000 is freed and 3000 kept as
    // the next reference.
    for (const auto& c : cases) {
        uint64_t known = c.known;
        EXPECT_EQ(BookWorkingSet(known, c.reported), c.freed) << c.what;
        EXPECT_EQ(known, c.after) << c.what;
    }
}

TEST_F(Worker, TrimsWhatIsAskedMeasuresEverythingAndDropsWhatItCannotMeasure) {
    fake.setProcesses({process(10, 9000, 4000), process(11, 7000, 1000), process(12, 3000)});
    ASSERT_TRUE(add(10, true));
    ASSERT_TRUE(add(11, false));
    // No fake process 13 exists, so the worker gets no size for it and erases the request instead
    // of reporting it.
    ASSERT_TRUE(add(13, false)); // no such process
    ASSERT_TRUE(add(12, false));
    const auto booked = collect(3);
    ASSERT_EQ(booked.size(), 3u);
    // In list order; the one it could not measure is gone.
    EXPECT_EQ(booked[0], std::make_pair(ProcId{10, 5}, uint64_t{4000}));
    // Process 11 was not asked to trim, so its size stays 7000 although its after-trim size is
    // 1000.
    EXPECT_EQ(booked[1], std::make_pair(ProcId{11, 5}, uint64_t{7000}));
    EXPECT_EQ(booked[2], std::make_pair(ProcId{12, 5}, uint64_t{3000}));
    EXPECT_EQ(count(FakeActionKind::EmptyWorkingSet, 10), 1u);
    EXPECT_EQ(count(FakeActionKind::EmptyWorkingSet, 11), 0u);
    EXPECT_TRUE(collect(1, kQuiet).empty()) << "nothing left over";
}

TEST_F(Worker, WithoutItsServicesItTrimsNothingAndReportsNoSize) {
    fake.setProcesses({process(10, 9000, 4000)});
    // With pEmptyWorkingSet false the worker skips the trim but still measures, so 9000 comes
    // back.
    worker.pEmptyWorkingSet = false;
    ASSERT_TRUE(add(10, true));
    EXPECT_EQ(collect(1).at(0).second, 9000u) << "measured, not trimmed";
    EXPECT_EQ(count(FakeActionKind::EmptyWorkingSet, 10), 0u);

    // With the measuring service off the size stays empty, and the worker erases the request.
    worker.pGetProcessMemoryInfo = false;
    ASSERT_TRUE(add(10, false));
    EXPECT_TRUE(collect(1, kQuiet).empty()) << "no size rather than an undefined one";
}

TEST_F(Worker, AMeasurementJoinsTheSameProcessWaitingAndAKnownOneIsBookedAsGiven) {
    worker.Api = nullptr; // nothing is served
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(add(10, false));
    // The second request for pid 10 finds the first still unserved and only sets its trim flag,
    // adding no entry.
    ASSERT_TRUE(add(10, true));
    // A request with a measured size enters with its result set; the exchange that adds it skips
    // it, so a later one books 1234.
    ASSERT_TRUE(ExchangeMemoryRequests(worker, MemoryRequestToAdd{{11, 5}, false, 1234}, nullptr));
    // Taking the list directly lets the test read Requests; it must give it back, or every
    // exchange fails after 100 ms.
    ASSERT_TRUE(worker.TakeLists());
    ASSERT_EQ(worker.Requests.size(), 2u);
    EXPECT_TRUE(worker.Requests[0].trim) << "the trim joined the waiting measurement";
    EXPECT_EQ(worker.Requests[1].result, std::optional<uint64_t>(1234));
    worker.GiveLists();
    const auto booked = collect(1);
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0].second, 1234u);
}

TEST_F(Worker, StopsPromptlyAndKeepsItsListsAfterwards) {
    const auto t0 = Clock::now();
    // Stop returns promptly because the idle WaitFor wakes on the terminate request instead of
    // sleeping out kIdleWait.
    worker.Stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500)) << "an interruptible wait";
    EXPECT_TRUE(worker.Finished.load());
    // After its loop the worker keeps Busy taken for good, so the exchange sees the list taken and
    // Finished set and returns false.
    EXPECT_FALSE(add(10, false)) << "a finished worker takes no requests";
}

// Many hand-overs from both sides at once; under ThreadSanitizer this shows
// that the two sides never own the list together.
TEST_F(Worker, HandOverUnderLoad) {
    std::vector<FakeProcess> procs;
    for (int pid = 100; pid < 150; ++pid)
        procs.push_back(process(pid, 1000 + pid));
    fake.setProcesses(procs);
    std::map<int, int> asked, booked;
    const auto book = [&](const ProcId& id, uint64_t size) {
        ++booked[id.pid];
        EXPECT_EQ(size, static_cast<uint64_t>(1000 + id.pid));
    };
    for (int k = 0; k < 2000; ++k) {
        // k % 60 also asks for pids 150 to 159, which the worker cannot measure and drops.
        const int pid = 100 + k % 60; // ten of them do not exist
        if (ExchangeMemoryRequests(worker, MemoryRequestToAdd{{pid, 5}, k % 7 == 0, std::nullopt},
                                   book))
            ++asked[pid];
        if (k % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Book the rest until nothing is left.
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (bool pending = true; pending && Clock::now() < end;) {
        ExchangeMemoryRequests(worker, std::nullopt, book);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The worker holds the list only briefly, so yielding until TakeLists succeeds lets the
        // test check for requests still pending or unbooked.
        while (!worker.TakeLists())
            std::this_thread::yield();
        pending = !worker.Requests.empty();
        worker.GiveLists();
    }
    int total = 0;
    for (const auto& [pid, n] : booked) {
        EXPECT_LT(pid, 150);
        // Each booking removes its request and a joined request adds none, so no pid can be booked
        // more often than it was asked.
        EXPECT_LE(n, asked[pid]) << "never booked twice";
        total += n;
    }
    EXPECT_GT(total, 0);
    EXPECT_TRUE(booked.count(150) == 0 && booked.count(159) == 0) << "not measurable: dropped";
}
