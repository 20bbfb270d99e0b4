// The head of the monitoring tick: the snapshot merged into ProcessTable, the
// names, icons and processor times of its entries, the tick's sums, and the
// head of the rule pass, which hands each entry with its exact rule to the
// rest of the pass.
#include "app/form1.h"
#include "monitor/image_path.h"
#include "monitor/program_icon.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "monitor/time_accounting.h"
#include "platform/clock.h"
#include "platform/linux_process_api.h"

#include <random>

platform::ProcessApi& TForm1::Processes() {
    if (!ProcessApi) {
        OwnProcessApi = std::make_unique<platform::LinuxProcessApi>();
        ProcessApi = OwnProcessApi.get();
    }
    return *ProcessApi;
}

uint64_t TForm1::MonotonicTickClock() {
    return static_cast<uint64_t>(platform::perfCounter() / 100);
}

int TForm1::DefaultTickRandom(int n) {
    static std::minstd_rand engine{std::random_device{}()};
    return n > 0 ? static_cast<int>(engine() % static_cast<unsigned>(n)) : 0;
}

void TForm1::SampleProcesses() {
    platform::ProcessApi& api = Processes();
    Sampler.takeSnapshot(*this, api);
    PumpMessages(true);
    GameMode = false;
    PidIndex.build(ProcessTable, ProcCount);

    SamplingHooks hooks;
    hooks.imagePath = [&api](const platform::ProcessInfo& p) { return ResolveImagePath(api, p); };
    hooks.extractIcon = [this](const std::string& path) {
        return IconExtractor ? IconExtractor(path) : QIcon();
    };
    hooks.random = [this](int n) { return TickRandom(n); };
    hooks.pump = [this] { PumpMessages(); };
    hooks.ownPid = OwnPID;
    if (const auto error = Sampler.sampleEntries(*this, hooks))
        WriteLog(QStringLiteral("! Process sampling stopped: ") + QString::fromStdString(*error));

    if (ComputeTickSums(*this, Measuring, TickClock()) == TickSumsOutcome::Restarted)
        Measuring = false; // too long since the last tick to tell the times apart
}

void TForm1::RulePass() {
    for (uint32_t i = 0; i < ProcCount; ++i) {
        if (IsBlankText(ProcessTable.Name[i]) && IsBlankText(ProcessTable.Path[i]))
            continue;
        const uint32_t j = Sampler.exactRule(*this, i);
        NewProcessFlow(i, j < NumProcsList ? std::optional<uint32_t>(j) : std::nullopt);
        PumpMessages();
    }
}
