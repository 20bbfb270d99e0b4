/*
 * Tests the log viewer window: its fixed look, and trimming the log file to a line limit on
 * activation while showing the newest lines. It also covers the no-limit and missing-file cases,
 * an entry written while the viewer lets events run, and clearing after a Yes/No question. makeLog
 * builds a log of n lines, with the header counting as two. countLines counts CRLF endings to tell
 * how many lines the file holds.
 */
#include "app/event_log.h"
#include "app/log_viewer.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// One fixed stamp makes every generated line predictable for comparison.
const std::string kStamp = "01-02-2024 03:04:05";

std::string makeLog(int n) {
    std::string text = logHeader(kStamp);
    // The header is two lines, so n-2 entries, numbered from 1, make n lines in all.
    for (int i = 1; i <= n - 2; ++i)
        text += kStamp + "    + entry " + std::to_string(i) + "\r\n";
    return text;
}

int countLines(const std::string& path) {
    const std::string text = vtest::readFile(path);
    int n = 0;
    // Only CRLF pairs are counted, so a last line without one does not count.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

} // namespace

TEST(LogViewer, Form) {
    TForm11 viewer(nullptr, "/nonexistent/Velmaris.LOG");
    EXPECT_EQ(viewer.windowTitle(), "Velmaris LOG");
    EXPECT_EQ(viewer.size(), QSize(688, 446));
    EXPECT_EQ(viewer.Label1->text(), "Loading...");
    EXPECT_EQ(viewer.LbSpeedButton4->text(), "Close");
    EXPECT_EQ(viewer.LbSpeedButton4->toolTip(), "Close");
    EXPECT_EQ(viewer.LineLimit, 0);
}

// 600 lines with a limit of 500: the file is cut to 500 lines and the list shows 500 with the last
// row selected. That row is entry 598, because the last entry of makeLog(600) is n-2.
TEST(LogViewer, OpeningTrimsAndShowsTheNewest) {
    const std::string path = vtest::makeTempDir("view") + "/Velmaris.LOG";
    ASSERT_TRUE(vtest::writeFile(path, makeLog(600)));

    // Through the real path: "View" shows it modally; activation trims.
    int shown = -1;
    std::string status;
    QTimer poll;
    // The deadline lets a viewer that never reports completion still be inspected and closed, so
    // the test fails instead of hanging.
    QDeadlineTimer deadline(10000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* viewer = qobject_cast<TForm11*>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        status = viewer->Label1->text().toStdString();
        if (status != "Completed..." && !deadline.hasExpired())
            return; // not activated yet
        poll.stop();
        shown = viewer->ListBox1->count();
        if (shown > 0) {
            EXPECT_EQ(viewer->ListBox1->currentRow(), shown - 1);
            EXPECT_EQ(viewer->ListBox1->currentItem()->text().toStdString(),
                      kStamp + "    + entry 598");
        }
        viewer->LbSpeedButton4->click();
    });
    poll.start(20);
    // showLogViewer runs modally, so the poll callback does all the checks and closes the viewer.
    // The expectations after it read what the callback saved.
    showLogViewer(nullptr, path, 500);
    EXPECT_EQ(shown, 500);
    EXPECT_EQ(status, "Completed...");
    EXPECT_EQ(countLines(path), 500);
}

TEST(LogViewer, NoLimitAndNoFile) {
    const std::string dir = vtest::makeTempDir("view");
    const std::string path = dir + "/Velmaris.LOG";
    ASSERT_TRUE(vtest::writeFile(path, makeLog(600)));
    TForm11 all(nullptr, path);
    // A LineLimit of 0 means no limit: all 600 lines are shown and the file stays byte for byte as
    // written.
    all.LineLimit = 0;
    all.FormActivate();
    EXPECT_EQ(all.ListBox1->count(), 600);
    EXPECT_EQ(vtest::readFile(path), makeLog(600));

    // A missing file gives an empty list with no selection, still reports completion, and is not
    // created.
    TForm11 none(nullptr, dir + "/none.LOG");
    none.LineLimit = 500;
    none.FormActivate();
    EXPECT_EQ(none.ListBox1->count(), 0);
    EXPECT_EQ(none.ListBox1->currentRow(), -1);
    EXPECT_EQ(none.Label1->text(), "Completed...");
    EXPECT_FALSE(fs::exists(dir + "/none.LOG"));
}

TEST(LogViewer, EntryWrittenWhileOpeningIsKept) {
    const std::string path = vtest::makeTempDir("view") + "/Velmaris.LOG";
    ASSERT_TRUE(vtest::writeFile(path, makeLog(600)));
    EventLog log;
    log.setPath(path);
    // A timer of the main window writes while the viewer lets events run.
    QTimer::singleShot(0, [&] { log.write("! during view", kStamp); });
    TForm11 viewer(nullptr, path);
    viewer.LineLimit = 500;
    viewer.FormActivate();
    QApplication::processEvents();
    log.write("! after view", kStamp);
    const std::string text = vtest::readFile(path);
    EXPECT_NE(text.find("! during view"), std::string::npos);
    EXPECT_NE(text.find("! after view\r\n"), std::string::npos);
    EXPECT_EQ(countLines(path), 501);
}

TEST(LogViewer, ClearAfterQuestion) {
    const std::string path = vtest::makeTempDir("view") + "/Velmaris.LOG";
    EventLog log;
    log.setPath(path);
    log.write("! one", kStamp);
    const std::string before = vtest::readFile(path);

    // What "Clear" does with the answer.
    auto clear = [&](QMessageBox::StandardButton answer) {
        QTimer::singleShot(0, [answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "Are you sure?");
            box->button(answer)->click();
        });
        if (askClearLog(nullptr)) {
            clearLog(path);
            log.write(logClearedText("02.01.2024 10:00:00"), kStamp);
        }
    };
    clear(QMessageBox::No);
    EXPECT_EQ(vtest::readFile(path), before);
    clear(QMessageBox::Yes);
    // After clearing, the file holds a fresh header plus the single cleared line.
    EXPECT_EQ(vtest::readFile(path),
              logHeader(kStamp) + kStamp + "    LOG File cleared 02.01.2024 10:00:00\r\n");
}
