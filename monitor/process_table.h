#pragma once
// The per-process table of the monitoring tick: parallel columns, one entry per
// process. Entry 0 is the idle process; the time columns have one more slot,
// the idle slot, past the last entry.
#include <array>
#include <cstdint>
#include <string>

constexpr int kProcessTableSize = 1000;
constexpr int kIdleSlot = kProcessTableSize;

// Responsiveness status of a process: a response time in performance-counter
// ticks when 0 or more, else one of these; below -50 a kill is in progress.
using TRespStatus = int64_t;
constexpr TRespStatus rsNotResponding = -1;
constexpr TRespStatus rsUnknown = -2;
constexpr TRespStatus rsSaveAllData = -100;
constexpr TRespStatus rsCloseNormally = -110;
constexpr TRespStatus rsHeavyClose = -120;
constexpr TRespStatus rsHardDestroy = -130;
constexpr TRespStatus rsHardKill = -140;
constexpr TRespStatus rsDead = -150;

struct TProcessTable {
    template <typename T> using Column = std::array<T, kProcessTableSize>;
    template <typename T> using TimeColumn = std::array<T, kProcessTableSize + 1>;

    Column<uint32_t> PID{};
    Column<uint32_t> PrevPID{};
    Column<uint32_t> ParentPID{};
    Column<uint32_t> Threads{};
    Column<std::string> Name;
    Column<std::string> Path;
    Column<int8_t> ZapstartCounter{};
    Column<uint8_t> GameFlag{};
    Column<uint64_t> WorkingSet{}; // bytes; 64-bit
    Column<uint64_t> WorkingSetShown{};
    Column<uint8_t> PriorityState{};
    Column<TRespStatus> RespStatus{};
    TimeColumn<uint32_t> KernelTicks{};
    TimeColumn<uint32_t> UserTicks{};
    TimeColumn<uint32_t> TotalTicks{};
    Column<double> KernelDelta{};
    Column<double> UserDelta{};
    TimeColumn<double> TotalDelta{};
    Column<uint64_t> PrevKernelTime{};
    Column<uint64_t> PrevUserTime{};
    // The start time of each process (field 22 of /proc/PID/stat): a PID
    // whose start time changed is another process.
    Column<uint64_t> StartTime{};
};
