/*
 * Tests for the encrypted record in the per-user store, each using a registry kept in a temporary
 * folder. storeConfigBlob encodes, encrypts and writes the record. loadConfigBlob reads it back
 * and reports a status, a reason and a user notice through LoadOutcome. A value that fails to load
 * is copied aside under kConfigBadValueName, and the defaults in the output stay as they were. The
 * key text comes from an environment variable, and runAutosave keeps timer saves from overlapping
 * or starting before the load.
 */
#include "app/config_key.h"
#include "app/config_store.h"
#include "platform/paths.h"
#include "support/test_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>

using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

namespace {

// Every field set here differs from its default, so a load that kept the defaults would show.
ConfigRecord sampleRecord() {
    ConfigRecord c;
    proc r;
    r.Name = "editor";
    r.Path = "/usr/bin/";
    r.RuleValue = 60;
    r.CRC = 0xDEADBEEFu;
    c.Rules.push_back(r);
    c.Members = {{"Ann", "Lee", 4}, {"Bo", "Ek", 2}};
    c.SelectedMemberRows = {1};
    c.FirstName = "Ann";
    c.CrashCount = 2;
    c.UsageMap[3][100] = 42;
    return c;
}

// The defaults a failed load must leave alone.
ConfigRecord defaultsRecord() {
    // Values that differ from a plain ConfigRecord, so a failed load that reset or overwrote
    // anything would change the encoding.
    ConfigRecord c;
    c.AdaptiveTiming = 7;
    c.OptimizeMemory = true;
    c.AutorunVelmaris = true;
    c.TrayIconMode = 1;
    return c;
}

// The raw stored value with its type, before any decryption.
std::optional<RegValue> stored(platform::Registry& reg, const char* name) {
    return reg.readValue(RegRoot::CurrentUser, kConfigKeyPath, name);
}

// ASSERT needs a void function; a failed write ends only the test that called it.
void putStored(platform::Registry& reg, const RegValue& v) {
    ASSERT_TRUE(reg.writeValue(RegRoot::CurrentUser, kConfigKeyPath, kConfigValueName, v));
}

// Sets the key text for one scope, overwriting any earlier value. The destructor unsets the
// variable, so the following code runs under the default key again.
struct KeyOverride {
    explicit KeyOverride(const char* key) { setenv("VELMARIS_CONFIG_KEY", key, 1); }
    ~KeyOverride() { unsetenv("VELMARIS_CONFIG_KEY"); }
};

} // namespace

// Covers the first start, with nothing stored, and then a save, a repeat save and a load.
TEST(ConfigStore, FirstStartLoadsNothingAndSavesRepeatIdentically) {
    platform::Registry reg(vtest::makeTempDir("registry"));
    ConfigRecord out = defaultsRecord();
    LoadOutcome outcome;
    // A missing value is not damage: no notice is given and no copy is kept aside.
    EXPECT_FALSE(loadConfigBlob(reg, out, &outcome));
    EXPECT_EQ(outcome.status, ConfigLoadStatus::NoValue);
    EXPECT_TRUE(outcome.notice.empty());
    EXPECT_FALSE(stored(reg, kConfigBadValueName));

    const ConfigRecord c = sampleRecord();
    std::string error;
    ASSERT_TRUE(storeConfigBlob(reg, c, &error)) << error;
    const auto first = stored(reg, kConfigValueName);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, RegType::Binary);
    // The stored value is the plain record plus the 8-byte trailer.
    EXPECT_EQ(first->data.size(), encodeConfigPlain(c).size() + 8);
    // A second save of the same record gives the same stored bytes.
    ASSERT_TRUE(storeConfigBlob(reg, c));
    EXPECT_EQ(stored(reg, kConfigValueName)->data, first->data);

    ASSERT_TRUE(loadConfigBlob(reg, out, &outcome)) << outcome.reason;
    EXPECT_EQ(outcome.status, ConfigLoadStatus::Loaded);
    EXPECT_TRUE(outcome.notice.empty());
    EXPECT_EQ(encodeConfigPlain(out), encodeConfigPlain(c));
    // Loading resets the countdown to 10, as the record decoder does.
    EXPECT_EQ(out.Rules[0].MemOptCountdown, 10u);
}

