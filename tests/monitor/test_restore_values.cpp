// Restore values in the user's autostart folder (the test's own private
// one): written for ruled programs, overwritten, deleted when they stop but
// kept while the session ends, never deleted for our own name, and cleaned up
// by Timer5.
#include "pass_fixture.h"
#include "platform/autostart.h"
#include "platform/paths.h"

#include <filesystem>

using namespace passes;

namespace {

// A level-40 rule whose ReRun flag asks for a restore value; pass false for a rule without one.
proc restorable(const std::string& name, const std::string& path, bool reRun = true) {
    proc r = rule(name, path, 40);
    r.ReRun = reRun;
    return r;
}

// Reads the user run value named by the prefix plus the program name, or nothing when there is
// none.
std::optional<std::string> entry(const std::string& name) {
    return platform::Autostart().readRunValue(platform::RunScope::User, "VelmarisReRun" + name);
}

// The desktop file behind such a value in the private autostart folder.
std::string entryFile(const std::string& name) {
    return platform::configHome() + "/autostart/VelmarisReRun" + name + ".desktop";
}

} // namespace

using RestoreValues = PassTest;

TEST_F(RestoreValues, WrittenForRuledProgramsWithRestoreAndOverwritten) {
    auto form = start();
    // AppendRule returns the new rule's index; value() throws if the rule was refused.
    const uint32_t ed = AppendRule(restorable("ed", "/usr/bin/")).value();
    const uint32_t ed2 = AppendRule(restorable("ed", "/opt/ed/")).value();
    const uint32_t vi = AppendRule(restorable("vi", "/usr/bin/", false)).value();
    proc off = restorable("ld", "/usr/bin/");
    off.Unknown = true;
    const uint32_t ld = AppendRule(off).value();
    // One tick gives each process a table entry, which WriteReRunValue takes by index.
    tick(*form, {fp(301, "/usr/bin/ed"), fp(302, "/opt/ed/ed"), fp(303, "/usr/bin/vi"),
                 fp(304, "/usr/bin/ld"), fp(305, "/usr/bin/my prog $1")});

    // The value holds the full program path, folder plus name.
    form->WriteReRunValue(entryOf(*form, 301), ed);
    EXPECT_EQ(entry("ed"), "/usr/bin/ed");
    // Quoted for the desktop entry: blanks and "$" stay part of the path.
    const uint32_t odd = AppendRule(restorable("my prog $1", "/usr/bin/")).value();
    form->WriteReRunValue(entryOf(*form, 305), odd);
    EXPECT_EQ(entry("my prog $1"), "/usr/bin/my prog $1");
    // In the file, the path is double-quoted and the dollar sign escaped with a backslash. The
    // desktop entry rule for string values doubles that backslash, so two backslashes come before
    // the $.
    EXPECT_NE(vtest::readFile(entryFile("my prog $1")).find("Exec=\"/usr/bin/my prog \\\\$1\""),
              std::string::npos);

    // The same file name from another folder shares the value; the last wins.
    form->WriteReRunValue(entryOf(*form, 302), ed2);
    EXPECT_EQ(entry("ed"), "/opt/ed/ed");

    form->WriteReRunValue(entryOf(*form, 303), vi);
    form->WriteReRunValue(entryOf(*form, 304), ld);
    form->WriteReRunValue(entryOf(*form, 301), std::nullopt);
    EXPECT_FALSE(entry("vi")) << "no restore";
    EXPECT_FALSE(entry("ld")) << "inactive rule";
}

TEST_F(RestoreValues, NamesOrFoldersWithControlCharactersAreRefused) {
    auto form = start();
    // A newline in the name or an escape character in the folder would break the line structure of
    // the desktop file.
    const uint32_t bad = AppendRule(restorable("evil\nExec=rm", "/usr/bin/")).value();
    const uint32_t badDir = AppendRule(restorable("ok", "/usr/bin\x1b/")).value();
    tick(*form, {fp(301, "/usr/bin/evil\nExec=rm"), fp(302, "/usr/bin\x1b/ok")});
    form->WriteReRunValue(entryOf(*form, 301), bad);
    form->WriteReRunValue(entryOf(*form, 302), badDir);
    EXPECT_FALSE(entry("ok"));
    // With ec, the directory listing reports errors instead of throwing.
    std::error_code ec;
    for (const auto& f :
         std::filesystem::directory_iterator(platform::configHome() + "/autostart", ec))
        EXPECT_FALSE(f.path().filename().string().starts_with("VelmarisReRunevil")) << f.path();
}

