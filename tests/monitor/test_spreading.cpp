// Spreading over the processors through the main window with the scripted
// process source: which processes are pinned, to which processor, and when.
#include "pass_fixture.h"

using namespace passes;

namespace {

proc spread(const std::string& name, const std::string& path, bool multi = true) {
    proc r = rule(name, path, 40);
    r.MultiProc = multi;
    return r;
}

} // namespace

class Spreading : public PassTest {
protected:
    // The mask of each pinned process, in the order they were pinned.
    std::vector<std::pair<int, uint64_t>> pinned() const {
        std::vector<std::pair<int, uint64_t>> out;
        for (const FakeAction& a : fake.actions())
            if (a.kind == FakeActionKind::SetAffinity)
                out.emplace_back(a.id.pid, a.value);
        return out;
    }
};

TEST_F(Spreading, MarkedProcessesFillTheProcessorsInTableOrder) {
    auto form = start();
    form->SysInfo.NumberOfProcessors = 2;
    AppendRule(spread("cc", "/usr/bin/"));
    AppendRule(spread("Ed", "/usr/bin/")); // another letter case: no match
    AppendRule(spread("vi", "/elsewhere/", false));
    AppendRule(spread("vi", "/usr/bin/")); // shadowed by the rule above
    proc off = spread("ld", "/usr/bin/");
    off.Unknown = true;
    AppendRule(off);
    AppendRule(spread("Velmaris", "/opt/v/"));
    const auto frame = [](uint64_t n) {
        // Three cc, each over a quarter of the tick; our own process busy too.
        return std::vector<FakeProcess>{
            fp(kOwn, "/opt/v/Velmaris", 0, n * 8000000), fp(301, "/usr/bin/cc", 0, n * 12000000),
            fp(302, "/usr/bin/ed", 0, n * 1000000),      fp(303, "/usr/bin/cc", 0, n * 12000000),
            fp(304, "/usr/bin/vi", 0, n * 1000000),      fp(305, "/usr/bin/ld", 0, n * 1000000),
            fp(306, "/usr/bin/cc", 0, n * 12000000)};
    };
    tick(*form, frame(0));
    EXPECT_TRUE(pinned().empty()) << "not in the first tick";
    tick(*form, frame(1));
    EXPECT_EQ(pinned(), (std::vector<std::pair<int, uint64_t>>{{301, 1}, {303, 2}, {306, 1}}));

    // One processor: nothing is pinned.
    fake.clearActions();
    form->SysInfo.NumberOfProcessors = 1;
    tick(*form, frame(2));
    EXPECT_TRUE(pinned().empty());
}

TEST_F(Spreading, SmallLoadsShareAProcessorUntilTogetherTheyReachTheirShare) {
    auto form = start();
    form->SysInfo.NumberOfProcessors = 2;
    AppendRule(spread("cc", "/usr/bin/"));
    // The processes' times make 8000000 (the idle estimate is no part of
    // it): each processor's share is a quarter, 2000000.
    const auto frame = [](uint64_t n) {
        return std::vector<FakeProcess>{
            fp(301, "/usr/bin/cc", 0, n * 4000000), fp(302, "/usr/bin/cc", 0, n * 1500000),
            fp(303, "/usr/bin/cc", 0, n * 1500000), fp(304, "/usr/bin/cc", 0, n * 1000000)};
    };
    tick(*form, frame(0));
    tick(*form, frame(1));
    EXPECT_EQ(pinned(),
              (std::vector<std::pair<int, uint64_t>>{{301, 1}, {302, 2}, {303, 2}, {304, 1}}));
}
