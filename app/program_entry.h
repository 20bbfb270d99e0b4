#pragma once
class QApplication;

// The program: creates the main window (the start-up runs inside), runs the
// message loop and shuts down. Returns the exit code, 0.
int runVelmaris(QApplication& app);
