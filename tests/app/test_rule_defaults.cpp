// The rule defaults file: the writer over a small rule table, the reader of
// the new-process flow, the menu command and the autorun entry.
#include "app/autorun.h"
#include "app/form_fixture.h"
#include "app/rule_defaults.h"
#include "monitor/rule_table.h"

#include <map>

namespace {

// Only path and name are set; every other field keeps proc's defaults.
proc rule(const std::string& path, const std::string& name) {
    proc r;
    r.Path = path;
    r.Name = name;
    return r;
}

// A random source that plays back fixed numbers, then repeats the last.
std::function<int(int)> playback(std::vector<int> numbers) {
    // The position is shared through a pointer, so copies of the returned function advance the
    // same counter; the argument is ignored.
    auto at = std::make_shared<size_t>(0);
    return [numbers, at](int) {
        // Past the end, min pins the index to the last number, which is then returned for every
        // later draw.
        const int n = numbers[std::min(*at, numbers.size() - 1)];
        ++*at;
        return n;
    };
}

} // namespace

// The draws 1 to 9 and 98, written one after another, form the new list key 12345678998 for
// notepad.exe. calc.exe is already listed under 77, so it only gets its section. Each section
// holds nine keys in a fixed order, and the CRC 0x80000001 is written as the signed value
// -2147483647.
TEST(RuleDefaults, WritesNineKeysPerRuleAndListsOnlyNewNames) {
    IniFile ini;
    ini.parse("[List]\n77=calc.exe\n");
    QStringList list = ReadPreIniList(ini);

    proc notepad = rule("/usr/bin/", "notepad.exe");
    notepad.Importance = 70;
    notepad.Utilization = 20;
    notepad.MultiProc = true;
    notepad.ReRun = true;
    notepad.CRC = 0x80000001u; // top bit set: written negative
    proc calc = rule("/opt/", "calc.exe");
    calc.Game = true;
    calc.Unknown = true;
    calc.MemOpt = true;
    calc.Zapstart = true;
    const std::vector<proc> rules = {notepad, calc};

    EXPECT_EQ(WriteRuleDefaults(ini, list, rules, playback({1, 2, 3, 4, 5, 6, 7, 8, 9, 98})), 2);
    EXPECT_EQ(ini.text(), "[List]\n"
                          "77=calc.exe\n"
                          "12345678998=notepad.exe\n"
                          "[notepad.exe]\n"
                          "Importance=70\nUtilization=20\nMultiProc=1\nZapstart=0\nMemOpt=0\n"
                          "ReRun=1\nGame=0\nUnknown=0\nCRC=-2147483647\n"
                          "[calc.exe]\n"
                          "Importance=0\nUtilization=0\nMultiProc=0\nZapstart=1\nMemOpt=1\n"
                          "ReRun=0\nGame=1\nUnknown=1\nCRC=0\n");
    EXPECT_EQ(list, QStringList{QStringLiteral("calc.exe")}) << "the list is not extended";
}

// Only two of the seven rules are written. Names with ']' or a line break, a blank name and a rule
// with an empty path are skipped, while '=' and inner spaces in a name are kept.
TEST(RuleDefaults, NamesAreTrimmedOnlyInTheFileAndUnwritableOnesSkipped) {
    IniFile ini;
    QStringList list;
    const std::vector<proc> rules = {
        rule("/opt/", "  Tool.exe \t"), rule("/opt/", "a[1]"), rule("/opt/", "b]"),
        rule("", "nofolder"),           rule("/opt/", "   "),  rule("/opt/", "new\nline"),
        rule("/opt/", "ok name=1"),
    };
    EXPECT_EQ(WriteRuleDefaults(ini, list, rules, playback({0})), 2);
    EXPECT_TRUE(ini.sectionExists("Tool.exe"));
    EXPECT_TRUE(ini.sectionExists("ok name=1"));
    EXPECT_EQ(ReadPreIniList(ini),
              (QStringList{QStringLiteral("Tool.exe"), QStringLiteral("ok name=1")}));
    EXPECT_EQ(rules[0].Name, "  Tool.exe \t") << "the rule keeps its name";
}

