#pragma once
// The index behind the rule lookups: for each upper-case key, the first
// counted rule in table order that has it. Rebuilt from the table when it no
// longer matches it (see monitor/rule_table.h); appends are added in place.
// GUI thread only.
//
// The keys live in flat open-addressing tables of (32-bit hash, rule index),
// so that a lookup, found or not, touches about one cache line of the table
// however many rules there are; a hash that matches is confirmed against the
// rule's upper-case texts.
#include <cstdint>
#include <string>
#include <string_view>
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
    // Grows with every change of the rules the index has seen (an answer
    // remembered under one generation holds while it stays).
    uint64_t generation() const { return generation_; }

private:
    // Key hash -> the first rule with that key.
    class FirstTable {
    public:
        void clear();
        // `same(index)`: rule `index` has the key that was hashed.
        template <typename Same> uint32_t find(uint32_t hash, Same&& same) const;
        // Keeps an earlier rule of the same key.
        template <typename Same> void insertFirst(uint32_t hash, uint32_t index, Same&& same);

    private:
        struct Slot {
            uint32_t hash = 0;
            uint32_t index = kNone; // kNone: empty
        };
        void grow();
        std::vector<Slot> slots_;
        size_t used_ = 0;
    };

    void add(uint32_t index);
    uint32_t findPair(const FirstTable& table, std::string_view upperName,
                      std::string_view upperPath) const;

    bool valid_ = false;
    uint64_t generation_ = 1;
    uint32_t count_ = 0;
    size_t treeRules_ = 0;
    std::vector<std::string> upperName_;
    std::vector<std::string> upperPath_;
    FirstTable exact_;     // any mode, by name and folder
    FirstTable namePath_;  // "Name+Path" rules by name and folder
    FirstTable tree_;      // "Process Tree" rules by name and folder
    FirstTable nameOnly_;  // "Name only" rules by name
    FirstTable allFolder_; // "All Folder" rules by folder
    FirstTable rawName_;   // any mode, by the name as it is written
};

// The index of ProcsList, up to date.
const RuleIndex& CurrentRuleIndex();
// The index itself, for the table's writers.
RuleIndex& RuleIndexOfTable();
