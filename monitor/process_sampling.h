#pragma once
// The sampling core of the monitoring tick's head, without widgets: the
// process snapshot merged into the per-process table, the names and folders of
// new processes, the icon cache, and each entry's processor times. TForm1's
// tick drives it; tests drive it with the scripted process source.
#include "monitor/tick_state.h"
#include "platform/process_api.h"

#include <QIcon>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What the sampling loop calls out to.
struct SamplingHooks {
    // The image path of a process, as ResolveImagePath gives it.
    std::function<std::string(const platform::ProcessInfo&)> imagePath;
    // The icon of a program file (null when it has none).
    std::function<QIcon(const std::string&)> extractIcon;
    // A random integer from 0 to n - 1.
    std::function<int(int n)> random;
    // Lets pending messages run (after each sampled entry).
    std::function<void()> pump;
    uint32_t ownPid = 0;
};

class ProcessSampler {
public:
    // Takes a snapshot and merges it into the table: entry 0 the idle process,
    // then the processes of the last tick that still run (same PID and start
    // time) in snapshot order with everything they had, then the new ones,
    // empty-named; at most kProcessTableSize entries, survivors first. The
    // tick values of every entry are cleared. False (and no entries) when no
    // snapshot could be taken.
    bool takeSnapshot(TickState& s, platform::ProcessApi& api);

    // Names, icons and time samples of every entry. An exception ends the
    // loop for this tick; its message is returned (the entries behind it keep
    // what the merge gave them).
    std::optional<std::string> sampleEntries(TickState& s, const SamplingHooks& hooks);

    // The snapshot row of entry i of this tick; null for entry 0.
    const platform::ProcessInfo* rowOf(uint32_t i) const;

    // The exact lookup of entry i: FindRuleExact of its Name and Path,
    // remembered with the process while neither its names nor the rules
    // change, so that a steady tick costs the same with many rules as with
    // few.
    uint32_t exactRule(const TickState& s, uint32_t i);

private:
    struct Carried {
        std::string name, path;
        uint64_t prevKernel = 0, prevUser = 0, startTime = 0;
        uint32_t parent = 0, threads = 0;
        int8_t zapstart = 0;
        uint8_t game = 0, priorityState = 0;
        uint64_t workingSet = 0, workingSetShown = 0;
        TRespStatus resp = rsUnknown;
        uint32_t rule = 0;
        uint64_t ruleGeneration = 0; // 0: not looked up
    };

    void merge(TickState& s, bool ok);
    void sampleEntry(TickState& s, uint32_t i, const SamplingHooks& hooks);

    std::vector<platform::ProcessInfo> rows_;
    std::vector<int32_t> rowOfEntry_;
    std::vector<char> survivor_;
    std::vector<uint32_t> prevEntryOfRow_;
    std::unordered_map<uint32_t, uint32_t> prevEntry_;
    std::vector<Carried> carried_;
    std::vector<uint32_t> rule_ = std::vector<uint32_t>(kProcessTableSize);
    std::vector<uint64_t> ruleGeneration_ = std::vector<uint64_t>(kProcessTableSize);
};
