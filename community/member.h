/*
 * Declares a fixed 5000-slot member table of names and ratings with its fill count.
 */
#pragma once
// The community member table.
#include <cstdint>
#include <string>

struct Mem {
    std::string FirstName;
    std::string LastName;
    int32_t Rating = 0;
};

constexpr uint32_t kMemListCapacity = 5000;

extern Mem MemList[kMemListCapacity];
extern uint32_t NumMemList;
