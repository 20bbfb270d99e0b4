/*
 * Stores registry keys as folders and values as files below base_, one folder per key component.
 * Every name passes through encodeRegName on its way to disk and through decodeRegName when
 * listValues reads it back. A value file starts with the 4-byte little-endian type, which
 * readValue splits off and the typed reads check. Writes build the same layout and create the key
 * folder first.
 */
#include "platform/registry.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Indexed by each 4-bit half of an escaped byte.
constexpr char kHex[] = "0123456789ABCDEF";

// The name of the default value of a key: a lone "%" never comes out of the
// encoding of a real name, where every "%" is followed by two hex digits.
constexpr std::string_view kDefaultValueFile = "%";

// Accepts both cases, although the encoder writes only upper-case digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

const char* rootFolder(RegRoot root) {
    return root == RegRoot::CurrentUser ? "HKCU" : "HKLM";
}

// Follows symbolic links, unlike isRegularFile, which uses lstat so that a link is never taken for
// a value.
bool isDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string encodeRegName(std::string_view name) {
    if (name.empty())
        return std::string(kDefaultValueFile);
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // A leading "." would hide the file, make "." and ".." special and
        // could clash with our temporary files.
        if (c == '%' || c == '/' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string decodeRegName(std::string_view encoded) {
    if (encoded == kDefaultValueFile)
        return {};
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        // A "%" without two hex digits after it is kept as a plain character, so "%G1" decodes to
        // itself, while "%2Ea" decodes to ".a".
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            const int hi = hexDigit(encoded[i + 1]);
            const int lo = hexDigit(encoded[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi << 4 | lo);
                i += 2;
                continue;
            }
        }
        out += encoded[i];
    }
    return out;
}

Registry::Registry() : base_(configHome() + "/velmaris/registry") {}

Registry::Registry(std::string baseDir) : base_(std::move(baseDir)) {}

namespace {

// The folder of a key: one folder per component; empty components (a leading
// or doubled "\") are skipped, so "\Software\X" and "Software\X" are one key.
std::string keyFolder(const std::string& base, RegRoot root, std::string_view key) {
    std::string path = base + "/" + rootFolder(root);
    size_t pos = 0;
    // Runs once past the last separator so that the final component is also added. An empty key
    // gives the root folder itself.
    while (pos <= key.size()) {
        size_t end = key.find('\\', pos);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > pos) {
            path += '/';
            path += encodeRegName(key.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return path;
}

} // namespace

std::string Registry::valueFilePath(RegRoot root, std::string_view key,
                                    std::string_view name) const {
    return keyFolder(base_, root, key) + "/" + encodeRegName(name);
}

bool Registry::keyExists(RegRoot root, std::string_view key) const {
    return isDir(keyFolder(base_, root, key));
}

bool Registry::createKey(RegRoot root, std::string_view key) {
    return makePrivateDirs(keyFolder(base_, root, key));
}

bool Registry::valueExists(RegRoot root, std::string_view key, std::string_view name) const {
    return isRegularFile(valueFilePath(root, key, name));
}

std::optional<RegValue> Registry::readValue(RegRoot root, std::string_view key,
                                            std::string_view name) const {
    std::string bytes;
    // A file shorter than the 4-byte type header counts as no value.
    if (!readRegularFile(valueFilePath(root, key, name), &bytes) || bytes.size() < 4)
        return std::nullopt;
    uint32_t type = 0;
    for (int i = 0; i < 4; ++i)
        type |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    RegValue value;
    // The type number is taken as it stands; an unknown number yields a RegValue whose type none
    // of the typed reads accept.
    value.type = static_cast<RegType>(type);
    value.data = bytes.substr(4);
    return value;
}

std::optional<std::string> Registry::readString(RegRoot root, std::string_view key,
                                                std::string_view name) const {
    auto value = readValue(root, key, name);
    if (!value || value->type != RegType::String)
        return std::nullopt;
    return std::move(value->data);
}

std::optional<std::string> Registry::readBinary(RegRoot root, std::string_view key,
                                                std::string_view name) const {
    auto value = readValue(root, key, name);
    if (!value || value->type != RegType::Binary)
        return std::nullopt;
    return std::move(value->data);
}

std::optional<uint32_t> Registry::readDword(RegRoot root, std::string_view key,
                                            std::string_view name) const {
    const auto value = readValue(root, key, name);
    // A Dword must be exactly 4 bytes; data 2A 00 00 00 gives 42.
    if (!value || value->type != RegType::Dword || value->data.size() != 4)
        return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
    return v;
}

bool Registry::writeValue(RegRoot root, std::string_view key, std::string_view name,
                          const RegValue& value) {
    const std::string folder = keyFolder(base_, root, key);
    if (!makePrivateDirs(folder))
        return false;
    const auto type = static_cast<uint32_t>(value.type);
    std::string bytes;
    bytes.reserve(4 + value.data.size());
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(type >> (8 * i));
    bytes += value.data;
    return writeFileAtomically(folder + "/" + encodeRegName(name), bytes, 0600);
}

bool Registry::writeString(RegRoot root, std::string_view key, std::string_view name,
                           std::string_view text) {
    return writeValue(root, key, name, RegValue{RegType::String, std::string(text)});
}

bool Registry::writeBinary(RegRoot root, std::string_view key, std::string_view name,
                           std::string_view bytes) {
    return writeValue(root, key, name, RegValue{RegType::Binary, std::string(bytes)});
}

bool Registry::writeDword(RegRoot root, std::string_view key, std::string_view name,
                          uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return writeValue(root, key, name, RegValue{RegType::Dword, bytes});
}

bool Registry::deleteValue(RegRoot root, std::string_view key, std::string_view name) {
    const std::string path = valueFilePath(root, key, name);
    // A subkey folder or a symbolic link with that name is not removed and gives false.
    if (!isRegularFile(path) || unlink(path.c_str()) != 0)
        return false;
    // The result of syncDir does not change the return value, which reflects only the unlink.
    syncDir(keyFolder(base_, root, key));
    return true;
}

std::vector<std::string> Registry::listValues(RegRoot root, std::string_view key) const {
    std::vector<std::string> names;
    DIR* dir = opendir(keyFolder(base_, root, key).c_str());
    if (!dir)
        return names;
    const int dfd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        // Encoded names never start with "."; such entries are ours
        // (temporary files) or foreign.
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW keeps a link from counting as its target, so symbolic links and
        // subkey folders are both skipped.
        if (fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The default value's file "%" comes back as the empty name.
        names.push_back(decodeRegName(entry->d_name));
    }
    closedir(dir);
    // Sorting is by the byte values of the decoded names, so upper-case names come before
    // lower-case ones.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform
