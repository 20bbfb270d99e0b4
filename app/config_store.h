#pragma once
// The configuration record in the registry store: binary value "Velmaris"
// under HKCU "Software\Velmaris\LocalCfg". A value that fails to load is
// copied aside as "Velmaris.bad" before anything can overwrite it.
#include "app/config_record.h"
#include "platform/registry.h"

#include <functional>
#include <string>

extern const char* const kConfigKeyPath;
extern const char* const kConfigValueName;
extern const char* const kConfigBadValueName;
// The notice for a record of another version (or under another key text).
extern const char* const kConfigVersionNotice;

enum class ConfigLoadStatus {
    Loaded,       // the record was read whole
    NoValue,      // nothing stored: the first run
    OtherVersion, // another version or another key text
    Damaged,      // too short, trailer or fields wrong, or not a binary value
};

struct LoadOutcome {
    ConfigLoadStatus status = ConfigLoadStatus::NoValue;
    std::string reason;       // what was wrong, for the event log; empty when loaded
    std::string notice;       // the one notice to show; empty when there is nothing to say
    bool badCopyKept = false; // the failed value was copied aside
};

// Encrypts the record under configKeyText() and writes it. On failure the
// stored value stays as it was and `error` holds the text to show.
bool storeConfigBlob(platform::Registry& registry, const ConfigRecord& record,
                     std::string* error = nullptr);
// Reads, checks and decrypts the stored record and marks our own rule
// (Spreading 222). `out` changes only when the whole record loaded; on any
// failure but a missing value the stored value is copied aside first.
bool loadConfigBlob(platform::Registry& registry, ConfigRecord& out,
                    LoadOutcome* outcome = nullptr);

// Timer3's autosave: nothing while a save runs or before the load has
// finished; the busy flag is given back however the save ends. Returns what
// save returned, false when it did not run.
bool runAutosave(bool& autosaveBusy, bool loadFinished, const std::function<bool()>& save);
