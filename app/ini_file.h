#pragma once
// Our INI model, for the rule defaults file and the language packs. It reads
// and writes as profile files do: sections "[name]" with lines "key=value";
// section and key names compare without regard to case and the first match
// wins; blanks around names and values are dropped, and so is one pair of
// quotes around a value; lines starting with ";" are comments. Writes change
// the model only, and save() replaces the file atomically, so a file is
// written once however many keys changed. Lines the model does not touch keep
// their text, and the file keeps its line ends.
//
// Outside text never changes what a line means: a section name with a
// control character or "]", a key with a control character or "=" (or one
// that starts like a section or a comment) and a value with a control
// character are refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IniFile {
public:
    IniFile() = default;

    // Reads a file; a missing or unreadable one leaves the model empty and
    // gives false.
    bool load(const std::string& path);
    void parse(std::string_view text);
    // The file's text as save() writes it.
    std::string text() const;
    // Replaces the file atomically (0600 when it is created); false on failure.
    bool save(const std::string& path) const;

    bool sectionExists(std::string_view section) const;
    // The value of a key; none when the section or the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // A decimal (or "$"/"0x" hexadecimal) 32-bit integer; the fallback when the
    // key is missing or holds no such number.
    int32_t readInteger(std::string_view section, std::string_view key, int32_t fallback) const;
    // The lines of a section in file order, blanks around them dropped;
    // comments and empty lines left out. Lines without "=" are kept whole.
    std::vector<std::string> sectionLines(std::string_view section) const;

    // Sets a key, adding the section at the end of the file and the key at
    // the end of its section where they are missing. False, and nothing
    // changed, for a name or value that the file cannot hold.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    bool writeInteger(std::string_view section, std::string_view key, int64_t value);

    static bool validSectionName(std::string_view section);
    static bool validKey(std::string_view key);
    static bool validValue(std::string_view value);

private:
    struct Section {
        std::string header; // the header line as it stands; empty for the lines before the first
        std::vector<std::string> lines;
    };

    const Section* find(std::string_view section) const;
    void indexSection(size_t index);

    std::vector<Section> sections_;
    // Folded section name -> index of its first section.
    std::unordered_map<std::string, size_t> index_;
    bool crlf_ = false;
    bool bom_ = false;
};
