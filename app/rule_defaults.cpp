// The rule defaults file and the menu command that writes it.
#include "app/rule_defaults.h"

#include "app/form1.h"
#include "monitor/rule_table.h"
#include "monitor/rule_text.h"
#include "platform/paths.h"

#include <stdexcept>
#include <unistd.h>

namespace {

constexpr char kListSection[] = "List";

QString qtext(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const char* flag(bool on) {
    return on ? "1" : "0";
}

} // namespace

std::string PreIniReadPath(const std::string& writablePath, const std::string& programFolderPath) {
    // F_OK tests existence only, so a writable copy that exists but cannot be read is still
    // chosen, and load then leaves the model empty.
    return access(writablePath.c_str(), F_OK) == 0 ? writablePath : programFolderPath;
}

QStringList ReadPreIniList(const IniFile& ini) {
    QStringList list;
    for (const std::string& line : ini.sectionLines(kListSection)) {
        const size_t eq = line.find('=');
        // Example: "a1=notepad.exe" gives "notepad.exe", and a line "calc.exe" gives itself; the
        // keys are dropped.
        list << qtext(TrimText(eq == std::string::npos ? std::string_view(line)
                                                       : std::string_view(line).substr(eq + 1)));
    }
    return list;
}

std::optional<QString> FindPreIniEntry(const QStringList& list, std::string_view name) {
    // The whole upper-cased texts are compared, so "Notepad.exe" matches "NOTEPAD.EXE" but "
    // notepad.exe" does not match; WriteRuleDefaults trims the list first.
    const std::string wanted = UpperText(name);
    for (const QString& entry : list)
        if (UpperText(entry.toStdString()) == wanted)
            return entry;
    return std::nullopt;
}

RuleDefaults ReadRuleDefaults(const IniFile& ini, std::string_view section) {
    RuleDefaults d;
    d.Importance = ini.readInteger(section, "Importance", 40);
    d.Utilization = ini.readInteger(section, "Utilization", 40);
    // Any nonzero integer counts as on; a value that is not a number takes the fallback, so ReRun
    // and MemOpt then stay on.
    d.ReRun = ini.readInteger(section, "ReRun", 1) != 0;
    d.MultiProc = ini.readInteger(section, "MultiProc", 0) != 0;
    d.Zapstart = ini.readInteger(section, "Zapstart", 0) != 0;
    d.MemOpt = ini.readInteger(section, "MemOpt", 1) != 0;
    d.Game = ini.readInteger(section, "Game", 0) != 0;
    d.Unknown = ini.readInteger(section, "Unknown", 0) != 0;
    return d;
}

bool WritableDefaultsName(std::string_view name) {
    // "[" is refused on top of the section-name rules, and validValue is needed because the same
    // name is also written as a [List] value.
    return !name.empty() && name.find('[') == std::string_view::npos &&
           IniFile::validSectionName(name) && IniFile::validValue(name);
}

std::string MakeListKey(const std::function<int(int)>& random) {
    std::string key;
    for (int k = 0; k < 10; ++k)
        key += std::to_string(random(99));
    return key;
}

int WriteRuleDefaults(IniFile& ini, QStringList& list, std::span<const proc> rules,
                      const std::function<int(int)>& random) {
    // Entries are trimmed in place because FindPreIniEntry compares whole texts.
    for (QString& entry : list)
        entry = qtext(TrimText(entry.toStdString()));
    int written = 0;
    for (const proc& rule : rules) {
        // Only the text written is trimmed; the rule keeps its name.
        const std::string name = TrimText(rule.Name);
        // Rules with no path, or with a name that a section header cannot hold, are skipped and
        // not counted.
        if (!WritableDefaultsName(name) || rule.Path.empty())
            continue;
        // The list is not extended here, so two rules with the same unlisted name each get a
        // [List] key.
        if (!FindPreIniEntry(list, name)) {
            std::string key = MakeListKey(random);
            // A key already in [List] is drawn again up to 100 times, and after that it grows by
            // one digit per try until it is free.
            for (int tries = 0; ini.value(kListSection, key); ++tries)
                key = tries < 100 ? MakeListKey(random) : key + std::to_string(random(10));
            ini.writeString(kListSection, key, name);
        }
        ini.writeInteger(name, "Importance", rule.Importance);
        ini.writeInteger(name, "Utilization", rule.Utilization);
        ini.writeString(name, "MultiProc", flag(rule.MultiProc));
        ini.writeString(name, "Zapstart", flag(rule.Zapstart));
        ini.writeString(name, "MemOpt", flag(rule.MemOpt));
        ini.writeString(name, "ReRun", flag(rule.ReRun));
        ini.writeString(name, "Game", flag(rule.Game));
        ini.writeString(name, "Unknown", flag(rule.Unknown));
        // The value is narrowed to int32_t so that the stored number lies within readInteger's
        // 32-bit range.
        ini.writeInteger(name, "CRC", static_cast<int32_t>(rule.CRC));
        ++written;
    }
    return written;
}

std::string TForm1::PreIniPath() const {
    // PreIniFile, when set, is the only file used for both reading and writing.
    return PreIniFile.empty() ? platform::writableProgramDir() + "pre.ini" : PreIniFile;
}

IniFile TForm1::ReadPreIni() {
    IniFile ini;
    const std::string path = PreIniPath();
    // Without an override, reading may fall back to the program folder's copy while writes still
    // go to the writable path.
    ini.load(PreIniFile.empty() ? PreIniReadPath(path, platform::programDir() + "pre.ini") : path);
    // The list is read only once; later calls reuse it, so it reflects the first file loaded.
    if (!PreIniList)
        PreIniList = std::make_unique<QStringList>(ReadPreIniList(ini));
    return ini;
}

void TForm1::SaveRuleDefaults() {
    IniFile ini = ReadPreIni();
    // Existence is checked on the write path, not on the file that was read.
    const bool existed = access(PreIniPath().c_str(), F_OK) == 0;
    const int written =
        WriteRuleDefaults(ini, *PreIniList, std::span<const proc>(ProcsList, NumProcsList),
                          [this](int n) { return TickRandom(n); });
    // With nothing written and no file at the write path yet, no file is created.
    if (written == 0 && !existed)
        return;
    // A failed save throws, and the caller handles the error.
    if (!ini.save(PreIniPath()))
        throw std::runtime_error("Unable to write to " + PreIniPath());
}

void TForm1::SaveCurrentSettingsasDefsNow1Click() {
    SaveRuleDefaults();
}
