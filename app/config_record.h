#pragma once
// The stored configuration record: every setting, table and total the program
// keeps between runs, in one fixed order of little-endian fields. The plain
// record is encrypted over its whole length and followed by an 8-byte
// trailer. Loading is all or nothing: every count and length is checked
// against what remains and the record is taken only when all of it parsed.
#include "community/member.h"
#include "monitor/rule_record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t kConfigVersion = 515;
// The smallest value that can hold a version and the trailer.
constexpr size_t kConfigMinStoredSize = 12;

// One row of the hot-key editor (HotKeysForm).
struct HotKeyRow {
    bool Ctrl = false;    // CtrlN checked
    bool Alt = false;     // AltN checked
    bool Shift = false;   // ShN checked
    int32_t KeyIndex = 0; // vkN item index
    std::string Text;     // HotKeyTextN
};

struct ConfigRecord {
    std::vector<proc> Rules;              // ProcsList[0 .. NumProcsList)
    std::array<bool, 5> WelcomeShown{};   // WelcomeShown[0..4]
    int32_t AdaptiveTiming = 0;           // CSpinEdit2 value
    int32_t LogMaxLines = 0;              // LogMaxLines, then CSpinEdit3 value
    std::string FirstName;                // Edit1
    std::string LastName;                 // Edit2
    std::string Email;                    // Edit3
    int32_t Gender = 0;                   // ComboBox4 item index
    int32_t Country = 0;                  // ComboBox5 item index
    std::string CommunityCode;            // Edit4
    bool AllowAllMessages = false;        // dxfCheckBox2
    bool ReceiveNews = false;             // dxfCheckBox3
    std::vector<Mem> Members;             // MemList[0 .. NumMemList)
    bool UseProxy = false;                // CheckBox13
    std::string ProxyHost;                // Edit5
    std::string ProxyUser;                // Edit6
    std::string ProxyPassword;            // Edit7
    int32_t ProxyPort = 0;                // CSpinEdit1 value
    std::string MessageText;              // Memo2 text, line breaks as they are
    double LastCrash = 0;                 // LastCrash (date-time)
    double LastTickTime = 0;              // LastTickTime (date-time)
    bool Topmost = false;                 // SpeedButton1 down
    bool Aggressive = false;              // CheckBox1
    bool OptimizeMemory = false;          // CheckBox2
    bool DisableShutdown = false;         // CheckBox3
    bool ZapStart = false;                // CheckBox4
    bool CleanScreensaver = false;        // CheckBox5
    bool AutorunVelmaris = false;         // CheckBox6
    bool HeapOptimization = false;        // CheckBox7
    bool EnableLog = false;               // CheckBox8
    bool ShowProcessIcon = false;         // CheckBox9
    bool AutoKillNotResponding = false;   // CheckBox10
    bool DetailedLog = false;             // CheckBox11
    bool FloatInfo = false;               // CheckBox12
    bool AutoCloseSettings = false;       // dxfCheckBox1
    bool AutoUseDefaults = false;         // dxfCheckBox38
    bool QuietConfirm = false;            // CheckBox18
    bool AlikeTiming = false;             // dxfCheckBox39
    bool PauseNew = false;                // dxfCheckBox40
    bool HumaneKiller = false;            // CheckBox15
    bool DisableSound = false;            // CheckBox14
    bool FastLogOff = false;              // sb6 down
    bool ExactRespond = false;            // CheckBox16
    bool AutoSaveDefaults = false;        // CheckBox17
    std::array<HotKeyRow, 3> HotKeys;     // rows Show/Hide, Optimize Now, Pause/Resume
    int32_t FloatInfoLeft = 0;            // FloatInfoLeft, then Form12 left
    int32_t FloatInfoTop = 0;             // FloatInfoTop, then Form12 top
    long double SavedMemTotal = 0;        // SavedMemTotal
    long double PriorityChangesTotal = 0; // PriorityChangesTotal
    uint32_t CrashCount = 0;              // CrashCount (stored as an extended value)
    long double CpuTotalAll = 0;          // CpuTotalAll
    long double CpuTotalAllIdle = 0;      // CpuTotalAllIdle
    long double CpuTotalKernel = 0;       // CpuTotalKernel
    long double CpuTotalUser = 0;         // CpuTotalUser
    double TotalRunSpan = 0;              // TotalRunSpan (date-time span)
    std::string LangName;                 // text of ComboBox1's selected item; LangName
    int32_t TrayIconMode = 0;             // ComboBox2 item index
    std::array<std::array<int32_t, 320>, 8> UsageMap{}; // UsageMap, row by row
    std::array<int32_t, 7> ProcessListWidths{};         // ListView1 columns 0..6
    std::array<int32_t, 6> RulesListWidths{};           // ListView2 columns 0..5
    std::array<int32_t, 3> MembersListWidths{};         // ListView3 columns 0..2
    std::vector<int32_t> SelectedMemberRows;            // ListView3 selected rows, ascending
};

// The plain record. It holds at most 39998 rules and 5000 members, and only
// selected rows that are rows of the members written, as the reader demands.
std::string encodeConfigPlain(const ConfigRecord& record);
// Reads a whole plain record of version 515. Restored rules get
// MemOptCountdown 10, RunTime 0 and StartThreads 0, which are not stored. On
// any fault `out` is left as it was, false is returned and `why` says what
// was wrong.
bool decodeConfigPlain(std::string_view bytes, ConfigRecord& out, std::string* why = nullptr);
// The first field of a plain record; empty when it is shorter than 4 bytes.
std::optional<int32_t> configRecordVersion(std::string_view plain);

// The trailer over the encrypted record: the XOR of the little-endian 64-bit
// words that start at every byte offset below L - (L mod 8) - 8.
uint64_t configTrailer(std::string_view encrypted);
// Encrypts the plain record in place and appends the trailer (L + 8 bytes).
std::string encryptConfig(std::string plain, std::string_view keyText);
// Checks the length and the trailer, then decrypts the first L bytes.
bool decryptConfig(std::string_view stored, std::string_view keyText, std::string& plain,
                   std::string* why = nullptr);

// Rules column text: "G" for a game, "U" for an inactive rule, "I" for level
// 0, "N" for a prohibition, then the level: GU30, I0, N110.
std::string ruleText(const proc& rule);
// The rules-list row of a restored rule: caption Name, then the texts of the
// columns Rule, Path, Runned, Process RunTime and Total Process RunTime.
std::array<std::string, 6> restoredRuleRow(const proc& rule);
// Marks with Spreading 222 every rule whose Name and Path are, without regard
// to case, the file name and folder of the given program path.
void markOwnRule(std::vector<proc>& rules, std::string_view ownProgramPath);
