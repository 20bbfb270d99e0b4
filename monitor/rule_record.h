#pragma once
// One rule: how every process of one program is treated, and what has been
// counted for it. A cleared record has empty texts, numbers 0 and flags false.
#include <cstdint>
#include <string>

struct proc {
    std::string Path;        // program folder with its trailing "/"; empty for a shared rule
    std::string Name;        // program file name; the key of every lookup
    uint32_t RuleValue = 0;  // 1..100 importance level, 110 prohibition, 0 derived
    int32_t Importance = 0;  // importance track bar, 1..100
    int32_t Utilization = 0; // utilization track bar, 1..100 (stored, not acted on)
    uint8_t Spreading = 0;   // matching mode 0..3; 222 marks our own rule
    uint32_t MemOptCountdown = 0;
    int32_t RunCount = 0;
    bool ReRun = false;     // "Enable restore"
    bool MultiProc = false; // "Enable multiproc."
    bool Zapstart = false;  // "Enable Zapstart"
    bool MemOpt = false;    // "Mem Optimize"
    bool Unknown = false;   // inactive rule
    uint32_t StartThreads = 0;
    uint32_t CRC = 0;             // check sum of the program file, 0 until taken
    long double RunTime = 0;      // processor seconds of this run
    long double TotalRunTime = 0; // processor seconds of all runs
    bool Game = false;            // "It's a game!"
};

// Matching modes of Spreading.
constexpr uint8_t kMatchNamePath = 0;
constexpr uint8_t kMatchNameOnly = 1;
constexpr uint8_t kMatchAllFolder = 2;
constexpr uint8_t kMatchProcessTree = 3;
constexpr uint8_t kOwnRuleMark = 222;

// RuleValue of a prohibition rule.
constexpr uint32_t kRuleProhibited = 110;
