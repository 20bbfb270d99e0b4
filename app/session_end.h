#pragma once
// The end of the desktop session: refused while "Disable Shutdown" is on and
// the program did not start the log-off, restart or power-off itself; else the
// settings are saved and ruled processes set back before the session may end.
#include <QString>
#include <vector>

enum class SessionEndStep {
    LogAborted,        // "! System Shutdown Aborted."
    SaveConfig,        // store the configuration
    ResetPriorities,   // ruled processes back to normal priority
    LogShutdown,       // "! System Shutdown."
    MarkSessionEnding, // SessionEnding := true
    RemoveCrashMarker, // the process may be killed from now on
};

struct SessionEndPlan {
    bool allow = false;
    std::vector<SessionEndStep> steps;
};

SessionEndPlan planSessionEnd(bool disableShutdown, bool ownShutdown);

// What the steps do; the main window provides them, tests record them.
class SessionEndActions {
public:
    virtual ~SessionEndActions() = default;
    // False when the configuration could not be stored; nothing is shown.
    virtual bool saveConfig() = 0;
    virtual void resetPriorities() = 0;
    virtual void writeLog(const QString& text) = 0;
    virtual void markSessionEnding() = 0;
    virtual void removeCrashMarker() = 0;
};

// Runs every step of the plan in order, whatever an earlier one did (a failed
// save never refuses the session), and returns whether the session may end.
bool runSessionEnd(const SessionEndPlan& plan, SessionEndActions& actions);
