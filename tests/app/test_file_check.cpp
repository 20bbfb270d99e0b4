/*
 * Tests the sum used to notice changed program files, the per-rule check that compares it with a
 * stored value, and the warning dialog that asks the user what to do. checkCRC is tested on its
 * own for values, files spanning several chunks and paths that are not regular files. checkRuleCRC
 * is driven through RuleCheck, which records log lines and questions and plays back queued
 * answers. The Yes to All and No to All answers live in the FileCheckFlags of one RuleCheck, so
 * they carry over only between runs on the same object. The dialog test presses buttons from a
 * zero-delay timer that fires inside the modal loop.
 */
#include "app/file_check.h"
#include "app/file_check_dialog.h"
#include "support/test_env.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// The expected sums follow one rule, which the case comments trace: the size plus each byte read
// as signed, modulo 2^32, with a result of 0 replaced by 1.
TEST(CheckCRC, Values) {
    const struct {
        std::string content;
        uint32_t sum;
    } cases[] = {
        {"", 1},                   // size 0 and no bytes: 0 becomes 1
        {"abc", 297},              // 3 + 97 + 98 + 99
        {"\xff", 1},               // 1 + (-1) = 0, becomes 1
        {"\x80", 0xFFFFFF81u},     // 1 - 128, modulo 2^32
        {std::string(3, '\0'), 3}, // the size alone
    };
    const std::string dir = vtest::makeTempDir("crc");
    int n = 0;
    for (const auto& c : cases) {
        // The pre-increment names the files f1, f2 and so on, and the same n printed on failure
        // identifies the failing case.
        const std::string path = dir + "/f" + std::to_string(++n);
        ASSERT_TRUE(vtest::writeFile(path, c.content));
        EXPECT_EQ(checkCRC(path), c.sum) << n;
    }
}

TEST(CheckCRC, FileAcrossChunks) {
    // 2.5 pieces, with bytes of both signs and one at the first byte of the
    // second piece that would be missed if a piece were cut short.
    std::string data(2 * kCheckCrcChunk + kCheckCrcChunk / 2, '\0');
    // A fixed formula spreads byte values over the whole range, so bytes of both signs appear in
    // every chunk.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7919 + 13) % 256);
    // The byte is set after the fill so the first byte of the second chunk has a known, positive
    // value whatever the formula put there.
    data[kCheckCrcChunk] = static_cast<char>(0x7F);
    // The expectation is computed independently: start at the size and add each byte as signed
    // char. int64_t holds the running sum without overflow, and the cast to uint32_t in the
    // comparison applies the modulo.
    int64_t expected = static_cast<int64_t>(data.size());
    for (const char c : data)
        expected += static_cast<signed char>(c);
    const std::string path = vtest::makeTempDir("crc") + "/big";
    ASSERT_TRUE(vtest::writeFile(path, data));
    EXPECT_EQ(checkCRC(path), static_cast<uint32_t>(expected));
}

