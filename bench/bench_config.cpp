// Saving and loading the largest configuration record (39998 rules, 5000
// members), next to Blowfish alone over the same number of bytes.
#include "app/cipher.h"
#include "app/config_record.h"
#include "monitor/rule_table.h"

#include <benchmark/benchmark.h>

namespace {

const char* const kKey = "benchmark key text";

// Built once on first use and shared by all three benchmarks, so building the record is never
// timed. It fills both the counted-rule limit and the member-list capacity.
const ConfigRecord& fullRecord() {
    static const ConfigRecord record = [] {
        ConfigRecord c;
        c.Rules.reserve(kMaxCountedRules);
        for (uint32_t i = 0; i < kMaxCountedRules; ++i) {
            proc r;
            r.Name = "program" + std::to_string(i) + ".exe";
            r.Path = "/usr/lib/vendor/application" + std::to_string(i % 977) + "/bin/";
            r.RuleValue = i % 111;
            r.Importance = 40;
            r.Utilization = 40;
            r.ReRun = true;
            r.RunCount = int32_t(i);
            r.TotalRunTime = i * 1.25L;
            r.CRC = i * 2654435761u;
            c.Rules.push_back(std::move(r));
        }
        for (uint32_t i = 0; i < kMemListCapacity; ++i)
            c.Members.push_back(
                {"First" + std::to_string(i), "Lastname" + std::to_string(i), int32_t(i % 10)});
        c.SelectedMemberRows = {0, 17, 4999};
        return c;
    }();
    return record;
}

void BM_ConfigSave(benchmark::State& state) {
    const ConfigRecord& c = fullRecord();
    size_t bytes = 0;
    // Each iteration times encoding and encryption together. bytes keeps the stored size from the
    // last run, which feeds both the throughput and the record_bytes counter.
    for (auto _ : state) {
        std::string stored = encryptConfig(encodeConfigPlain(c), kKey);
        bytes = stored.size();
        benchmark::DoNotOptimize(stored.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["record_bytes"] = double(bytes);
}

void BM_ConfigLoad(benchmark::State& state) {
    // Encrypted once, outside the loop, so only decryption and decoding are timed.
    const std::string stored = encryptConfig(encodeConfigPlain(fullRecord()), kKey);
    for (auto _ : state) {
        std::string plain;
        ConfigRecord out;
        // A failed load marks the run with an error instead of reporting its time.
        if (!decryptConfig(stored, kKey, plain) || !decodeConfigPlain(plain, out))
            state.SkipWithError("record did not load");
        benchmark::DoNotOptimize(out.Rules.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * stored.size()));
}

void BM_BlowfishAlone(benchmark::State& state) {
    std::string buffer = encodeConfigPlain(fullRecord());
    for (auto _ : state) {
        // A new cipher per iteration puts key setup into the time. The same buffer is encrypted in
        // place again on every iteration, so its size never changes.
        TCipher_Blowfish cipher(kKey);
        cipher.EncodeBuffer(buffer.data(), buffer.data(), std::ptrdiff_t(buffer.size()), false);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * buffer.size()));
}

} // namespace

BENCHMARK(BM_ConfigSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlowfishAlone)->Unit(benchmark::kMillisecond);
// Supplies main, which parses the benchmark flags and runs the three registered benchmarks.
BENCHMARK_MAIN();