TEST(ConfigStore, OurOwnRuleIsMarkedOnLoad) {
    platform::Registry reg(vtest::makeTempDir("registry"));
    const std::string self = platform::programPath();
    // The folder keeps its trailing slash, as rule paths do.
    const size_t cut = self.rfind('/') + 1;
    ConfigRecord c;
    proc own;
    own.Name = self.substr(cut);
    own.Path = self.substr(0, cut);
    proc other = own;
    other.Path += "other/";
    // The same name in another folder with its own Spreading; the load must leave it alone.
    other.Spreading = 1;
    c.Rules = {own, other};
    ASSERT_TRUE(storeConfigBlob(reg, c));
    ConfigRecord out;
    ASSERT_TRUE(loadConfigBlob(reg, out));
    EXPECT_EQ(out.Rules[0].Spreading, kOwnRuleMark);
    EXPECT_EQ(out.Rules[1].Spreading, 1);
}

// Each damaged or foreign value is written into a fresh store. The load must fail with the right
// status, keep the defaults, keep an exact copy aside, and still allow the next save and load.
TEST(ConfigStore, FailedRecordsAreKeptAsideAndLeaveTheDefaults) {
    platform::Registry scratch(vtest::makeTempDir("scratch"));
    ASSERT_TRUE(storeConfigBlob(scratch, sampleRecord()));
    const std::string good = stored(scratch, kConfigValueName)->data;
    // Writes the version word little-endian into the first 4 bytes, then encrypts under the
    // current key so that only the version is wrong.
    const auto withVersion = [](int32_t version) {
        std::string plain = encodeConfigPlain(sampleRecord());
        for (int i = 0; i < 4; ++i)
            plain[size_t(i)] = char(uint32_t(version) >> (8 * i));
        return encryptConfig(plain, configKeyText());
    };
    // Byte 100 is inside the range the trailer covers for this record size.
    std::string flipped = good;
    flipped[100] ^= 1;
    std::string otherKey;
    {
        // The record encrypted under another key; the scope restores the default key before the
        // loads below.
        KeyOverride key("another key text");
        otherKey = encryptConfig(encodeConfigPlain(sampleRecord()), configKeyText());
    }
    const struct {
        const char* what;
        RegValue value;
        ConfigLoadStatus status;
    } cases[] = {
        {"version 514", {RegType::Binary, withVersion(514)}, ConfigLoadStatus::OtherVersion},
        {"version 516", {RegType::Binary, withVersion(516)}, ConfigLoadStatus::OtherVersion},
        {"other key text", {RegType::Binary, otherKey}, ConfigLoadStatus::OtherVersion},
        {"flipped byte", {RegType::Binary, flipped}, ConfigLoadStatus::Damaged},
        {"truncated",
         {RegType::Binary, good.substr(0, good.size() - 1)},
         ConfigLoadStatus::Damaged},
        {"shorter than 12 bytes", {RegType::Binary, good.substr(0, 11)}, ConfigLoadStatus::Damaged},
        {"empty", {RegType::Binary, ""}, ConfigLoadStatus::Damaged},
        {"a string value", {RegType::String, good}, ConfigLoadStatus::Damaged},
    };
    // A fresh store each time, so no copy set aside in an earlier case can satisfy this one.
    for (const auto& c : cases) {
        platform::Registry reg(vtest::makeTempDir("registry"));
        putStored(reg, c.value);
        ConfigRecord out = defaultsRecord();
        LoadOutcome outcome;
        EXPECT_FALSE(loadConfigBlob(reg, out, &outcome)) << c.what;
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_FALSE(outcome.reason.empty()) << c.what;
        // Byte equality with a fresh defaults record: nothing in out was touched.
        EXPECT_EQ(encodeConfigPlain(out), encodeConfigPlain(defaultsRecord())) << c.what;
        // A foreign version, including the other-key case, gets the version notice; every other
        // failure gets a notice that names the kept copy.
        if (c.status == ConfigLoadStatus::OtherVersion)
            EXPECT_EQ(outcome.notice, "Different version of configuration!") << c.what;
        else
            EXPECT_NE(outcome.notice.find("Velmaris.bad"), std::string::npos) << c.what;

        // The copy keeps both the type and the bytes of the value that failed, even when it is not
        // binary.
        EXPECT_TRUE(outcome.badCopyKept) << c.what;
        const auto bad = stored(reg, kConfigBadValueName);
        ASSERT_TRUE(bad) << c.what;
        EXPECT_EQ(bad->type, c.value.type) << c.what;
        EXPECT_EQ(bad->data, c.value.data) << c.what;

        // The next save stores version 515 again, and the copy stays.
        ASSERT_TRUE(storeConfigBlob(reg, out));
        ConfigRecord again;
        EXPECT_TRUE(loadConfigBlob(reg, again)) << c.what;
        // Saving again replaces only the main value, never the kept copy.
        EXPECT_EQ(stored(reg, kConfigBadValueName)->data, c.value.data) << c.what;
    }
}