// Only something that reads like a regular file yields a sum: a symlink is followed, while a
// missing path, a directory, a character device and a FIFO each give 0.
TEST(CheckCRC, OnlyRegularFiles) {
    const std::string dir = vtest::makeTempDir("crc");
    ASSERT_TRUE(vtest::writeFile(dir + "/prog", "abc"));
    ASSERT_EQ(symlink((dir + "/prog").c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(checkCRC(dir + "/link"), 297u); // a link to a program is checked
    EXPECT_EQ(checkCRC(dir + "/missing"), 0u);
    EXPECT_EQ(checkCRC(dir), 0u);
    // /dev/zero never reaches end of file, so a result of 0 shows it was refused rather than read.
    EXPECT_EQ(checkCRC("/dev/zero"), 0u);

    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO check runs on another thread because opening a FIFO for reading with no writer can
    // block. The ten-second wait turns such a hang into a test failure.
    auto result = std::async(std::launch::async, [&] { return checkCRC(fifo); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the reader so that the test can end.
        const int fd = open(fifo.c_str(), O_WRONLY);
        close(fd);
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_EQ(result.get(), 0u);
}

namespace {

// One check of a rule: the stored sum, the file (nullopt: missing), the
// answer the user gives if asked.
struct RuleCheck {
    // The table checkRuleCRC searches and updates in place; the tests read the stored CRC back
    // from it.
    std::vector<proc> rules;
    // Carries the Yes to All and No to All state from one call of run to the next on the same
    // object.
    FileCheckFlags flags;
    std::vector<std::string> log;
    std::vector<std::string> questions;
    std::vector<int> answers; // given in turn

    // Forwards to checkRuleCRC with callbacks that collect log lines and questions; on is the
    // switch that turns checking on.
    void run(const std::string& fileName, bool on = true) {
        checkRuleCRC(
            fileName, on, rules, flags, [this](const std::string& t) { log.push_back(t); },
            [this](const std::string& q) {
                questions.push_back(q);
                // When no answer is queued the question gets 2, the close-box result, so an
                // unexpected question acts as a cancel.
                const int a = answers.empty() ? 2 : answers.front();
                if (!answers.empty())
                    answers.erase(answers.begin());
                return a;
            });
    }
};

// Path ends in a slash so that Path followed by Name spells the file's full path.
proc rule(const std::string& dir, const std::string& name, uint32_t crc) {
    proc p;
    p.Path = dir + "/";
    p.Name = name;
    p.CRC = crc;
    return p;
}

} // namespace

// Each row gives the stored sum, whether the file exists and the queued answer. It expects the
// stored sum afterwards, the log lines, whether a question came and both to-all flags. Read across
// the rows: a stored 0 is filled in silently, an equal sum stays silent, and a mismatch or deleted
// file asks. Only Yes and Yes to All then store the new sum, which is 0 for a deleted file.
TEST(CheckRuleCRC, DecisionTable) {
    constexpr uint32_t kAbc = 297;
    constexpr uint32_t kTopBit = 0xFFFFFF81u; // the sum of "\x80"
    // These are the modal results the question returns, as the dialog test further down checks
    // button by button.
    constexpr int mrYes = 6, mrNo = 7, mrNoToAll = 9, mrYesToAll = 10, mrCancel = 2;
    const struct {
        const char* what;
        uint32_t stored;
        std::optional<std::string> file;
        int answer;
        uint32_t crcAfter;
        std::vector<std::string> log; // "{}" stands for the rule's file
        bool asked;
        bool yesToAll;
        bool noToAll;
    } cases[] = {
        {"first check stores silently", 0, "abc", 0, kAbc, {}, false, false, false},
        {"first check of a missing file", 0, std::nullopt, 0, 0, {}, false, false, false},
        {"unchanged", kAbc, "abc", 0, kAbc, {}, false, false, false},
        {"unchanged, top bit set", kTopBit, "\x80", 0, kTopBit, {}, false, false, false},
        {"changed, Yes",
         1234,
         "abc",
         mrYes,
         kAbc,
         {"! {} was changed! Possible Virus attack! Please check this file!",
          "! {} CRC was recalculated!"},
         true,
         false,
         false},
        {"changed to a top-bit sum, Yes",
         0x80000001u,
         "\x80",
         mrYes,
         kTopBit,
         {"! {} was changed! Possible Virus attack! Please check this file!",
          "! {} CRC was recalculated!"},
         true,
         false,
         false},
        {"changed, No",
         1234,
         "abc",
         mrNo,
         1234,
         {"! {} was changed! Possible Virus attack! Please check this file!"},
         true,
         false,
         false},
        {"changed, close box",
         1234,
         "abc",
         mrCancel,
         1234,
         {"! {} was changed! Possible Virus attack! Please check this file!"},
         true,
         false,
         false},
        {"changed, Yes to All",
         1234,
         "abc",
         mrYesToAll,
         kAbc,
         {"! {} was changed! Possible Virus attack! Please check this file!",
          "! {} CRC was recalculated!"},
         true,
         true,
         false},
        {"changed, No to All",
         1234,
         "abc",
         mrNoToAll,
         1234,
         {"! {} was changed! Possible Virus attack! Please check this file!"},
         true,
         false,
         true},
        {"deleted, Yes",
         1234,
         std::nullopt,
         mrYes,
         0,
         {"! {} was deleted!", "! {} CRC was recalculated!"},
         true,
         false,
         false},
        {"deleted, No", 1234, std::nullopt, mrNo, 1234, {"! {} was deleted!"}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = vtest::makeTempDir("rule");
        const std::string file = dir + "/prog";
        // A nullopt row leaves the file uncreated, which is how a deleted program is simulated.
        if (c.file) {
            ASSERT_TRUE(vtest::writeFile(file, *c.file));
        }
        RuleCheck check;
        check.rules = {rule(dir, "prog", c.stored)};
        check.answers = {c.answer};
        check.run(file);
        EXPECT_EQ(check.rules[0].CRC, c.crcAfter);
        std::vector<std::string> log;
        // line is copied by value so that replace can edit it; {} becomes the full path of the
        // file.
        for (std::string line : c.log)
            log.push_back(line.replace(line.find("{}"), 2, file));
        EXPECT_EQ(check.log, log);
        ASSERT_EQ(check.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // The expected question is rebuilt from the file's current sum. For a missing file
            // that sum is 0, which selects the deleted wording.
            EXPECT_EQ(check.questions[0], crcQuestionText(file, checkCRC(file)));
        }
        EXPECT_EQ(check.flags.FileCheckYesToAll, c.yesToAll);
        EXPECT_EQ(check.flags.FileCheckNoToAll, c.noToAll);
    }
}

// The sum argument selects the wording: 0 gives the deleted text and 297 the changed one, with the
// path inserted as given.
TEST(CheckRuleCRC, QuestionTexts) {
    EXPECT_EQ(
        crcQuestionText("/opt/a/prog", 297),
        "Warning!\nFile: /opt/a/prog\nwas changed!\nPossible Virus attack!\nPlease check "
        "this file!\nUpdate info about this file? (If your answer is \"yes\" then this message "
        "will not be shown.)");
    EXPECT_EQ(crcQuestionText("/opt/a/prog", 0),
              "Warning!\nFile: /opt/a/prog\nwas deleted!\nUpdate info about this file? (If your "
              "answer is \"yes\" then this message will not be shown.)");
}

// Each RuleCheck keeps its own flags, so a to-all answer lasts as long as that object, which here
// stands for one run.
TEST(CheckRuleCRC, ToAllAnswersHoldForTheRun) {
    const std::string dir = vtest::makeTempDir("rule");
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(vtest::writeFile(dir + "/" + name, "abc"));

    RuleCheck yes;
    yes.rules = {rule(dir, "a", 1), rule(dir, "b", 2), rule(dir, "c", 3)};
    // 10 is Yes to All: the question comes once, at a, and then b and c are updated and logged
    // without asking.
    yes.answers = {10};
    for (const char* name : {"a", "b", "c"})
        yes.run(dir + "/" + name);
    EXPECT_EQ(yes.questions.size(), 1u);
    for (const proc& r : yes.rules)
        EXPECT_EQ(r.CRC, 297u);
    EXPECT_EQ(yes.log.size(), 6u); // changed and recalculated, three times

    RuleCheck no;
    no.rules = {rule(dir, "a", 1), rule(dir, "b", 2)};
    // 9 is No to All: a's question is the only one, and the later mismatches are logged while the
    // stored sums stay.
    no.answers = {9};
    no.run(dir + "/a");
    no.run(dir + "/b");
    // Checking a again shows that the refusal also holds on a repeat check of the same rule.
    no.run(dir + "/a");
    EXPECT_EQ(no.questions.size(), 1u);
    EXPECT_EQ(no.rules[0].CRC, 1u);
    EXPECT_EQ(no.rules[1].CRC, 2u);
    EXPECT_EQ(no.log.size(), 3u); // every change is still logged

    // A plain No asks again at the next check.
    RuleCheck again;
    again.rules = {rule(dir, "a", 1)};
    // 7 is a plain No, which sets no flag, so the second check asks again.
    again.answers = {7, 7};
    again.run(dir + "/a");
    again.run(dir + "/a");
    EXPECT_EQ(again.questions.size(), 2u);
}

TEST(CheckRuleCRC, WhichRuleAndWhetherAtAll) {
    const std::string dir = vtest::makeTempDir("rule");
    const std::string file = dir + "/prog";
    ASSERT_TRUE(vtest::writeFile(file, "abc"));

    // Checking off: nothing stored, logged or asked.
    RuleCheck off;
    off.rules = {rule(dir, "prog", 0), rule(dir, "other", 5)};
    // With on false even the silent first-check store of a zero sum does not happen.
    off.run(file, false);
    EXPECT_EQ(off.rules[0].CRC, 0u);
    EXPECT_TRUE(off.log.empty());

    // No rule for the file.
    RuleCheck none;
    none.rules = {rule(dir, "other", 5)};
    none.run(file);
    EXPECT_EQ(none.rules[0].CRC, 5u);
    EXPECT_TRUE(none.questions.empty());

    // Only the first of two rules is checked; letter case does not matter,
    // and the log names the rule while the question names the file.
    RuleCheck two;
    // Both names match the file when case is ignored. PROG comes first, so it takes 297 and prog
    // stays at 0.
    two.rules = {rule(dir, "PROG", 0), rule(dir, "prog", 0)};
    two.run(file);
    EXPECT_EQ(two.rules[0].CRC, 297u);
    EXPECT_EQ(two.rules[1].CRC, 0u);
    // Forcing a mismatch on the first rule makes the next run ask; answer 7 (No) keeps the forced
    // value.
    two.rules[0].CRC = 1;
    two.answers = {7};
    two.run(file);
    ASSERT_EQ(two.log.size(), 1u);
    EXPECT_EQ(two.log[0],
              "! " + dir + "/PROG was changed! Possible Virus attack! Please check this file!");
    ASSERT_EQ(two.questions.size(), 1u);
    EXPECT_NE(two.questions[0].find("File: " + file + "\n"), std::string::npos);
}

// A zero-delay timer fires inside the dialog's modal loop, finds the dialog as the active modal
// widget and presses one button. askFileCheckQuestion must then return that button's modal result.
TEST(FileCheckQuestion, ButtonsAnswerModalResults) {
    const struct {
        const char* button; // nullptr: the close box
        int result;
    } cases[] = {{"YesButton", 6},
                 {"NoButton", 7},
                 {"NoToAllButton", 9},
                 {"YesToAllButton", 10},
                 {nullptr, 2}};
    for (const auto& c : cases) {
        // The timer is queued before the modal call and only runs once the dialog's event loop
        // processes timers.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<FileCheckQuestion*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (c.button)
                dialog->findChild<QPushButton*>(c.button)->click();
            else
                dialog->reject();
        });
        // The path holds angle brackets. The label is checked below to be plain text, so they are
        // shown as typed rather than read as markup.
        EXPECT_EQ(askFileCheckQuestion(nullptr, crcQuestionText("/a/<b>", 1)), c.result)
            << (c.button ? c.button : "close");
    }

    FileCheckQuestion dialog(nullptr, "x");
    EXPECT_EQ(dialog.windowTitle(), "Warning");
    EXPECT_EQ(dialog.Message->textFormat(), Qt::PlainText);
    // Yes, No, No to All, Yes to All from left to right.
    dialog.show();
    const QPushButton* order[] = {dialog.YesButton, dialog.NoButton, dialog.NoToAllButton,
                                  dialog.YesToAllButton};
    const char* captions[] = {"&Yes", "&No", "N&o to All", "Yes to &All"};
    // The x positions mean something only after show has laid the buttons out; each button must
    // lie to the right of the one before it.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i]->text(), captions[i]);
        if (i > 0) {
            EXPECT_LT(order[i - 1]->x(), order[i]->x());
        }
    }
}
