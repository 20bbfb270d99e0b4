#pragma once
// The cache of program icons, one record per program file (matched by
// upper-case Name and Path). Records never leave the cache; NumIconsList goes
// back to 0 only at start-up.
#include <QIcon>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Icons {
    std::string Name; // program file name
    std::string Path; // its folder
    QIcon Icon;       // null while no icon was found
    int8_t Retries = 0;
};

constexpr uint32_t kIconsListCapacity = 15000;

extern Icons IconsList[kIconsListCapacity];
extern uint32_t NumIconsList;

// The first record of a program; none when it is not cached. Found through an
// index that follows NumIconsList.
std::optional<uint32_t> FindIconRecord(std::string_view name, std::string_view path);
// Appends a record with Retries 0 and counts it; none when the cache is full.
std::optional<uint32_t> AppendIconRecord(const std::string& name, const std::string& path,
                                         QIcon icon);
