/*
 * Exercises the file-backed registry. Under a base folder, each root is a folder named HKCU or
 * HKLM, each key is a chain of folders split on backslashes, and each value is a file holding a
 * 4-byte little-endian type followed by the raw data. The tests cover typed reads and writes,
 * missing and damaged values, the encoding of value and key names into file names, and key paths
 * that must not leave the store. They also check private modes and replacement through a temporary
 * file. Each test except the first builds its Registry on its own fresh folder from makeTempDir.
 */
#include "platform/registry.h"
#include "support/test_env.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace platform;

namespace {

constexpr auto HKCU = RegRoot::CurrentUser;
constexpr auto HKLM = RegRoot::LocalMachine;

// lstat reports a symlink's own mode rather than its target's, and the result is 0 when the path
// is missing. Masking with 07777 keeps the setuid, setgid and sticky bits, so a stray one fails
// the 0700 and 0600 checks.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Names come back in readdir order, without "." and "..". The result is empty when the folder
// cannot be opened.
std::vector<std::string> dirEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

// Each Registry takes its base folder from XDG_CONFIG_HOME when it is built, so the later change
// of the variable leaves the first one where it was.
TEST(Registry, DefaultPlaceFollowsTheEnvironmentAtConstruction) {
    const std::string a = vtest::makeTempDir("cfg");
    setenv("XDG_CONFIG_HOME", a.c_str(), 1);
    Registry first;
    const std::string b = vtest::makeTempDir("cfg");
    setenv("XDG_CONFIG_HOME", b.c_str(), 1);
    Registry second;
    EXPECT_EQ(first.baseDir(), a + "/velmaris/registry");
    EXPECT_EQ(second.baseDir(), b + "/velmaris/registry");
}

TEST(Registry, TypedValuesRoundTripAndOtherTypesAreRefused) {
    Registry reg(vtest::makeTempDir("reg"));
    const std::string key = "Software\\Velmaris\\LocalCfg";
    // The length is given explicitly so that the embedded zero bytes stay part of the data.
    const std::string blob("\x00\x01\xFF\x00zz", 6);
    ASSERT_TRUE(reg.writeString(HKCU, key, "Text", "C:/some path/with blanks"));
    ASSERT_TRUE(reg.writeBinary(HKCU, key, "Blob", blob));
    ASSERT_TRUE(reg.writeDword(HKCU, key, "Number", 0xDEADBEEF));

    EXPECT_EQ(reg.readString(HKCU, key, "Text"), "C:/some path/with blanks");
    EXPECT_EQ(reg.readBinary(HKCU, key, "Blob"), blob);
    EXPECT_EQ(reg.readDword(HKCU, key, "Number"), 0xDEADBEEFu);

    // Reading a value through the wrong type gives nothing, even though the file exists.
    EXPECT_FALSE(reg.readBinary(HKCU, key, "Text"));
    EXPECT_FALSE(reg.readDword(HKCU, key, "Text"));
    EXPECT_FALSE(reg.readString(HKCU, key, "Blob"));
    EXPECT_FALSE(reg.readString(HKCU, key, "Number"));
    const auto raw = reg.readValue(HKCU, key, "Number");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, RegType::Dword);

    // The stored bytes: the type as 4 little-endian bytes, then the data.
    EXPECT_EQ(vtest::readFile(reg.valueFilePath(HKCU, key, "Number")),
              std::string("\x04\x00\x00\x00\xEF\xBE\xAD\xDE", 8));
    EXPECT_EQ(vtest::readFile(reg.valueFilePath(HKCU, key, "Text")),
              std::string("\x01\x00\x00\x00", 4) + "C:/some path/with blanks");
    EXPECT_EQ(vtest::readFile(reg.valueFilePath(HKCU, key, "Blob")),
              std::string("\x03\x00\x00\x00", 4) + blob);

