#pragma once
// The cache of program icons, one record per program file.
#include <QIcon>
#include <cstdint>
#include <string>

struct Icons {
    std::string Name; // program file name
    std::string Path; // its folder
    QIcon Icon;       // null while no icon was found
    int8_t Retries = 0;
};

constexpr uint32_t kIconsListCapacity = 15000;

extern Icons IconsList[kIconsListCapacity];
extern uint32_t NumIconsList;
