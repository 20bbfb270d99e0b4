/*
 * Maps priority classes to nice values through the single table kClassNice, which all three
 * lookups scan in order. A class or value that is not in the table gives 0 or none.
 */
#include "platform/process_types.h"

namespace platform {

namespace {
struct ClassNice {
    PriorityClass cls;
    int nice;
};
constexpr ClassNice kClassNice[] = {
    {PriorityClass::Idle, 19},  {PriorityClass::BelowNormal, 10},
    {PriorityClass::Normal, 0}, {PriorityClass::AboveNormal, -5},
    {PriorityClass::High, -10}, {PriorityClass::Realtime, -20},
};
} // namespace

std::optional<PriorityClass> priorityClassFromCode(uint32_t code) {
    for (const auto& cn : kClassNice)
        if (priorityClassCode(cn.cls) == code)
            return cn.cls;
    return std::nullopt;
}

int niceOf(PriorityClass c) {
    for (const auto& cn : kClassNice)
        if (cn.cls == c)
            return cn.nice;
    // No listed class reaches this line; only a cast number outside the six classes gets nice 0.
    return 0;
}

std::optional<PriorityClass> priorityClassOfNice(int nice) {
    for (const auto& cn : kClassNice)
        if (cn.nice == nice)
            return cn.cls;
    return std::nullopt;
}

} // namespace platform
