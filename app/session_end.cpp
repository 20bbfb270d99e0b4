/*
 * Decides what happens when the desktop session ends. planSessionEnd turns the two settings into
 * an ordered list of steps and whether the end is allowed. runSessionEnd carries out those steps
 * through SessionEndActions and returns that permission.
 */
#include "app/session_end.h"

SessionEndPlan planSessionEnd(bool disableShutdown, bool ownShutdown) {
    // With disableShutdown set and ownShutdown clear, only the abort is logged, and the session
    // end is refused.
    if (disableShutdown && !ownShutdown)
        return {false, {SessionEndStep::LogAborted}};
    // The settings are saved before priorities are reset and the log is written, and the crash
    // marker is removed last.
    return {true,
            {SessionEndStep::SaveConfig, SessionEndStep::ResetPriorities,
             SessionEndStep::LogShutdown, SessionEndStep::MarkSessionEnding,
             SessionEndStep::RemoveCrashMarker}};
}

bool runSessionEnd(const SessionEndPlan& plan, SessionEndActions& actions) {
    // Each step has its own try block, so an exception in one step does not stop the later steps.
    for (SessionEndStep step : plan.steps) {
        try {
            switch (step) {
            case SessionEndStep::LogAborted:
                actions.writeLog(QStringLiteral("! System Shutdown Aborted."));
                break;
            case SessionEndStep::SaveConfig:
                actions.saveConfig();
                break;
            case SessionEndStep::ResetPriorities:
                actions.resetPriorities();
                break;
            case SessionEndStep::LogShutdown:
                actions.writeLog(QStringLiteral("! System Shutdown."));
                break;
            case SessionEndStep::MarkSessionEnding:
                actions.markSessionEnding();
                break;
            case SessionEndStep::RemoveCrashMarker:
                actions.removeCrashMarker();
                break;
            }
        } catch (...) {
            // The session must not hang on one failed step; the rest still run.
        }
    }
    // This is returned even when steps threw, so a failed save never refuses the session end.
    return plan.allow;
}
