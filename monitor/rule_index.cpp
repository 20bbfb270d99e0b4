/*
 * Builds open-addressing tables that map a key hash to the first rule in table order with that
 * key, one table per match mode, and keeps upper-case copies of each rule's name and folder to
 * confirm hash hits. refresh rebuilds everything from ProcsList when the index is stale or the
 * count has moved, and raises generation. appended adds one new last rule in place and otherwise
 * marks the index stale. Lookups hash the key the same way add does, probe linearly, compare the
 * texts and return kNone on a miss.
 */
#include "monitor/rule_index.h"

#include "monitor/rule_table.h"
#include "monitor/rule_text.h"

#include <algorithm>
#include <functional>

namespace {

uint64_t hashText(std::string_view s) {
    return std::hash<std::string_view>()(s);
}

// Folds the high half into the low, so the 32 bits kept depend on all 64.
uint32_t fold(uint64_t h) {
    return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t hashOne(std::string_view s) {
    return fold(hashText(s));
}

// Multiplying the name hash before the xor makes a pair hash differently from the same two texts
// swapped.
uint32_t hashPair(std::string_view name, std::string_view path) {
    return fold(hashText(name) * 0x9E3779B97F4A7C15ULL ^ hashText(path));
}

} // namespace

// ---- FirstTable ----

void RuleIndex::FirstTable::clear() {
    slots_.clear();
    used_ = 0;
}

void RuleIndex::FirstTable::grow() {
    std::vector<Slot> old = std::move(slots_);
    // Sizes stay powers of two (64, 128, ...), so hash & mask picks a slot.
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.index == kNone)
            continue;
        size_t at = s.hash & mask;
        // Old entries are placed again without comparing keys, because each key occurs at most
        // once.
        while (slots_[at].index != kNone)
            at = (at + 1) & mask;
        slots_[at] = s;
    }
}

// Probing stops at the first empty slot. Slots are emptied only all at once by clear, so no entry
// lies past a gap in its run.
template <typename Same> uint32_t RuleIndex::FirstTable::find(uint32_t hash, Same&& same) const {
    if (slots_.empty())
        return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& s = slots_[at];
        if (s.index == kNone)
            return kNone;
        if (s.hash == hash && same(s.index))
            return s.index;
    }
}

template <typename Same>
void RuleIndex::FirstTable::insertFirst(uint32_t hash, uint32_t index, Same&& same) {
    // The table grows before it would pass half full. The first insert makes 64 slots, and the
    // 33rd insert doubles them to 128, so every probe meets a free slot.
    if ((used_ + 1) * 2 > slots_.size())
        grow();
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at].index != kNone; at = (at + 1) & mask)
        if (slots_[at].hash == hash && same(slots_[at].index))
            return; // an earlier rule has this key
    slots_[at] = Slot{hash, index};
    ++used_;
}

// ---- RuleIndex ----

void RuleIndex::add(uint32_t index) {
    const proc& r = ProcsList[index];
    upperName_.push_back(UpperText(r.Name));
    upperPath_.push_back(UpperText(r.Path));
    const std::string& un = upperName_.back();
    const std::string& up = upperPath_.back();
    // A rule's index is also its position in upperName_ and upperPath_, because rules are added in
    // table order.
    const auto samePair = [&](uint32_t j) { return upperName_[j] == un && upperPath_[j] == up; };
    const uint32_t pair = hashPair(un, up);

    // A later rule with the same key leaves every table unchanged, but its texts are still stored
    // so the positions stay aligned.
    exact_.insertFirst(pair, index, samePair);
    rawName_.insertFirst(hashOne(r.Name), index,
                         [&](uint32_t j) { return ProcsList[j].Name == r.Name; });
    switch (r.Spreading) {
    case kMatchNamePath:
        namePath_.insertFirst(pair, index, samePair);
        break;
    case kMatchNameOnly:
        nameOnly_.insertFirst(hashOne(un), index, [&](uint32_t j) { return upperName_[j] == un; });
        break;
    case kMatchAllFolder:
        allFolder_.insertFirst(hashOne(up), index, [&](uint32_t j) { return upperPath_[j] == up; });
        break;
    case kMatchProcessTree:
        tree_.insertFirst(pair, index, samePair);
        ++treeRules_;
        break;
    default: // 222 and unknown modes match by no mode
        break;
    }
}

void RuleIndex::refresh() {
    // A change that keeps NumProcsList the same goes unseen here unless invalidate was called.
    if (valid_ && count_ == NumProcsList)
        return;
    for (FirstTable* t : {&exact_, &namePath_, &tree_, &nameOnly_, &allFolder_, &rawName_})
        t->clear();
    upperName_.clear();
    upperPath_.clear();
    treeRules_ = 0;
    // Only rules within the capacity are indexed.
    count_ = std::min(NumProcsList, kProcsListCapacity);
    upperName_.reserve(count_);
    upperPath_.reserve(count_);
    for (uint32_t j = 0; j < count_; ++j)
        add(j);
    valid_ = true;
    ++generation_;
}

void RuleIndex::appended(uint32_t index) {
    // The in-place add happens only for the one rule just appended to a current index, for example
    // count_ 10, NumProcsList 11 and index 10. Any other case waits for the next refresh.
    if (!valid_ || index != count_ || NumProcsList != index + 1) {
        valid_ = false;
        return;
    }
    add(index);
    count_ = index + 1;
    ++generation_;
}

uint32_t RuleIndex::findPair(const FirstTable& table, std::string_view upperName,
                             std::string_view upperPath) const {
    return table.find(hashPair(upperName, upperPath), [&](uint32_t j) {
        return upperName_[j] == upperName && upperPath_[j] == upperPath;
    });
}

uint32_t RuleIndex::firstExact(std::string_view upperName, std::string_view upperPath) const {
    return findPair(exact_, upperName, upperPath);
}

uint32_t RuleIndex::firstNamePath(std::string_view upperName, std::string_view upperPath) const {
    return findPair(namePath_, upperName, upperPath);
}

uint32_t RuleIndex::firstTree(std::string_view upperName, std::string_view upperPath) const {
    return findPair(tree_, upperName, upperPath);
}

uint32_t RuleIndex::firstNameOnly(std::string_view upperName) const {
    return nameOnly_.find(hashOne(upperName),
                          [&](uint32_t j) { return upperName_[j] == upperName; });
}

uint32_t RuleIndex::firstAllFolder(std::string_view upperPath) const {
    return allFolder_.find(hashOne(upperPath),
                           [&](uint32_t j) { return upperPath_[j] == upperPath; });
}

uint32_t RuleIndex::firstRawName(std::string_view name) const {
    return rawName_.find(hashOne(name), [&](uint32_t j) { return ProcsList[j].Name == name; });
}

RuleIndex& RuleIndexOfTable() {
    // A function-local static, so every caller shares one index.
    static RuleIndex index;
    return index;
}

const RuleIndex& CurrentRuleIndex() {
    RuleIndex& index = RuleIndexOfTable();
    // A stale index is rebuilt before readers use it.
    index.refresh();
    return index;
}
