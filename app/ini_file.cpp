/*
 * Holds an INI text as an ordered list of sections, each keeping its header line and body lines as
 * read, so text() writes the file back unchanged apart from using one line ending throughout.
 * parse splits the text into sections, putting any lines before the first header into an unnamed
 * section. index_ maps each trimmed, upper-cased section name to the first section with that name.
 * Reads go through find with the same folding. writeString replaces the first matching key line or
 * adds a new one, and save writes the result atomically with owner-only permissions.
 */
#include "app/ini_file.h"

#include "monitor/rule_text.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    // Carriage returns are trimmed at the end only, so a CRLF line trims the same way as an LF
    // line.
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool hasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up, as in UTF-8 text, do not count as control characters.
        return u < 0x20 || u == 0x7F;
    });
}

std::string fold(std::string_view name) {
    return UpperText(trimBlanks(name));
}

// The name of a section header line; none for any other line.
std::optional<std::string_view> headerName(std::string_view line) {
    line = trimBlanks(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    // A header without ']' still counts, with its name running to the line end; text after ']' is
    // ignored, so "[A] x" names A.
    const size_t close = line.find(']');
    return trimBlanks(close == std::string_view::npos ? line : line.substr(0, close));
}

bool isComment(std::string_view line) {
    line = trimBlanks(line);
    return line.empty() || line.front() == ';';
}

// Key and value of a "key=value" line.
std::optional<std::pair<std::string_view, std::string_view>> splitLine(std::string_view line) {
    if (isComment(line))
        return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    std::string_view value = trimBlanks(line.substr(eq + 1));
    // One pair of matching quotes is removed, so 'a b' gives a b; a value made of a single quote
    // character is kept as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::make_pair(trimBlanks(line.substr(0, eq)), value);
}

std::optional<int32_t> parseInteger(std::string_view text) {
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    // from_chars on an unsigned type accepts no sign, so "--5" or "+-5" fails here.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (magnitude > UINT32_MAX)
        return std::nullopt;
    // Hexadecimal texts may name the 32 bits of a negative number.
    const int64_t value =
        base == 16 && !negative
            ? static_cast<int32_t>(static_cast<uint32_t>(magnitude))
            : (negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace

bool IniFile::load(const std::string& path) {
    std::string content;
    if (!platform::readRegularFile(path, &content)) {
        // When reading fails, the document is reset to a single unnamed section, so reads return
        // their fallbacks and later writes build the file from scratch.
        parse({});
        return false;
    }
    parse(content);
    return true;
}

void IniFile::parse(std::string_view text) {
    sections_.clear();
    index_.clear();
    bom_ = text.starts_with("\xEF\xBB\xBF");
    if (bom_)
        text.remove_prefix(3);
    const size_t firstEnd = text.find('\n');
    // The ending of the first line sets the style for the whole file; a single line with no
    // newline counts as LF.
    crlf_ = firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
    // Section 0 always has an empty header, which text() leaves out.
    sections_.push_back(Section{});
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (headerName(line)) {
            sections_.push_back(Section{std::string(line), {}});
            indexSection(sections_.size() - 1);
        } else {
            sections_.back().lines.emplace_back(line);
        }
    }
}

void IniFile::indexSection(size_t index) {
    // try_emplace keeps the first section of a repeated name; lookups and writes go only to that
    // one, but text() still writes the later ones.
    index_.try_emplace(fold(*headerName(sections_[index].header)), index);
}

std::string IniFile::text() const {
    const char* eol = crlf_ ? "\r\n" : "\n";
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (const Section& s : sections_) {
        if (!s.header.empty()) {
            out += s.header;
            out += eol;
        }
        for (const std::string& line : s.lines) {
            out += line;
            out += eol;
        }
    }
    return out;
}

bool IniFile::save(const std::string& path) const {
    return platform::writeFileAtomically(path, text(), 0600);
}

const IniFile::Section* IniFile::find(std::string_view section) const {
    const auto it = index_.find(fold(section));
    // The pointer points into sections_ and becomes invalid when writeString adds a section.
    return it == index_.end() ? nullptr : &sections_[it->second];
}

bool IniFile::sectionExists(std::string_view section) const {
    return find(section) != nullptr;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    const std::string wanted = fold(key);
    for (const std::string& line : s->lines) {
        const auto kv = splitLine(line);
        // Comments and lines without '=' are skipped, and the first matching key wins.
        if (kv && UpperText(kv->first) == wanted)
            return std::string(kv->second);
    }
    return std::nullopt;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const auto v = value(section, key);
    return v ? *v : std::string(fallback);
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                             int32_t fallback) const {
    const auto v = value(section, key);
    if (!v)
        return fallback;
    // A value that does not parse, such as "12a", also gives the fallback.
    return parseInteger(*v).value_or(fallback);
}

std::vector<std::string> IniFile::sectionLines(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = find(section))
        for (const std::string& line : s->lines)
            if (!isComment(line))
                out.emplace_back(trimBlanks(line));
    return out;
}

bool IniFile::validSectionName(std::string_view section) {
    // These rules make the written header "[name]" parse back as the same section.
    return !trimBlanks(section).empty() && !hasControl(section) &&
           section.find(']') == std::string_view::npos;
}

bool IniFile::validKey(std::string_view key) {
    const std::string_view k = trimBlanks(key);
    // A key starting with '[' or ';' would be read back as a header or a comment.
    return !k.empty() && !hasControl(key) && key.find('=') == std::string_view::npos &&
           k.front() != '[' && k.front() != ';';
}

bool IniFile::validValue(std::string_view value) {
    return !hasControl(value);
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    if (!validSectionName(section) || !validKey(key) || !validValue(value))
        return false;
    // Keeps section 0 headerless, as parse leaves it.
    if (sections_.empty())
        sections_.push_back(Section{});
    const std::string line = std::string(trimBlanks(key)) + "=" + std::string(value);
    const auto it = index_.find(fold(section));
    if (it == index_.end()) {
        // New sections go at the end, with the name trimmed.
        sections_.push_back(Section{"[" + std::string(trimBlanks(section)) + "]", {line}});
        indexSection(sections_.size() - 1);
        return true;
    }
    Section& s = sections_[it->second];
    const std::string wanted = fold(key);
    for (std::string& existing : s.lines) {
        const auto kv = splitLine(existing);
        if (kv && UpperText(kv->first) == wanted) {
            // The line is replaced where it stands, so the lines around it keep their order.
            existing = line;
            return true;
        }
    }
    // After the section's last line that is not empty.
    auto pos = s.lines.end();
    // Lines {"a=1", "", ""} become {"a=1", "b=2", "", ""}, so the blank lines before the next
    // header stay where they are.
    while (pos != s.lines.begin() && trimBlanks(*(pos - 1)).empty())
        --pos;
    s.lines.insert(pos, line);
    return true;
}

bool IniFile::writeInteger(std::string_view section, std::string_view key, int64_t value) {
    // The value is written in decimal; readInteger reads back only values within the int32_t
    // range.
    return writeString(section, key, std::to_string(value));
}
