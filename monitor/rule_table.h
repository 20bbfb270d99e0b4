#pragma once
// The rule table: counted rules first, in the order they were added; the slot
// at NumProcsList is the default rule of processes that have none.
#include "monitor/rule_record.h"

#include <cstdint>

constexpr uint32_t kProcsListCapacity = 40000;
// At most this many rules are counted; the slots above serve the default rule
// and a refused append.
constexpr uint32_t kMaxCountedRules = 39998;

extern proc ProcsList[kProcsListCapacity];
extern uint32_t NumProcsList;
