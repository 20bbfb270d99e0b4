#pragma once
// The system's memory status from /proc/meminfo, in bytes (64-bit).
#include <cstdint>
#include <optional>
#include <string_view>

struct MemoryStatus {
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0; // swap
    uint64_t availPageFile = 0;
    int32_t memoryLoad = 0; // percent of physical memory in use
};

// Parses the text of /proc/meminfo; empty when MemTotal is missing or 0.
std::optional<MemoryStatus> parseMeminfo(std::string_view text);
// Reads /proc/meminfo.
std::optional<MemoryStatus> readMemoryStatus();
