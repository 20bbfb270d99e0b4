/*
 * Stores the icon records and finds a program's first record through a hash index on upper-cased
 * name and folder. Each lookup syncs the index to NumIconsList, adding only records appended since
 * the last sync and rebuilding from scratch when the count has shrunk.
 */
#include "monitor/icon_cache.h"

#include "monitor/rule_text.h"

#include <algorithm>
#include <unordered_map>

Icons IconsList[kIconsListCapacity];
uint32_t NumIconsList = 0;

namespace {

// Upper-case name and folder, joined by NUL -> first record.
struct IconIndex {
    std::unordered_map<std::string, uint32_t> first;
    uint32_t count = 0;

    // The NUL separator keeps name "AB" with folder "C" apart from name "A" with folder "BC".
    static std::string key(std::string_view name, std::string_view path) {
        std::string k = UpperText(name);
        k.push_back('\0');
        k += UpperText(path);
        return k;
    }

    void sync() {
        // Clamped so a count above capacity never reads past the array.
        const uint32_t n = std::min(NumIconsList, kIconsListCapacity);
        if (n < count) {
            first.clear();
            count = 0;
        }
        // try_emplace leaves an existing key alone, so duplicates resolve to the lowest record
        // index.
        for (; count < n; ++count)
            first.try_emplace(key(IconsList[count].Name, IconsList[count].Path), count);
    }
};

IconIndex& iconIndex() {
    static IconIndex index;
    return index;
}

} // namespace

std::optional<uint32_t> FindIconRecord(std::string_view name, std::string_view path) {
    IconIndex& index = iconIndex();
    index.sync();
    const auto it = index.first.find(IconIndex::key(name, path));
    if (it == index.first.end())
        return std::nullopt;
    return it->second;
}

std::optional<uint32_t> AppendIconRecord(const std::string& name, const std::string& path,
                                         QIcon icon) {
    if (NumIconsList >= kIconsListCapacity)
        return std::nullopt;
    const uint32_t k = NumIconsList;
    IconsList[k] = Icons{name, path, std::move(icon), 0};
    NumIconsList = k + 1;
    return k;
}
