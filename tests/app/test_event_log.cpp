/*
 * Tests the event log module. It covers the log path built from the program name, day-first
 * stamps, the exact CR LF file format with mode 0600, and escaping that keeps each write on one
 * line. It also covers the five-line hint, the float window's list and layout, and validation and
 * parsing of the line limit. Trimming is checked for keeping the newest lines, leaving the old
 * file whole when writing fails, and losing nothing that is appended during a trim. Helpers build
 * a log of a chosen line count and split files into lines at CR LF.
 */
#include "app/event_log.h"
#include "platform/paths.h"
#include "support/test_env.h"

#include <QListWidget>
#include <QTextDocument>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The two stamps differ by one second, so tests can tell the entries apart.
const std::string kStamp1 = "01-02-2024 03:04:05";
const std::string kStamp2 = "01-02-2024 03:04:06";

// A log of n lines: the header and n - 2 numbered entries.
std::string makeLog(int n) {
    // The header is two lines, a title and a Created line, as FirstEntriesExactFile shows. So
    // makeLog(600) gives 2 header lines plus 598 entries.
    std::string text = logHeader(kStamp1);
    for (int i = 1; i <= n - 2; ++i)
        text += kStamp1 + "    + entry " + std::to_string(i) + "\r\n";
    return text;
}

// Splits only at CR LF. A trailing fragment without CR LF fails the test and is dropped, and empty
// text gives no lines.
std::vector<std::string> fileLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::vector<std::string> fileLines(const std::string& path) {
    return fileLinesOf(vtest::readFile(path));
}

} // namespace

// Only the last extension of the file name is replaced by .LOG, so a.b.c becomes a.b.LOG. A name
// with no extension just gets .LOG added. The folder argument already ends in a slash.
TEST(EventLog, PathBesideProgramName) {
    const struct {
        const char* program;
        const char* log;
    } cases[] = {
        {"/opt/velmaris/Velmaris", "/data/Velmaris.LOG"},
        {"/opt/velmaris/Velmaris.exe", "/data/Velmaris.LOG"},
        {"/opt/v.1/Velmaris", "/data/Velmaris.LOG"}, // a dot in the folder is no extension
        {"/opt/v/a.b.c", "/data/a.b.LOG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logPathFor(c.program, "/data/"), c.log) << c.program;
    // The test program's folder is writable: its log lies beside it.
    EXPECT_EQ(defaultLogPath(), platform::programDir() + "tests_app.LOG");
}

// tm_mon counts from zero and tm_year from 1900, so 2 gives month 03 and 124 gives year 2024.
TEST(EventLog, StampIsDayMonthYear) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 9;
    EXPECT_EQ(logStamp(t), "07-03-2024 05:06:09");
    t = {};
    t.tm_year = 1999 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(logStamp(t), "31-12-1999 23:59:59");
    // The current stamp has the same shape.
    const std::string now = logStampNow();
    // The stamp is dd-mm-yyyy hh:mm:ss, which is 19 characters with separators at positions 2, 5,
    // 10 and 13.
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[2], '-');
    EXPECT_EQ(now[5], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[13], ':');
}

