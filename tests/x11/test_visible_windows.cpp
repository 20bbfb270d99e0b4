// The owners of the visible windows on a real X server with a window manager.
#include "platform/visible_windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

bool listed() {
    const std::vector<int> pids = platform::visibleWindowPids();
    return std::find(pids.begin(), pids.end(), static_cast<int>(getpid())) != pids.end();
}

// Lets the window system catch up until `wanted` holds, at most 5 s.
bool waitFor(const std::function<bool()>& wanted) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QApplication::processEvents();
        if (wanted())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST(VisibleWindows, AShownWindowNamesItsProcessAndAHiddenOneDoesNot) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server (scripts/ctest-x11.sh)";
    ASSERT_FALSE(listed()) << "no window of ours yet";
    QWidget window;
    window.resize(200, 100);
    window.show();
    EXPECT_TRUE(waitFor(listed));
    window.hide();
    EXPECT_TRUE(waitFor([] { return !listed(); }));
}
