#pragma once
// The rule defaults file "pre.ini": per program file name the settings its
// rule starts with. Section [List] names the programs (one generated key per
// line, the file name as its value); a section per program holds its keys.
#include "app/ini_file.h"
#include "monitor/rule_record.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What a listed program's section gives, with the values of a missing key.
struct RuleDefaults {
    int32_t Importance = 40;
    int32_t Utilization = 40;
    bool ReRun = true;
    bool MultiProc = false;
    bool Zapstart = false;
    bool MemOpt = true;
    bool Game = false;
    bool Unknown = false;
};

// The file to read: the writable copy when it exists, else the one in the
// program's folder (which may not exist either).
std::string PreIniReadPath(const std::string& writablePath, const std::string& programFolderPath);

// The program names of [List]: of each line the text after its first "="
// (a line without one whole), trimmed, in file order.
QStringList ReadPreIniList(const IniFile& ini);

// The entry that names a program: the first whose upper-case text equals the
// upper-case name; none for a program that is not listed.
std::optional<QString> FindPreIniEntry(const QStringList& list, std::string_view name);

// The settings of a listed program, read from the section its entry names.
RuleDefaults ReadRuleDefaults(const IniFile& ini, std::string_view section);

// Whether a (trimmed) program name may head a section of its own.
bool WritableDefaultsName(std::string_view name);

// A [List] key: ten numbers from 0 to 98 in decimal, one after another.
std::string MakeListKey(const std::function<int(int)>& random);

// Writes the defaults of every rule with a name and a folder into the model:
// its nine keys into the section of its trimmed name, and a [List] line
// under a new key for a name that `list` does not hold. A new key never
// replaces a line that is there. `list` is trimmed and not extended; the
// rules are not changed. Returns the number of sections written.
int WriteRuleDefaults(IniFile& ini, QStringList& list, std::span<const proc> rules,
                      const std::function<int(int)>& random);
