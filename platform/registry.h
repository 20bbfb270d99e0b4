#pragma once
// The file-backed registry store: one folder per key component and one file
// per value below $XDG_CONFIG_HOME/velmaris/registry/<HKCU|HKLM>/. A value file
// holds its type as a 4-byte little-endian number followed by the value's
// bytes. Writes go through a temporary file, fsync and rename; folders are
// 0700 and files 0600. Key paths use "\" between their components, as the
// stored names do ("Software\Velmaris\LocalCfg"); empty components are
// skipped, so "\Software\Run" is "Software\Run". Names are compared as they
// are written (case matters). A value and a subkey of one key cannot share a
// name: the write of such a value fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegRoot { CurrentUser, LocalMachine };

enum class RegType : uint32_t { String = 1, Binary = 3, Dword = 4 };

struct RegValue {
    RegType type = RegType::Binary;
    std::string data; // raw bytes; a Dword is its 4 little-endian bytes
};

class Registry {
public:
    // The store below the default place ($XDG_CONFIG_HOME/velmaris/registry),
    // with XDG_CONFIG_HOME as it is when the store is made.
    Registry();
    // The store below another folder (tests).
    explicit Registry(std::string baseDir);

    const std::string& baseDir() const { return base_; }

    bool keyExists(RegRoot root, std::string_view key) const;
    bool createKey(RegRoot root, std::string_view key);

    bool valueExists(RegRoot root, std::string_view key, std::string_view name) const;
    std::optional<RegValue> readValue(RegRoot root, std::string_view key,
                                      std::string_view name) const;
    // Typed reads: empty when the value is missing or of another type.
    std::optional<std::string> readString(RegRoot root, std::string_view key,
                                          std::string_view name) const;
    std::optional<std::string> readBinary(RegRoot root, std::string_view key,
                                          std::string_view name) const;
    std::optional<uint32_t> readDword(RegRoot root, std::string_view key,
                                      std::string_view name) const;

    // Writes create the key when it is missing.
    bool writeValue(RegRoot root, std::string_view key, std::string_view name,
                    const RegValue& value);
    bool writeString(RegRoot root, std::string_view key, std::string_view name,
                     std::string_view text);
    bool writeBinary(RegRoot root, std::string_view key, std::string_view name,
                     std::string_view bytes);
    bool writeDword(RegRoot root, std::string_view key, std::string_view name, uint32_t value);

    // True when the value existed and is gone now; false when it was missing
    // or could not be removed.
    bool deleteValue(RegRoot root, std::string_view key, std::string_view name);
    // Names of the values of a key, sorted; empty when the key is missing.
    std::vector<std::string> listValues(RegRoot root, std::string_view key) const;

    // The file that holds a value (for tests and for copying a value aside).
    std::string valueFilePath(RegRoot root, std::string_view key, std::string_view name) const;

private:
    std::string base_;
};

// Encodes one key or value name component for the file system: "%", "/",
// control characters and a leading "." become %XX (so "." and ".." are plain
// names too); the empty name, a key's default value, is "%".
std::string encodeRegName(std::string_view name);
std::string decodeRegName(std::string_view encoded);

} // namespace platform
