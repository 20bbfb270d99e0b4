/*
 * Tests the INI model on sample text. Section and key lookups ignore case and take the first
 * match. Integers parse as whole decimal or $/0x hex numbers, or else return the fallback. Writes
 * edit the first matching line and keep all other text as it was, while text that would change how
 * a line reads is refused. The last test saves to disk and checks the file's contents, its
 * permission bits and failure in a missing folder.
 */
#include "app/ini_file.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The sample holds a key before any section, a list section with a loose line, a section repeated
// in another case, quoted and commented keys, and numbers in several forms for the integer test.
const char kSample[] = "; defaults\n"
                       "top=before any section\n"
                       "[List]\n"
                       "123=notepad.exe\n"
                       "  456 =  NOTEPAD.EXE  \n"
                       "loose line\n"
                       "[Notepad.exe]\n"
                       "Importance=70\n"
                       "importance=10\n"
                       "Quoted=\" padded \"\n"
                       "Single='x'\n"
                       "Half=\"open\n"
                       ";Hidden=1\n"
                       "Empty=\n"
                       "[notepad.exe]\n"
                       "Importance=99\n"
                       "Later=only here\n"
                       "[ Spaced ]\n"
                       "Hex=$1F\n"
                       "Hex2=0x20\n"
                       "Neg=-5\n"
                       "AllBits=$FFFFFFFF\n"
                       "Word=12abc\n"
                       "Big=2147483648\n"
                       "Blank=   \n";

} // namespace

TEST(IniFile, ReadsAsProfileFilesDo) {
    IniFile ini;
    ini.parse(kSample);
    const struct {
        const char* section;
        const char* key;
        const char* expected; // nullptr: missing
    } cases[] = {
        {"NOTEPAD.EXE", "IMPORTANCE", "70"}, // names ignore case; first key wins
        {"notepad.exe", "Later", nullptr},   // first section wins, a later one is not read
        {"Notepad.exe", "Quoted", " padded "},
        {"Notepad.exe", "Single", "x"},
        {"Notepad.exe", "Half", "\"open"},
        {"Notepad.exe", "Hidden", nullptr}, // a comment
        {"Notepad.exe", ";Hidden", nullptr},
        {"Notepad.exe", "Empty", ""},
        {"Spaced", "Hex", "$1F"}, // blanks around a section name
        {"List", "456", "NOTEPAD.EXE"},
        {"Missing", "Importance", nullptr},
        {"", "top", nullptr},
    };
    // A null expected means value must return an empty optional. *v in the message is only
    // evaluated when that check fails, that is, when v holds a value.
    for (const auto& c : cases) {
        const auto v = ini.value(c.section, c.key);
        if (c.expected)
            EXPECT_EQ(v, std::string(c.expected)) << c.section << "/" << c.key;
        else
            EXPECT_FALSE(v) << c.section << "/" << c.key << " gave " << *v;
    }
    // sectionLines returns the lines of the first matching section trimmed at both ends. Lines
    // without '=' are included, and blanks inside a line are kept.
    EXPECT_EQ(ini.sectionLines("list"),
              (std::vector<std::string>{"123=notepad.exe", "456 =  NOTEPAD.EXE", "loose line"}));
    EXPECT_TRUE(ini.sectionLines("nothing").empty());
}

// $FFFFFFFF wraps to -1 in int32_t, while a decimal 2147483648 is out of range and returns the
// fallback. Trailing letters and an all-blank value return the fallback too.
TEST(IniFile, IntegersAreWholeNumbersOrTheFallback) {
    IniFile ini;
    ini.parse(kSample);
    const struct {
        const char* key;
        int32_t expected;
    } cases[] = {
        {"Hex", 31},   {"Hex2", 32}, {"Neg", -5},    {"AllBits", -1},
        {"Word", 777}, {"Big", 777}, {"Blank", 777}, {"Missing", 777},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readInteger("Spaced", c.key, 777), c.expected) << c.key;
}

TEST(IniFile, WritesChangeTheFirstMatchAndKeepEverythingElse) {
    IniFile ini;
    // The CRLF endings of the input come back in text(), so line ends are kept as read.
    ini.parse("[A]\r\nx=1\r\n; note\r\n\r\n[b]\r\ny=2\r\n");
    EXPECT_TRUE(ini.writeString("a", "X", "5"));     // replaces the line, whatever the case
    EXPECT_TRUE(ini.writeString("A", "z", "6"));     // after the last line that is not empty
    EXPECT_TRUE(ini.writeInteger("New", "n", -7));   // a new section at the end
    EXPECT_TRUE(ini.writeString("New", "s", "a=b")); // "=" in a value is fine
    EXPECT_EQ(ini.text(),
              "[A]\r\nX=5\r\n; note\r\nz=6\r\n\r\n[b]\r\ny=2\r\n[New]\r\nn=-7\r\ns=a=b\r\n");
    EXPECT_EQ(ini.readString("new", "S", ""), "a=b");
}

// The rows cover a line break, a tab, a ']' or blank section name, an empty key or one holding
// '=', a leading '[' or ';', a CR, and a NUL kept in the value by the explicit length 5. Each is
// refused, and text() must still be unchanged afterwards.
TEST(IniFile, RefusesTextThatWouldChangeWhatALineMeans) {
    IniFile ini;
    ini.parse("[A]\nx=1\n");
    const std::string before = ini.text();
    const struct {
        std::string_view section, key, value;
    } refused[] = {
        {"bad\nname", "k", "v"},
        {"tab\there", "k", "v"},
        {"close]bracket", "k", "v"},
        {"  ", "k", "v"},
        {"A", "", "v"},
        {"A", "k=v", "v"},
        {"A", "[k", "v"},
        {"A", ";k", "v"},
        {"A", "k\r", "v"},
        {"A", "k", "line\nbreak"},
        {"A", "k", std::string_view("nul\0x", 5)},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(ini.writeString(r.section, r.key, r.value)) << r.section << "/" << r.key;
    EXPECT_EQ(ini.text(), before);
    EXPECT_TRUE(ini.writeString("with [open", "k", "v")) << "only ] ends a name";
}

TEST(IniFile, SavesAtomicallyAndPrivately) {
    const std::string dir = vtest::makeTempDir("ini");
    const std::string path = dir + "/pre.ini";
    IniFile ini;
    // load of a missing file returns false but leaves an empty model that can still be written and
    // saved.
    EXPECT_FALSE(ini.load(path)) << "missing: an empty model";
    EXPECT_TRUE(ini.writeString("List", "1", "ed"));
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(vtest::readFile(path), "[List]\n1=ed\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    IniFile again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.readString("list", "1", ""), "ed");
    // Saving into a folder that does not exist must report failure.
    EXPECT_FALSE(again.save(dir + "/missing/pre.ini"));
}
