#pragma once
// The decisions of the new-process flow, without widgets: whether the rule
// dialog is shown, the restore preset, which processes may be paused while it
// is open, and the guard that resumes a paused process however the flow ends.
#include "platform/process_api.h"

#include <cstdint>
#include <optional>
#include <string_view>

// What happens to the dialog: `raise` puts it in front (the tick's timer off,
// the warning beep); `show` runs it modally, otherwise its answer is Ok.
struct NewProcessPlan {
    bool raise = false;
    bool show = false;
};

// A program whose folder or name holds "]" is never asked about, nor is one
// listed in the defaults while "Auto use Defs for known" is on; "Quiet
// confirm defs for new" answers Ok for the rest without showing the dialog.
NewProcessPlan PlanNewProcessDialog(bool listed, bool autoUseDefs, bool quietConfirm, bool bracket);

// "Enable restore" before the defaults: on for a program with a visible
// window (PIDs above 10 only), never for the shell, the browser or ourselves.
bool RestorePreset(uint32_t pid, std::string_view name, bool visibleWindow);

// What is known of a process that might be paused while its rule is asked for.
struct PauseFacts {
    bool sameIdentity = false;     // the PID still has the entry's start time
    bool startedAfterUs = false;   // it started after Velmaris
    bool ourAncestor = false;      // it is one of our parents
    bool sameUser = false;         // it runs as our user
    bool protectedProcess = false; // PID 1, a kernel thread, ourselves
};

// Only a process of our own user that started after us and is none of our
// ancestors is paused.
bool MayPauseForDialog(const PauseFacts& facts);

// Holds a process paused while the dialog is open; the destructor resumes it
// whenever the flow ends (also by an exception, or when the program quits
// while the dialog is open).
class DialogPause {
public:
    explicit DialogPause(platform::ProcessApi& api) : api_(api) {}
    ~DialogPause() { resume(); }
    DialogPause(const DialogPause&) = delete;
    DialogPause& operator=(const DialogPause&) = delete;

    bool pause(const platform::ProcId& id);
    void resume();
    bool paused() const { return id_.has_value(); }

private:
    platform::ProcessApi& api_;
    std::optional<platform::ProcId> id_;
};
