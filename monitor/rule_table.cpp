#include "monitor/rule_table.h"

#include "monitor/rule_index.h"
#include "monitor/rule_text.h"

#include <algorithm>
#include <utility>

proc ProcsList[kProcsListCapacity];
uint32_t NumProcsList = 0;
proc DefaultRule;

namespace {

RuleIndex& ruleIndex() {
    static RuleIndex index;
    return index;
}

} // namespace

// ---- RuleIndex ----

const std::string& RuleIndex::pairKey(std::string_view upperName,
                                      std::string_view upperPath) const {
    keyBuf_.assign(upperName);
    keyBuf_.push_back('\0');
    keyBuf_.append(upperPath);
    return keyBuf_;
}

void RuleIndex::add(uint32_t index) {
    const proc& r = ProcsList[index];
    std::string un = UpperText(r.Name);
    std::string up = UpperText(r.Path);
    rawName_.try_emplace(r.Name, index);
    const std::string& key = pairKey(un, up);
    exact_.try_emplace(key, index);
    switch (r.Spreading) {
    case kMatchNamePath:
        namePath_.try_emplace(key, index);
        break;
    case kMatchNameOnly:
        nameOnly_.try_emplace(un, index);
        break;
    case kMatchAllFolder:
        allFolder_.try_emplace(up, index);
        break;
    case kMatchProcessTree:
        tree_.try_emplace(key, index);
        ++treeRules_;
        break;
    default: // 222 and unknown modes match by no mode
        break;
    }
    upperName_.push_back(std::move(un));
    upperPath_.push_back(std::move(up));
}

void RuleIndex::refresh() {
    if (valid_ && count_ == NumProcsList)
        return;
    exact_.clear();
    namePath_.clear();
    tree_.clear();
    nameOnly_.clear();
    allFolder_.clear();
    rawName_.clear();
    upperName_.clear();
    upperPath_.clear();
    treeRules_ = 0;
    count_ = std::min(NumProcsList, kProcsListCapacity);
    upperName_.reserve(count_);
    upperPath_.reserve(count_);
    for (uint32_t j = 0; j < count_; ++j)
        add(j);
    valid_ = true;
}

void RuleIndex::appended(uint32_t index) {
    if (!valid_ || index != count_ || NumProcsList != index + 1) {
        valid_ = false;
        return;
    }
    add(index);
    count_ = index + 1;
}

uint32_t RuleIndex::findPair(const FirstMap& map, std::string_view upperName,
                             std::string_view upperPath, int mode) const {
    const auto it = map.find(std::string_view(pairKey(upperName, upperPath)));
    if (it == map.end())
        return kNone;
    const uint32_t j = it->second;
    if (upperName_[j] == upperName && upperPath_[j] == upperPath)
        return j;
    // A NUL inside a stored text made two pairs share a key: look properly.
    for (uint32_t k = 0; k < count_; ++k)
        if ((mode < 0 || ProcsList[k].Spreading == mode) && upperName_[k] == upperName &&
            upperPath_[k] == upperPath)
            return k;
    return kNone;
}

uint32_t RuleIndex::firstExact(std::string_view upperName, std::string_view upperPath) const {
    return findPair(exact_, upperName, upperPath, -1);
}

uint32_t RuleIndex::firstNamePath(std::string_view upperName, std::string_view upperPath) const {
    return findPair(namePath_, upperName, upperPath, kMatchNamePath);
}

uint32_t RuleIndex::firstTree(std::string_view upperName, std::string_view upperPath) const {
    return findPair(tree_, upperName, upperPath, kMatchProcessTree);
}

uint32_t RuleIndex::firstNameOnly(std::string_view upperName) const {
    const auto it = nameOnly_.find(upperName);
    return it == nameOnly_.end() ? kNone : it->second;
}

uint32_t RuleIndex::firstAllFolder(std::string_view upperPath) const {
    const auto it = allFolder_.find(upperPath);
    return it == allFolder_.end() ? kNone : it->second;
}

uint32_t RuleIndex::firstRawName(std::string_view name) const {
    const auto it = rawName_.find(name);
    return it == rawName_.end() ? kNone : it->second;
}

const RuleIndex& CurrentRuleIndex() {
    RuleIndex& index = ruleIndex();
    index.refresh();
    return index;
}

// ---- The table ----

uint32_t FindRuleExact(std::string_view name, std::string_view path) {
    const uint32_t j = CurrentRuleIndex().firstExact(UpperText(name), UpperText(path));
    return j == RuleIndex::kNone ? NumProcsList : j;
}

std::optional<uint32_t> FindRuleByName(std::string_view name) {
    const uint32_t j = CurrentRuleIndex().firstRawName(name);
    return j == RuleIndex::kNone ? std::nullopt : std::optional<uint32_t>(j);
}

proc& RuleOrDefault(std::optional<uint32_t> index) {
    return index && *index < NumProcsList ? ProcsList[*index] : DefaultRule;
}

std::optional<uint32_t> AppendRule(const proc& rule, const RuleNotice& notice) {
    DefaultRule = proc{};
    if (NumProcsList >= kMaxCountedRules) {
        if (notice)
            notice(kRuleTableFullNotice);
        return std::nullopt;
    }
    const uint32_t index = NumProcsList;
    ProcsList[index] = rule;
    NumProcsList = index + 1;
    ruleIndex().appended(index);
    return index;
}

bool RemoveRule(uint32_t index) {
    if (index >= NumProcsList)
        return false;
    std::move(ProcsList + index + 1, ProcsList + NumProcsList, ProcsList + index);
    --NumProcsList;
    ProcsList[NumProcsList] = proc{};
    DefaultRule = proc{};
    ruleIndex().invalidate();
    return true;
}

void ClearRules() {
    for (uint32_t j = 0; j < NumProcsList && j < kProcsListCapacity; ++j)
        ProcsList[j] = proc{};
    NumProcsList = 0;
    DefaultRule = proc{};
    ruleIndex().invalidate();
}

void RulesChanged() {
    ruleIndex().invalidate();
}
