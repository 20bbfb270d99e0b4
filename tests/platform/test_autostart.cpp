/*
 * Tests the autostart layer, which stores each run value as a desktop entry file named after the
 * value. The paths and program names are quoted for the Exec line on the way in and unquoted on
 * the way back. Each Autostart here is built on temporary user and machine folders, so writes land
 * in those folders; only the default-folder test looks at the real locations. Machine scope writes
 * the machine folder when it can be created or written, and otherwise the user folder, where reads
 * and deletes for that scope then find the entry.
 */
#include "platform/autostart.h"
#include "support/test_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// Masks with 07777 so setuid, setgid and sticky bits count too. lstat reports a symlink itself
// rather than its target, and a missing path yields 0, so a mode check fails instead of throwing.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

} // namespace

// Each row is checked in both directions. The whole path is wrapped in double quotes, and each ",
// $, ` and backslash gets a backslash that is itself doubled, as in \\" for a quote. A % is
// doubled, while ' ; | & < > * ? # ( ) ~ and a leading blank stay as they are inside the quotes.
TEST(Autostart, ExecQuotingRoundTrips) {
    const struct {
        const char* path;
        const char* exec; // as it stands in the file after "Exec="
    } cases[] = {
        {"/usr/bin/velmaris", R"("/usr/bin/velmaris")"},
        {"/opt/My Tools/Velmaris", R"("/opt/My Tools/Velmaris")"},
        {"/opt/say \"hi\"/x", R"("/opt/say \\"hi\\"/x")"},
        {"/opt/100%/x", R"("/opt/100%%/x")"},
        {"/opt/$HOME/x", R"("/opt/\\$HOME/x")"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
        {"/opt/`id`/x", R"("/opt/\\`id\\`/x")"},
        {"/opt/it's;a|b&c>d<e*f?g#h(i)~j", R"("/opt/it's;a|b&c>d<e*f?g#h(i)~j")"},
        {" leading blank", R"(" leading blank")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopExecQuote(c.path), c.exec) << c.path;
        EXPECT_EQ(desktopExecUnquote(c.exec), c.path) << c.exec;
    }
}

// Only the first word of a foreign Exec line is taken, and field codes such as %U are dropped. An
// unterminated quote, a line holding only a field code, an empty line and an empty quoted string
// give no program.
TEST(Autostart, ExecOfForeignEntriesGivesTheProgram) {
    const struct {
        const char* exec;
        const char* program; // nullptr: no program path
    } cases[] = {
        {"/usr/bin/foo %U", "/usr/bin/foo"},
        {"  foo --bar", "foo"},
        {R"("/a b/c" --x "y")", "/a b/c"},
        {R"(/a\sb)", "/a"}, // \s is a blank of the string level: two words
        {R"("/unterminated)", nullptr},
        {"%U", nullptr},
        {"", nullptr},
        {R"("")", nullptr},
    };
    for (const auto& c : cases) {
        const auto program = desktopExecUnquote(c.exec);
        if (c.program)
            EXPECT_EQ(program, c.program) << c.exec;
        else
            EXPECT_FALSE(program) << c.exec << " gave " << *program;
    }
}

TEST(Autostart, UserEntriesAreWrittenReadListedAndDeleted) {
    // The folder lies two levels below a fresh temporary directory, so the first write must create
    // the missing parents.
    const std::string user = vtest::makeTempDir("home") + "/config/autostart";
    Autostart run(user, vtest::makeTempDir("etc") + "/autostart");
    const std::string path = "/opt/My $Tools/100% \"sure\"/Velmaris";
    ASSERT_TRUE(run.writeRunValue(RunScope::User, "Velmaris", path));
    ASSERT_TRUE(
        run.writeRunValue(RunScope::User, "VelmarisReRunmy tool.exe", "/usr/bin/my tool.exe"));
    ASSERT_TRUE(run.writeRunValue(RunScope::User, "Velmaris", path)); // replaced, not doubled

    // In user scope the folder is 0700 and the entry 0600.
    EXPECT_EQ(modeOf(user), 0700u);
    EXPECT_EQ(modeOf(user + "/Velmaris.desktop"), 0600u);
    EXPECT_EQ(vtest::readFile(user + "/Velmaris.desktop"),
              "[Desktop Entry]\nType=Application\nName=Velmaris\nExec=" + desktopExecQuote(path) +
                  "\n");
    EXPECT_EQ(run.readRunValue(RunScope::User, "Velmaris"), path);
    EXPECT_EQ(run.listRunValues(RunScope::User),
              (std::vector<std::string>{"Velmaris", "VelmarisReRunmy tool.exe"}));

    EXPECT_TRUE(run.deleteRunValue(RunScope::User, "Velmaris"));
    EXPECT_FALSE(run.deleteRunValue(RunScope::User, "Velmaris"));
    EXPECT_FALSE(run.readRunValue(RunScope::User, "Velmaris"));
    EXPECT_EQ(run.listRunValues(RunScope::User),
              (std::vector<std::string>{"VelmarisReRunmy tool.exe"}));
    // An entry whose Exec was edited by hand still yields its program.
    ASSERT_TRUE(vtest::writeFile(user + "/Edited.desktop",
                                 "# note\n[Other]\nExec=/wrong\n[Desktop Entry]\nName=Edited\n"
                                 "Exec = /usr/bin/edited --flag\n"));
    // The reader skips comment lines and other groups, takes Exec only from the [Desktop Entry]
    // group, allows blanks around '=', and returns the first word.
    EXPECT_EQ(run.readRunValue(RunScope::User, "Edited"), "/usr/bin/edited");
}

// Control characters (newline, CR, tab, DEL) or an empty path, and a name with a newline, a slash
// or no text, are refused in both scopes.
TEST(Autostart, ControlCharactersAndSlashesAreRefused) {
    const std::string user = vtest::makeTempDir("home") + "/autostart";
    Autostart run(user, vtest::makeTempDir("etc"));
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"Velmaris", "/opt/a\nExec=/bin/evil"},
        {"Velmaris", "/opt/a\rb"},
        {"Velmaris", "/opt/a\tb"},
        {"Velmaris", "/opt/a\x7F"},
        {"Velmaris", ""},
        {"Vel\nmaris", "/opt/a"},
        {"../../escape", "/opt/a"},
        {"sub/name", "/opt/a"},
        {"", "/opt/a"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(run.writeRunValue(RunScope::User, c.name, c.path)) << c.name << c.path;
        EXPECT_FALSE(run.writeRunValue(RunScope::Machine, c.name, c.path)) << c.name << c.path;
    }
    // The refusal comes before any folder is made.
    EXPECT_FALSE(exists(user)) << "nothing was written";
    EXPECT_FALSE(run.readRunValue(RunScope::User, "../../escape"));
    EXPECT_FALSE(run.deleteRunValue(RunScope::User, "sub/name"));
}

// A missing machine folder whose parent can be created is still chosen. The entry is then visible
// only in machine scope, and the user folder is never created.
TEST(Autostart, MachineScopeWritesTheMachineFolderWhenItCan) {
    const std::string user = vtest::makeTempDir("home") + "/autostart";
    const std::string machine = vtest::makeTempDir("etc") + "/xdg/autostart";
    Autostart run(user, machine);
    EXPECT_EQ(run.folderFor(RunScope::Machine), machine) << "missing but creatable";
    ASSERT_TRUE(run.writeRunValue(RunScope::Machine, "VelmarisStartscout", "/opt/v/Startscout"));
    // Every user's session reads the machine-wide entry.
    EXPECT_EQ(modeOf(machine + "/VelmarisStartscout.desktop"), 0644u);
    EXPECT_EQ(run.readRunValue(RunScope::Machine, "VelmarisStartscout"), "/opt/v/Startscout");
    EXPECT_FALSE(run.readRunValue(RunScope::User, "VelmarisStartscout"));
    EXPECT_FALSE(exists(user));
}

TEST(Autostart, MachineScopeFallsBackToTheUserFolder) {
    // The machine folder cannot be made: a regular file stands in its way.
    const std::string etc = vtest::makeTempDir("etc");
    ASSERT_TRUE(vtest::writeFile(etc + "/xdg", "not a folder"));
    const std::string user = vtest::makeTempDir("home") + "/autostart";
    Autostart run(user, etc + "/xdg/autostart");
    // A regular file in the path makes the machine folder impossible to create, so folderFor
    // answers with the user folder. The entry gets the user mode 0600, and reading and deleting
    // for machine scope find it there.
    EXPECT_EQ(run.folderFor(RunScope::Machine), user);
    ASSERT_TRUE(run.writeRunValue(RunScope::Machine, "VelmarisStartscout", "/opt/v/Startscout"));
    EXPECT_EQ(modeOf(user + "/VelmarisStartscout.desktop"), 0600u);
    EXPECT_EQ(run.readRunValue(RunScope::Machine, "VelmarisStartscout"), "/opt/v/Startscout");
    EXPECT_TRUE(run.deleteRunValue(RunScope::Machine, "VelmarisStartscout"));
    EXPECT_FALSE(exists(user + "/VelmarisStartscout.desktop"));
}

TEST(Autostart, MachineScopeOfAnUnprivilegedUserFallsBack) {
    // The machine folder exists but belongs to root; the writer is not root.
    const std::string machine = vtest::makeTempDir("etc");
    const std::string home = vtest::makeTempDir("home");
    ASSERT_EQ(chmod(machine.c_str(), 0755), 0);
    // As root, permissions would not stop the write, so the child drops to uid and gid 65534. The
    // home folder is handed to that user and the temporary root opened to 0755 so it can reach its
    // folders. Otherwise the machine folder is made read-only with 0555.
    const uid_t nobody = 65534;
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(vtest::TestEnv::root().c_str(), 0755), 0);
        ASSERT_EQ(chown(home.c_str(), nobody, nobody), 0);
    } else {
        ASSERT_EQ(chmod(machine.c_str(), 0555), 0);
    }
    // The write runs in a forked child so the change of user stays out of the test process. Exit
    // code 10 means dropping privileges failed and 11 means the write failed. _exit skips the
    // parent's exit handlers and buffered output in the child.
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(10);
        Autostart run(home + "/autostart", machine);
        _exit(run.writeRunValue(RunScope::Machine, "VelmarisStartscout", "/opt/v/Startscout") ? 0
                                                                                              : 11);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(exists(machine + "/VelmarisStartscout.desktop"));
    EXPECT_TRUE(exists(home + "/autostart/VelmarisStartscout.desktop"));
    // Undoes the 0555 from the non-root branch.
    chmod(machine.c_str(), 0755);
}

// The user default is XDG_CONFIG_HOME plus /autostart. /etc/xdg/autostart is asserted only under
// root, because for other users the machine scope may fall back to the user folder.
TEST(Autostart, DefaultFolders) {
    Autostart run;
    EXPECT_EQ(run.folderFor(RunScope::User),
              std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart");
    if (geteuid() == 0) {
        EXPECT_EQ(run.folderFor(RunScope::Machine), "/etc/xdg/autostart");
    }
}
