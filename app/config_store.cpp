/*
 * Stores and loads the configuration record as one binary value in the registry store.
 * storeConfigBlob encodes, encrypts and writes the record in a single write. loadConfigBlob reads
 * the value once and runs its checks in a fixed order: readable, binary, decrypted with a good
 * trailer, version 515, then decoded whole. It stops at the first failure with a status and a
 * reason. Only a fully loaded record reaches the caller; any other value found is first copied
 * aside under the .bad name. runAutosave guards a save with a busy flag.
 */
#include "app/config_store.h"

#include "app/config_key.h"
#include "platform/paths.h"

#include <fstream>
#include <sstream>

using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

const char* const kConfigKeyPath = "Software\\Velmaris\\LocalCfg";
const char* const kConfigValueName = "Velmaris";
const char* const kConfigBadValueName = "Velmaris.bad";
const char* const kConfigVersionNotice = "Different version of configuration!";

namespace {

// The damaged value as it lies in the store, also when its file does not
// even hold a type.
std::optional<RegValue> rawValue(platform::Registry& registry) {
    // A value the registry layer can read is returned as it is. Otherwise the file behind the
    // value is read raw and labelled binary, so even a file with no readable type can still be
    // copied aside.
    if (auto v = registry.readValue(RegRoot::CurrentUser, kConfigKeyPath, kConfigValueName))
        return v;
    std::ifstream in(registry.valueFilePath(RegRoot::CurrentUser, kConfigKeyPath, kConfigValueName),
                     std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return RegValue{RegType::Binary, bytes.str()};
}

} // namespace

bool storeConfigBlob(platform::Registry& registry, const ConfigRecord& record, std::string* error) {
    const std::string stored = encryptConfig(encodeConfigPlain(record), configKeyText());
    if (registry.writeBinary(RegRoot::CurrentUser, kConfigKeyPath, kConfigValueName, stored))
        return true;
    if (error)
        *error = std::string("Failed to set data for '") + kConfigValueName + "'";
    return false;
}

bool loadConfigBlob(platform::Registry& registry, ConfigRecord& out, LoadOutcome* outcome) {
    LoadOutcome local;
    LoadOutcome& o = outcome ? *outcome : local;
    // Resetting here means a reused LoadOutcome never keeps an earlier load's reason or notice.
    // With no outcome given, the results go to a local that is dropped.
    o = LoadOutcome{};

    // No value means a first run: the status stays NoValue, the notice stays empty and nothing is
    // copied aside.
    if (!registry.valueExists(RegRoot::CurrentUser, kConfigKeyPath, kConfigValueName))
        return false;

    const auto value = registry.readValue(RegRoot::CurrentUser, kConfigKeyPath, kConfigValueName);
    ConfigRecord record;
    // Each check sets o.reason and returns at the first failure. The version is checked before the
    // fields are decoded, so a record of another version is reported as OtherVersion, never as
    // Damaged.
    const auto attempt = [&]() {
        if (!value) {
            o.reason = "the stored value cannot be read";
            return ConfigLoadStatus::Damaged;
        }
        if (value->type != RegType::Binary) {
            o.reason = "the stored value is not binary";
            return ConfigLoadStatus::Damaged;
        }
        std::string plain;
        if (!decryptConfig(value->data, configKeyText(), plain, &o.reason))
            return ConfigLoadStatus::Damaged;
        const auto version = configRecordVersion(plain);
        if (version != kConfigVersion) {
            // configRecordVersion gives nothing for a plain record under 4 bytes, and that case is
            // reported as version 0.
            o.reason = "version " + std::to_string(version.value_or(0));
            return ConfigLoadStatus::OtherVersion;
        }
        if (!decodeConfigPlain(plain, record, &o.reason))
            return ConfigLoadStatus::Damaged;
        return ConfigLoadStatus::Loaded;
    };
    o.status = attempt();
    if (o.status == ConfigLoadStatus::Loaded) {
        // out is replaced only on this path, after our own rule is marked, so a failed load leaves
        // the caller's record untouched.
        markOwnRule(record.Rules, platform::programPath());
        out = std::move(record);
        return true;
    }

    // Kept aside before the next save replaces it.
    if (const auto raw = value ? value : rawValue(registry))
        o.badCopyKept =
            registry.writeValue(RegRoot::CurrentUser, kConfigKeyPath, kConfigBadValueName, *raw);
    // Exactly one notice is chosen. Another version always gets the version notice, whether or not
    // the copy was written. A damaged record names the kept copy only when writing it succeeded.
    if (o.status == ConfigLoadStatus::OtherVersion)
        o.notice = kConfigVersionNotice;
    else if (o.badCopyKept)
        o.notice = std::string("Damaged configuration!\nVelmaris starts with its defaults; the "
                               "damaged record was kept as \"") +
                   kConfigBadValueName + "\".";
    else
        o.notice = "Damaged configuration!\nVelmaris starts with its defaults.";
    return false;
}

bool runAutosave(bool& autosaveBusy, bool loadFinished, const std::function<bool()>& save) {
    // A call while a save runs, or before the load has finished, does nothing and returns false.
    if (autosaveBusy || !loadFinished)
        return false;
    autosaveBusy = true;
    // The guard's destructor clears the flag when save returns or throws, so a failed save cannot
    // block later autosaves.
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{autosaveBusy};
    return save();
}