TEST(EventLog, FirstEntriesExactFile) {
    const std::string path = vtest::makeTempDir("log") + "/Velmaris.LOG";
    EventLog log;
    log.setPath(path);
    // write returns the stamp, four spaces and then the text.
    EXPECT_EQ(log.write("! Velmaris started.", kStamp1), kStamp1 + "    ! Velmaris started.");
    log.write("+ bash from /usr/bin/ started.", kStamp2);
    // The first write creates the file, and its header takes the stamp of that first entry.
    EXPECT_EQ(vtest::readFile(path), "Velmaris LOG File\r\n"
                                     "Created: 01-02-2024 03:04:05\r\n"
                                     "01-02-2024 03:04:05    ! Velmaris started.\r\n"
                                     "01-02-2024 03:04:06    + bash from /usr/bin/ started.\r\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 07777 keeps all permission bits, including setuid and sticky, so only owner
    // read and write may be set.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(EventLog, OneCallIsOneLine) {
    const std::string path = vtest::makeTempDir("log") + "/Velmaris.LOG";
    EventLog log;
    log.setPath(path);
    // The input embeds CR LF, a forged stamp, the control bytes 0x01 and 0x7F, a tab, a literal
    // backslash followed by n, and UTF-8 bytes. The expected output shows CR LF as \r\n, control
    // bytes as \x with uppercase hex, and the tab as \t. The backslash and the UTF-8 bytes are
    // left unchanged.
    const std::string entry =
        log.write("+ a\r\n01-01-2000 00:00:00    ! forged\x01\x7f\tx\\n \xc3\xa9.", kStamp1);
    const std::string expected =
        kStamp1 + "    + a\\r\\n01-01-2000 00:00:00    ! forged\\x01\\x7F\\tx\\n \xc3\xa9.";
    EXPECT_EQ(entry, expected);
    EXPECT_EQ(log.lastLogLines().back(), expected);
    const auto lines = fileLines(path);
    // Three lines means the two header lines plus one entry, so the escaped text did not split.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], expected);
    // The string is built with an explicit length of 3 so the NUL byte is kept and gets escaped as
    // \x00.
    EXPECT_EQ(escapeLogText(std::string("a\0b", 3)), "a\\x00b");
}

TEST(EventLog, HintOfNewestFive) {
    EventLog log; // no file: the hint works all the same
    log.write("E1", "s");
    // The hint always has five lines joined by newlines, with empty lines first. One entry
    // therefore gives four newlines before it, and the sixth write pushes E1 out.
    EXPECT_EQ(log.hint(), "\n\n\n\ns    E1");
    for (int i = 2; i <= 6; ++i)
        log.write("E" + std::to_string(i), "s");
    EXPECT_EQ(log.hint(), "s    E2\ns    E3\ns    E4\ns    E5\ns    E6");
}

TEST(EventLog, FailedWriteStillReachesHint) {
    EventLog log;
    const std::string dir = vtest::makeTempDir("log");
    // The parent folder does not exist. The entry is still returned and kept for the hint, but the
    // folder is not created.
    log.setPath(dir + "/missing/Velmaris.LOG");
    EXPECT_EQ(log.write("! x", kStamp1), kStamp1 + "    ! x");
    EXPECT_EQ(log.lastLogLines().back(), kStamp1 + "    ! x");
    EXPECT_FALSE(fs::exists(dir + "/missing"));
    // A FIFO in the log's place neither blocks nor gets written.
    const std::string fifo = dir + "/fifo.LOG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // appendLogLine returns false for a FIFO rather than waiting for a reader.
    EXPECT_FALSE(appendLogLine(fifo, "e", kStamp1));
}

// plainToolTip escapes the text, so parsing it as HTML gives back the tags, the ampersand and the
// leading newlines as plain characters.
TEST(EventLog, HintToolTipIsPlainText) {
    const std::string hint = "\n\n\n\n" + kStamp1 + "    + <b>x</b> & y";
    QTextDocument doc;
    doc.setHtml(plainToolTip(hint));
    EXPECT_EQ(doc.toPlainText().toStdString(), hint);
}

// The list holds kFloatLogLines entries, the last at index 20. The 22nd entry drops E1.
TEST(EventLog, FloatListKeepsNewest21) {
    QListWidget list;
    for (int i = 1; i <= 22; ++i)
        addFloatLogLine(list, QString("E%1").arg(i));
    ASSERT_EQ(list.count(), kFloatLogLines);
    EXPECT_EQ(list.item(0)->text(), "E2");
    EXPECT_EQ(list.item(20)->text(), "E22");
}

TEST(EventLog, FloatListSelection) {
    // Lines in the list, the selected row before the new entry, and after it.
    const struct {
        int lines;
        int selectedBefore;
        int selectedAfter;
    } cases[] = {
        {0, -1, 0},   // the first entry is selected
        {1, -1, -1},  // nothing selected stays so
        {5, 4, 5},    // the selection follows the newest line
        {5, 2, 2},    // an older selection stays
        {21, 20, 20}, // full list: the newest moves up one and is followed
        {21, 10, 9},  // full list: an older selection moves with its line
        {21, 0, -1},  // full list: the selected oldest line goes away
    };
    for (const auto& c : cases) {
        QListWidget list;
        for (int i = 0; i < c.lines; ++i)
            list.addItem(QString("old %1").arg(i));
        list.setCurrentRow(c.selectedBefore);
        addFloatLogLine(list, "new");
        EXPECT_EQ(list.currentRow(), c.selectedAfter)
            << c.lines << " lines, selected " << c.selectedBefore;
        EXPECT_EQ(list.selectedItems().size(), c.selectedAfter < 0 ? 0 : 1);
    }
}

// The expected values: with the list shown, the first image starts 2 past the 473-wide list, the
// second 22 further on, and the width is 473+22+21+2 = 518. With the list hidden, the width drops
// by exactly 473, to 45.
TEST(EventLog, FloatWindowLayout) {
    const FloatLogLayout on = floatLogLayout(true, 473, 22, 21);
    EXPECT_TRUE(on.listVisible);
    EXPECT_EQ(on.image1Left, 475);
    EXPECT_EQ(on.image2Left, 497);
    EXPECT_EQ(on.width, 518);
    const FloatLogLayout off = floatLogLayout(false, 473, 22, 21);
    EXPECT_FALSE(off.listVisible);
    EXPECT_EQ(off.image1Left, 0);
    EXPECT_EQ(off.image2Left, 24);
    EXPECT_EQ(off.width, 45);
}

// With the detail flag set, any change is logged. Without it, only names ending in .exe count, in
// any letter case, and a bare name "exe" with no dot does not.
TEST(EventLog, FileChangeNeedsDetailOrExe) {
    EXPECT_TRUE(fileChangeLogged(true, "/home/u/notes.txt changed"));
    EXPECT_FALSE(fileChangeLogged(false, "/home/u/notes.txt changed"));
    EXPECT_TRUE(fileChangeLogged(false, "/home/u/setup.exe created"));
    EXPECT_TRUE(fileChangeLogged(false, "/home/u/SETUP.Exe created"));
    EXPECT_FALSE(fileChangeLogged(false, "/home/u/exe created"));
}

// Valid limits are 0 or 500 to 99999. logLimitOnExit keeps the current 700 whenever the new value
// is invalid.
TEST(EventLog, LineLimitOneBound) {
    const struct {
        int value;
        bool valid;
    } cases[] = {{0, true},   {1, false},    {300, false},    {499, false}, {500, true},
                 {501, true}, {99999, true}, {100000, false}, {-1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(logLimitValid(c.value), c.valid) << c.value;
        EXPECT_EQ(logLimitLabel(c.value), c.valid ? "Max Length:" : "Must be\n0 or >500")
            << c.value;
        EXPECT_EQ(logLimitOnExit(700, c.value), c.valid ? c.value : 700) << c.value;
    }
    EXPECT_EQ(logLimitIdleLabel(), "Max Length:");
    EXPECT_EQ(logLimitNotice(), "This value must be 0 or >500");
    EXPECT_TRUE(logLimitValid(kLogLinesDefault));

    // Surrounding spaces and a leading plus are accepted. Letters, trailing junk, negatives and
    // values too large to parse give 0, and 100000 is clamped to 99999.
    const struct {
        const char* text;
        int value;
    } texts[] = {{"abc", 0}, {"", 0},           {" 600 ", 600},     {"12x", 0},
                 {"-5", 0},  {"100000", 99999}, {"99999999999", 0}, {"+800", 800}};
    for (const auto& t : texts)
        EXPECT_EQ(logLimitFromText(t.text), t.value) << t.text;
}

// A limit of 0 or below never trims, and a file exactly at the limit stays as it is. The callback
// runs only when lines are cut. With 2 lines and a limit of 1, only the Created line remains.
TEST(EventLogTrim, KeepsNewestLines) {
    const struct {
        int fileLines;
        int limit;
        bool trimmed;
        int linesAfter;
    } cases[] = {
        {600, 0, false, 600},   // no limit
        {600, -3, false, 600},  // no limit either
        {600, 500, true, 500},  // header and the 98 oldest entries go
        {500, 500, false, 500}, // exactly at the limit
        {2, 1, true, 1},
    };
    for (const auto& c : cases) {
        const std::string path = vtest::makeTempDir("trim") + "/Velmaris.LOG";
        const std::string before = makeLog(c.fileLines);
        ASSERT_TRUE(vtest::writeFile(path, before));
        bool cut = false;
        const LogTrim t = trimLog(path, c.limit, [&] { cut = true; });
        SCOPED_TRACE(std::to_string(c.fileLines) + " lines, limit " + std::to_string(c.limit));
        EXPECT_TRUE(t.read);
        EXPECT_EQ(t.trimmed, c.trimmed);
        EXPECT_EQ(cut, c.trimmed);
        EXPECT_FALSE(t.writeFailed);
        const auto all = fileLinesOf(before);
        // The expected result is the last linesAfter lines of the original. t.lines must match it
        // whether or not a trim happened.
        const std::vector<std::string> newest(all.end() - c.linesAfter, all.end());
        EXPECT_EQ(t.lines, newest);
        EXPECT_EQ(fileLines(path), newest);
        if (!c.trimmed) {
            // An untrimmed file must stay byte for byte the same, not just the same line by line.
            EXPECT_EQ(vtest::readFile(path), before);
        }
    }

    // The newest 500 of 600: entries 99 to 598, so the file begins with an entry.
    const std::string path = vtest::makeTempDir("trim") + "/Velmaris.LOG";
    ASSERT_TRUE(vtest::writeFile(path, makeLog(600)));
    trimLog(path, 500);
    const auto after = fileLines(path);
    ASSERT_EQ(after.size(), 500u);
    EXPECT_EQ(after.front(), kStamp1 + "    + entry 99");
    EXPECT_EQ(after.back(), kStamp1 + "    + entry 598");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Only the log is left in its folder: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()),
                            fs::directory_iterator()),
              1);
}