TEST_F(RestoreValues, DeletedWhenTheProgramStopsExceptWhileTheSessionEnds) {
    auto form = start();
    const uint32_t ed = AppendRule(restorable("ed", "/usr/bin/")).value();
    const uint32_t vi = AppendRule(restorable("vi", "/usr/bin/", false)).value();
    const uint32_t own = AppendRule(restorable("Velmaris", "/opt/v/")).value();
    tick(*form, {fp(301, "/usr/bin/ed"), fp(302, "/usr/bin/vi")});
    form->WriteReRunValue(entryOf(*form, 301), ed);
    // The own process sits at PID kOwn; its value is written through the rule for the program's
    // own name.
    form->WriteReRunValue(entryOf(*form, kOwn), own);
    ASSERT_TRUE(entry("ed") && entry("Velmaris"));
    // Written directly, because the vi rule has no restore and would write nothing.
    platform::Autostart().writeRunValue(platform::RunScope::User, "VelmarisReRunvi", "/usr/bin/vi");

    // While the session ends, a stopping program keeps its value so it can run again at the next
    // logon.
    form->SessionEnding = true;
    form->DeleteReRunValue(QStringLiteral("ed"), ed);
    EXPECT_TRUE(entry("ed")) << "kept for the next logon";
    form->SessionEnding = false;

    form->DeleteReRunValue(QStringLiteral("vi"), vi);
    EXPECT_TRUE(entry("vi")) << "a rule without restore deletes nothing";
    form->DeleteReRunValue(QStringLiteral("vi"), std::nullopt);
    EXPECT_TRUE(entry("vi")) << "no rule: nothing";
    // Every letter case of the own name is spared.
    for (const char* name : {"Velmaris", "VELMARIS", "velmaris"})
        form->DeleteReRunValue(QString::fromLatin1(name), own);
    EXPECT_TRUE(entry("Velmaris")) << "our own name is never deleted";

    form->DeleteReRunValue(QStringLiteral("ed"), ed);
    EXPECT_FALSE(entry("ed"));
    // Deleting a value that no longer exists must pass quietly.
    form->DeleteReRunValue(QStringLiteral("ed"), ed); // already gone: no error
}

TEST_F(RestoreValues, TheCleanUpDeletesValuesOfProgramsThatNoLongerRun) {
    auto form = start();
    tick(*form, {fp(301, "/usr/bin/ed")});
    platform::Autostart autostart;
    const auto user = platform::RunScope::User;
    autostart.writeRunValue(user, "VelmarisReRuned", "/USR/BIN/ED"); // letter case aside
    autostart.writeRunValue(user, "VelmarisReRunvi", "/usr/bin/vi");
    autostart.writeRunValue(user, "Velmaris", "/opt/v/Velmaris");    // the program's own value
    autostart.writeRunValue(user, "velmarisrerunvi", "/usr/bin/vi"); // not ours: other case
    // A desktop file with no Exec line.
    ASSERT_TRUE(vtest::writeFile(platform::configHome() + "/autostart/VelmarisReRunbroken.desktop",
                                 "[Desktop Entry]\nType=Application\n"));

    // The clean-up looks at every value with the prefix and deletes those whose program is not
    // running.
    form->Timer5Timer();
    EXPECT_TRUE(autostart.readRunValue(user, "VelmarisReRuned"));
    // vi is not running, so its value goes.
    EXPECT_FALSE(autostart.readRunValue(user, "VelmarisReRunvi"));
    // The file with no program to run is removed as well.
    EXPECT_FALSE(std::filesystem::exists(entryFile("broken")));
    // The program's own value carries no prefix and is left alone.
    EXPECT_TRUE(autostart.readRunValue(user, "Velmaris"));
    // The prefix is compared with its letter case, so this value is not treated as one of ours.
    EXPECT_TRUE(autostart.readRunValue(user, "velmarisrerunvi"));
}