TEST(RuleDefaults, ANewKeyNeverReplacesAnotherProgramsLine) {
    IniFile ini;
    ini.parse("[List]\n0000000000=keep.exe\n");
    QStringList list = ReadPreIniList(ini);
    // The first draw gives the key that is taken; the writer draws again.
    WriteRuleDefaults(ini, list, std::vector<proc>{rule("/x/", "new.exe")},
                      playback({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // The old line keeps its value, showing that the taken key was drawn again rather than
    // overwritten.
    EXPECT_EQ(ini.value("List", "0000000000"), "keep.exe");
    EXPECT_EQ(ini.value("List", "1111111111"), "new.exe");
}

// ReadPreIniList trims list values and takes a line without '=' as a name. FindPreIniEntry ignores
// case and returns the first listed spelling. ReadRuleDefaults reads that name's section and uses
// defaults for missing keys, such as Utilization 40 and Unknown false here.
TEST(RuleDefaults, TheNewProcessLookupTakesTheFirstListedSpellingAndItsSection) {
    IniFile ini;
    ini.parse("[List]\n"
              "1=  notepad.exe  \n"
              "2= NOTEPAD.EXE\n"
              "just a name\n"
              "[notepad.exe]\n"
              "Importance=75\nMemOpt=0\nGame=1\nReRun=0\n"
              "[just a name]\n"
              "Utilization=12\n");
    const QStringList list = ReadPreIniList(ini);
    EXPECT_EQ(list, (QStringList{QStringLiteral("notepad.exe"), QStringLiteral("NOTEPAD.EXE"),
                                 QStringLiteral("just a name")}));
    const auto entry = FindPreIniEntry(list, "Notepad.EXE");
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, QStringLiteral("notepad.exe"));
    const RuleDefaults d = ReadRuleDefaults(ini, entry->toStdString());
    EXPECT_EQ(d.Importance, 75);
    EXPECT_EQ(d.Utilization, 40);
    EXPECT_FALSE(d.ReRun);
    EXPECT_FALSE(d.MemOpt);
    EXPECT_TRUE(d.Game);
    EXPECT_FALSE(d.Unknown);
    EXPECT_TRUE(FindPreIniEntry(list, "just a name"));
    EXPECT_FALSE(FindPreIniEntry(list, "calc.exe"));

    // A program without a section gets the defaults of every key.
    const RuleDefaults none = ReadRuleDefaults(ini, "calc.exe");
    EXPECT_EQ(none.Importance, 40);
    EXPECT_TRUE(none.ReRun);
    EXPECT_TRUE(none.MemOpt);
    EXPECT_FALSE(none.MultiProc || none.Zapstart || none.Game || none.Unknown);
}

// The copy under the writable path is read once it exists; until then, the one beside the program
// is read.
TEST(RuleDefaults, TheWritableCopyIsReadFirst) {
    const std::string dir = vtest::makeTempDir("pre");
    const std::string writable = dir + "/data/pre.ini";
    const std::string beside = dir + "/prog/pre.ini";
    EXPECT_EQ(PreIniReadPath(writable, beside), beside);
    vtest::writeFile(writable, "[List]\n");
    EXPECT_EQ(PreIniReadPath(writable, beside), writable);
}

// The rule table is shared, so it is cleared before and after each test to keep appended rules
// from reaching other tests.
class RuleDefaultsForm : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ClearRules();
    }
    void TearDown() override {
        ClearRules();
        FormTest::TearDown();
    }
};