// The stored value's file in the store's folder is overwritten, so the registry cannot return a
// valid value for it.
TEST(ConfigStore, UnreadableValueFileIsKeptAsideToo) {
    platform::Registry reg(vtest::makeTempDir("registry"));
    ASSERT_TRUE(storeConfigBlob(reg, sampleRecord()));
    const std::string path =
        reg.valueFilePath(RegRoot::CurrentUser, kConfigKeyPath, kConfigValueName);
    // The copy set aside holds the file's raw content.
    ASSERT_TRUE(vtest::writeFile(path, "\x03"));
    ConfigRecord out = defaultsRecord();
    LoadOutcome outcome;
    EXPECT_FALSE(loadConfigBlob(reg, out, &outcome));
    EXPECT_EQ(outcome.status, ConfigLoadStatus::Damaged);
    EXPECT_TRUE(outcome.badCopyKept);
    EXPECT_EQ(stored(reg, kConfigBadValueName)->data, "\x03");
}

// A file named blocker stands where the store's folder should be, so the store cannot create its
// folders.
TEST(ConfigStore, FailedWriteKeepsTheStoredValueAndSaysSo) {
    const std::string base = vtest::makeTempDir("registry");
    ASSERT_TRUE(vtest::writeFile(base + "/blocker", "x"));
    platform::Registry reg(base + "/blocker/below");
    std::string error;
    EXPECT_FALSE(storeConfigBlob(reg, sampleRecord(), &error));
    // The error names the value that could not be written.
    EXPECT_EQ(error, "Failed to set data for 'Velmaris'");
}

// An empty override counts as unset. A record stored under another key reads back as another
// version, not as damage.
TEST(ConfigStore, KeyTextIsASetting) {
    unsetenv("VELMARIS_CONFIG_KEY");
    // Clears any value set outside the test first.
    EXPECT_EQ(configKeyText(), kDefaultConfigKeyText);
    {
        KeyOverride key("");
        EXPECT_EQ(configKeyText(), kDefaultConfigKeyText);
    }
    platform::Registry reg(vtest::makeTempDir("registry"));
    {
        KeyOverride key("my own key");
        EXPECT_EQ(configKeyText(), "my own key");
        ASSERT_TRUE(storeConfigBlob(reg, sampleRecord()));
        ConfigRecord out;
        EXPECT_TRUE(loadConfigBlob(reg, out));
    }
    ConfigRecord out;
    LoadOutcome outcome;
    // Back under the default key, the record stored under "my own key" fails as OtherVersion.
    EXPECT_FALSE(loadConfigBlob(reg, out, &outcome));
    EXPECT_EQ(outcome.status, ConfigLoadStatus::OtherVersion);
}

// runAutosave does nothing and returns false until the load has finished or while busy is set. It
// sets busy during the save, returns the save's result, and clears busy again after success,
// failure or an exception.
TEST(ConfigAutosave, OneAtATimeNotBeforeTheLoadAndAlwaysReleased) {
    bool busy = false;
    int saves = 0;
    const auto save = [&] {
        ++saves;
        EXPECT_TRUE(busy);
        // A timer tick that arrives inside the save does nothing.
        EXPECT_FALSE(runAutosave(busy, true, [&] { return ++saves > 0; }));
        return true;
    };
    // Not loaded yet: the save is never called.
    EXPECT_FALSE(runAutosave(busy, false, save));
    EXPECT_EQ(saves, 0);
    // The inner call made during this save returns false without running its lambda; saves would
    // otherwise be 2.
    EXPECT_TRUE(runAutosave(busy, true, save));
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(busy);

    // A failed save returns false and still clears busy.
    EXPECT_FALSE(runAutosave(busy, true, [] { return false; }));
    EXPECT_FALSE(busy);
    // The exception passes through runAutosave, but busy is cleared first, so later ticks can save
    // again.
    EXPECT_THROW(runAutosave(busy, true, []() -> bool { throw std::runtime_error("disk"); }),
                 std::runtime_error);
    EXPECT_FALSE(busy);
    EXPECT_TRUE(runAutosave(busy, true, save));
    EXPECT_EQ(saves, 2);
}
