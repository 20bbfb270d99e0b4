// Entry of every test program: a private set of XDG folders per process, so
// that tests never share state with each other or with the user, and one
// QApplication for the widget tests.
#include "support/test_env.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#ifdef VTEST_X11
// The X11 platform of Qt talks D-Bus, and libdbus keeps buffers to the end.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
#ifndef VTEST_X11
    // Widget tests run offscreen; nothing but the x11 tests may reach a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
#else
    // Without a display (the build lists the tests) the x11 tests start offscreen.
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    vtest::TestEnv env;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