// With no rules the save creates no file. With one rule the menu action writes at once, and
// PreIniList is read before the write without being extended.
TEST_F(RuleDefaultsForm, EachSaveWritesTheFileOnceAndTheMenuCommandSavesAtOnce) {
    auto form = makeForm();
    const std::string dir = vtest::makeTempDir("pre");
    form->PreIniFile = dir + "/pre.ini";
    form->SaveRuleDefaults();
    EXPECT_FALSE(std::filesystem::exists(form->PreIniFile)) << "nothing to write: no file";

    AppendRule(rule("/usr/bin/", "ed"));
    form->CheckBox17->setChecked(false);
    form->SaveCurrentSettingsasDefsNow1->trigger();
    const std::string first = vtest::readFile(form->PreIniFile);
    EXPECT_NE(first.find("[ed]\nImportance=0"), std::string::npos) << first;
    ASSERT_TRUE(form->PreIniList);
    EXPECT_TRUE(form->PreIniList->isEmpty()) << "read before the write, not extended";

    // A second save in the same run lists the new name again, under a new key.
    form->TickRandom = playback({5});
    // Because the list was not extended, this save lists ed a second time, under the key drawn
    // from the fixed fives.
    form->SaveRuleDefaults();
    IniFile ini;
    ASSERT_TRUE(ini.load(form->PreIniFile));
    EXPECT_EQ(ReadPreIniList(ini), (QStringList{QStringLiteral("ed"), QStringLiteral("ed")}));

    // A folder that cannot be written: the error reaches the caller.
    form->PreIniFile = dir + "/missing/pre.ini";
    // The failure reaches the caller as std::runtime_error, with a message that names the path.
    try {
        form->SaveRuleDefaults();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + form->PreIniFile);
    }
}

// Paths holding spaces, quotes, '%', '$' and backquotes are each written. The user entry holds the
// path unchanged, the machine-wide entry is removed, and the desktop file's Exec line holds the
// path as desktopExecQuote quotes it.
TEST(Autorun, TheEntryNamesTheProgramWhateverItsPathHolds) {
    const std::string dir = vtest::makeTempDir("autostart");
    platform::Autostart keys(dir + "/user", dir + "/machine");
    const char* paths[] = {
        "/opt/My Tools/Velmaris", "/opt/say \"hi\"/Velmaris", "/opt/100%/Velmaris",
        "/opt/$HOME/Velmaris",    "/opt/`id`;rm/Velmaris",
    };
    for (const char* path : paths) {
        // A machine-wide entry is set before each path, so every pass checks that it is removed.
        ASSERT_TRUE(keys.writeRunValue(platform::RunScope::Machine, kAutorunName, "/old"));
        ASSERT_TRUE(ApplyAutorun(keys, true, path)) << path;
        EXPECT_EQ(keys.readRunValue(platform::RunScope::User, kAutorunName), path);
        EXPECT_FALSE(keys.readRunValue(platform::RunScope::Machine, kAutorunName))
            << "the machine-wide entry goes";
        const std::string entry = vtest::readFile(dir + "/user/Velmaris.desktop");
        EXPECT_NE(entry.find("\nExec=" + platform::desktopExecQuote(path) + "\n"),
                  std::string::npos)
            << entry;
    }
    // Turning autorun off removes the user entry.
    ASSERT_TRUE(ApplyAutorun(keys, false, paths[0]));
    EXPECT_FALSE(keys.readRunValue(platform::RunScope::User, kAutorunName));
    EXPECT_FALSE(ApplyAutorun(keys, true, "/opt/new\nline")) << "control characters are refused";
}

TEST_F(RuleDefaultsForm, AnUnwritableAutostartFolderDoesNotStopTheStart) {
    const std::string dir = vtest::makeTempDir("autostart");
    // A file sits where the user autostart folder would be, so writing the entry fails. Start-up
    // must still complete, and the failure must be logged.
    vtest::writeFile(dir + "/user", "a file where the folder should be");
    auto form = makeForm();
    form->RunKeys = platform::Autostart(dir + "/user", dir + "/user");
    form->FormCreate();
    EXPECT_TRUE(form->StartupComplete);
    EXPECT_TRUE(form->AutorunFailureLogged);

    form->LogPath = QString::fromStdString(dir + "/Velmaris.LOG");
    form->CheckBox8->setChecked(true);
    form->AutorunFailureLogged = false;
    // After AutorunFailureLogged is reset, switching CheckBox6 four times must add the failure
    // line to the log only once.
    for (bool on : {false, true, false, true})
        form->CheckBox6->setChecked(on);
    int failures = 0;
    for (const QString& line : form->LastLogLines)
        failures += line.contains(QStringLiteral("Failed to set data for 'Velmaris'"));
    EXPECT_EQ(failures, 1) << "logged once";
}