    // The two roots are separate stores.
    EXPECT_FALSE(reg.valueExists(HKLM, key, "Text"));
    // Key backslashes become folder separators below the root's folder.
    EXPECT_EQ(reg.valueFilePath(HKLM, key, "Text"),
              reg.baseDir() + "/HKLM/Software/Velmaris/LocalCfg/Text");
}

TEST(Registry, MissingDamagedAndDeletedValues) {
    Registry reg(vtest::makeTempDir("reg"));
    const std::string key = "Software\\Velmaris\\LocalCfg";
    // A key that was never written is absent, lists no values, and has nothing to delete.
    EXPECT_FALSE(reg.keyExists(HKCU, key));
    EXPECT_FALSE(reg.readValue(HKCU, key, "CrashDetector"));
    EXPECT_TRUE(reg.listValues(HKCU, key).empty());
    EXPECT_FALSE(reg.deleteValue(HKCU, key, "CrashDetector"));

    ASSERT_TRUE(reg.writeBinary(HKCU, key, "CrashDetector", std::string(8, '\x01')));
    EXPECT_TRUE(reg.keyExists(HKCU, key));
    EXPECT_TRUE(reg.deleteValue(HKCU, key, "CrashDetector"));
    EXPECT_FALSE(reg.valueExists(HKCU, key, "CrashDetector"));
    // A second delete of the same value reports failure.
    EXPECT_FALSE(reg.deleteValue(HKCU, key, "CrashDetector"));
    EXPECT_TRUE(reg.keyExists(HKCU, key)) << "deleting a value keeps its key";

    // A file shorter than its type field, and a dword of the wrong size.
    ASSERT_TRUE(
        vtest::writeFile(reg.valueFilePath(HKCU, key, "Short"), std::string("\x03\x00", 2)));
    // Two bytes are fewer than the 4-byte type field, so the value cannot be read.
    EXPECT_FALSE(reg.readValue(HKCU, key, "Short"));
    // writeValue stores any data under the given type; here 3 bytes are stored as a dword, and
    // readDword refuses them.
    ASSERT_TRUE(reg.writeValue(HKCU, key, "OddDword", RegValue{RegType::Dword, "abc"}));
    EXPECT_FALSE(reg.readDword(HKCU, key, "OddDword"));

    // A value cannot take the place of a subkey of the same name.
    ASSERT_TRUE(reg.createKey(HKCU, key + "\\Sub"));
    // "Sub" is already a folder in the key, so no file of that name can be written or read.
    EXPECT_FALSE(reg.writeString(HKCU, key, "Sub", "x"));
    EXPECT_FALSE(reg.readValue(HKCU, key, "Sub"));
}

TEST(Registry, NamesAreEncodedIntoPlainFileNames) {
    // From these cases: '/', '%', control characters and DEL become %XX with upper-case hex. A
    // leading '.' becomes %2E, but only the first one, so ".." gives "%2E.". Inner dots, blanks
    // and backslashes stay as they are, and the empty default name becomes a lone "%".
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Velmaris", "Velmaris"},
        {"VelmarisReRunmy tool.exe", "VelmarisReRunmy tool.exe"},
        {"a/b", "a%2Fb"},
        {"100%", "100%25"},
        {"line\nbreak", "line%0Abreak"},
        {"tab\tdel\x7F", "tab%09del%7F"},
        {".hidden", "%2Ehidden"},
        {".", "%2E"},
        {"..", "%2E."},
        {"a.b", "a.b"},
        {"back\\slash", "back\\slash"},
        {"", "%"}, // the key's default value
    };
    Registry reg(vtest::makeTempDir("reg"));
    const std::string key = "Software\\Names";
    std::vector<std::string> names;
    for (const auto& c : cases) {
        EXPECT_EQ(encodeRegName(c.name), c.file) << c.name;
        EXPECT_EQ(decodeRegName(c.file), c.name) << c.file;
        ASSERT_TRUE(reg.writeString(HKCU, key, c.name, c.name)) << c.name;
        names.push_back(c.name);
    }
    const std::string folder = reg.baseDir() + "/HKCU/Software/Names";
    for (const auto& c : cases) {
        EXPECT_EQ(reg.valueFilePath(HKCU, key, c.name), folder + "/" + c.file);
        EXPECT_EQ(reg.readString(HKCU, key, c.name), c.name) << c.name;
    }
    std::sort(names.begin(), names.end());
    // listValues returns the decoded names, which must match the sorted list.
    EXPECT_EQ(reg.listValues(HKCU, key), names);
    // Nothing was written outside the key's folder.
    EXPECT_EQ(dirEntries(reg.baseDir() + "/HKCU/Software").size(), 1u);
    // Malformed escapes of foreign files are taken as they stand.
    EXPECT_EQ(decodeRegName("%zz%4"), "%zz%4");
    // Lower-case hex is accepted when decoding: "%4a" is 0x4A, the letter 'J'.
    EXPECT_EQ(decodeRegName("%4a"), "J");
}