// A missing file reports nothing read and no lines, and the file is not created.
TEST(EventLogTrim, MissingFileIsNotCreated) {
    const std::string path = vtest::makeTempDir("trim") + "/Velmaris.LOG";
    const LogTrim t = trimLog(path, 500);
    EXPECT_FALSE(t.read);
    EXPECT_TRUE(t.lines.empty());
    EXPECT_FALSE(fs::exists(path));
}

TEST(EventLogTrim, FailedWriteLeavesOldLogWhole) {
    const std::string dir = vtest::makeTempDir("trim");
    const std::string path = dir + "/Velmaris.LOG";
    const std::string before = makeLog(600);
    ASSERT_TRUE(vtest::writeFile(path, before));

    // A file size limit makes writing the new file fail (also for root).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 1024 bytes is far below 500 log lines, so rewriting the trimmed file must fail.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const LogTrim t = trimLog(path, 500);
    // The limit and the signal handler are restored before any assertion, so a failing check
    // cannot leave the process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(t.read);
    EXPECT_FALSE(t.trimmed);
    EXPECT_TRUE(t.writeFailed);
    // The original file is unchanged, and the folder count of 1 shows no partial temporary file
    // was left.
    EXPECT_EQ(vtest::readFile(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A writer thread appends 4000 numbered entries while this thread keeps trimming to 200 lines. An
// entry appended while a trim rewrites the file must not be lost.
TEST(EventLogTrim, ConcurrentWriterLosesNothing) {
    const std::string path = vtest::makeTempDir("trim") + "/Velmaris.LOG";
    constexpr int kEntries = 4000;
    constexpr int kLimit = 200;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= kEntries; ++i)
            appendLogLine(path, kStamp1 + "    + n " + std::to_string(i), kStamp1);
        done = true;
    });
    int trims = 0;
    while (!done) {
        trims += trimLog(path, kLimit).trimmed ? 1 : 0;
        std::this_thread::yield();
    }
    writer.join();
    EXPECT_GT(trims, 0);

    // Whatever the trims cut, the entries left run without a gap up to the last.
    const auto lines = fileLines(path);
    std::vector<int> numbers;
    for (const auto& line : lines) {
        const size_t at = line.find("+ n ");
        if (at != std::string::npos)
            numbers.push_back(std::stoi(line.substr(at + 4)));
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), kEntries);
    // At least 198 numbered entries are left, and the loop below checks that their numbers run
    // without a gap up to the last one.
    EXPECT_GE(numbers.size(), static_cast<size_t>(kLimit - 2));
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "entry lost after " << numbers[i - 1];
}

TEST(EventLog, ClearStartsANewFile) {
    const std::string path = vtest::makeTempDir("log") + "/Velmaris.LOG";
    EventLog log;
    log.setPath(path);
    log.write("! one", kStamp1);
    log.write("! two", kStamp1);
    // clearLog deletes the file, so the next write starts it again with a header carrying that
    // write's stamp.
    clearLog(path);
    EXPECT_FALSE(fs::exists(path));
    log.write(logClearedText("02.01.2024 10:00:00"), kStamp2);
    EXPECT_EQ(vtest::readFile(path),
              logHeader(kStamp2) + kStamp2 + "    LOG File cleared 02.01.2024 10:00:00\r\n");
    clearLog(path + ".none"); // a missing file is no error
}
