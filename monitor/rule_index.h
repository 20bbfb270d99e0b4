#pragma once
// The index behind the rule lookups: for each upper-case key, the first
// counted rule in table order that has it. Rebuilt from the table when it no
// longer matches it (see monitor/rule_table.h); appends are added in place.
// GUI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class RuleIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // The first rule of any mode with this name and folder (upper case).
    uint32_t firstExact(std::string_view upperName, std::string_view upperPath) const;
    // The first "Name+Path" rule of this name and folder.
    uint32_t firstNamePath(std::string_view upperName, std::string_view upperPath) const;
    // The first "Process Tree" rule of this name and folder.
    uint32_t firstTree(std::string_view upperName, std::string_view upperPath) const;
    // The first "Name only" rule of this name.
    uint32_t firstNameOnly(std::string_view upperName) const;
    // The first "All Folder" rule of this folder.
    uint32_t firstAllFolder(std::string_view upperPath) const;
    // The first rule of any mode whose Name is exactly this (letter case counts).
    uint32_t firstRawName(std::string_view name) const;
    // Whether any counted rule has the "Process Tree" mode.
    bool hasTreeRules() const { return treeRules_ > 0; }

    // Brings the index up to date with the table when it is stale.
    void refresh();
    // Adds the rule just counted at `index`, when the index was up to date.
    void appended(uint32_t index);
    // Marks the index stale.
    void invalidate() { valid_ = false; }

private:
    struct TransparentHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>()(s);
        }
    };
    using FirstMap = std::unordered_map<std::string, uint32_t, TransparentHash, std::equal_to<>>;

    void add(uint32_t index);
    const std::string& pairKey(std::string_view upperName, std::string_view upperPath) const;
    // A pair lookup; `mode` -1 for any mode.
    uint32_t findPair(const FirstMap& map, std::string_view upperName, std::string_view upperPath,
                      int mode) const;

    bool valid_ = false;
    uint32_t count_ = 0;
    size_t treeRules_ = 0;
    std::vector<std::string> upperName_;
    std::vector<std::string> upperPath_;
    FirstMap exact_;             // any mode, by name and folder
    FirstMap namePath_;          // "Name+Path" rules by name and folder
    FirstMap tree_;              // "Process Tree" rules by name and folder
    FirstMap nameOnly_;          // "Name only" rules by name
    FirstMap allFolder_;         // "All Folder" rules by folder
    FirstMap rawName_;           // any mode, by the name as it is written
    mutable std::string keyBuf_; // the last pair key built
};

// The index of ProcsList, up to date.
const RuleIndex& CurrentRuleIndex();