TEST(Registry, KeyPathsStayInsideTheStore) {
    Registry reg(vtest::makeTempDir("reg"));
    // A leading or doubled "\" names the same key.
    ASSERT_TRUE(reg.writeString(HKCU, "\\Software\\\\Run", "Velmaris", "/opt/velmaris/Velmaris"));
    EXPECT_EQ(reg.readString(HKCU, "Software\\Run", "Velmaris"), "/opt/velmaris/Velmaris");
    EXPECT_EQ(reg.readString(HKCU, "Software\\Run\\", "Velmaris"), "/opt/velmaris/Velmaris");
    // "..", "." and "/" in components are names, not paths.
    ASSERT_TRUE(reg.writeString(HKCU, "..\\..\\.\\a/b", "v", "x"));
    EXPECT_EQ(reg.valueFilePath(HKCU, "..\\..\\.\\a/b", "v"),
              reg.baseDir() + "/HKCU/%2E./%2E./%2E/a%2Fb/v");
    EXPECT_EQ(vtest::readFile(reg.baseDir() + "/HKCU/%2E./%2E./%2E/a%2Fb/v"),
              std::string("\x01\x00\x00\x00x", 5));
}

TEST(Registry, PrivateModesAndAtomicReplace) {
    // The store folder does not exist yet, so the registry has to create it and everything below
    // it.
    const std::string base = vtest::makeTempDir("reg") + "/store";
    Registry reg(base);
    const std::string key = "Software\\Velmaris\\LocalCfg";
    ASSERT_TRUE(reg.writeBinary(HKCU, key, "Velmaris", std::string(5000, 'a')));
    // The short write must leave none of the 5000 earlier bytes behind.
    ASSERT_TRUE(reg.writeBinary(HKCU, key, "Velmaris", "short"));
    ASSERT_TRUE(reg.writeDword(HKCU, key, "Other", 7));
    EXPECT_EQ(reg.readBinary(HKCU, key, "Velmaris"), "short");

    // Every folder from the base down to the key must be owner-only, and each value file must be
    // 0600.
    for (const char* sub : {"", "/HKCU", "/HKCU/Software", "/HKCU/Software/Velmaris",
                            "/HKCU/Software/Velmaris/LocalCfg"}) {
        const std::string dir = base + sub;
        EXPECT_EQ(modeOf(dir), 0700u) << dir;
    }
    EXPECT_EQ(modeOf(reg.valueFilePath(HKCU, key, "Velmaris")), 0600u);
    EXPECT_EQ(modeOf(reg.valueFilePath(HKCU, key, "Other")), 0600u);

    // Replacing went through a temporary file that is gone again.
    auto entries = dirEntries(base + "/HKCU/Software/Velmaris/LocalCfg");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Other", "Velmaris"}));

    // A stray temporary file of an interrupted write is not a value.
    ASSERT_TRUE(vtest::writeFile(base + "/HKCU/Software/Velmaris/LocalCfg/.tmp-abc123", "x"));
    EXPECT_EQ(reg.listValues(HKCU, key), (std::vector<std::string>{"Other", "Velmaris"}));
}
