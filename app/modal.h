#pragma once
// Every modal dialog and message box of the program goes through here, so
// that a test can answer them instead of a user, and so that the shut-down can
// end every open one at once.
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace modal {

// Modal results, numbered as the forms expect them.
enum Result : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Buttons of a question box.
enum Buttons : unsigned {
    btOk = 1u << 0,
    btCancel = 1u << 1,
    btYes = 1u << 2,
    btNo = 1u << 3,
    btYesToAll = 1u << 4,
    btNoToAll = 1u << 5,
    btAbort = 1u << 6,
};

enum class Icon { None, Information, Warning, Question, Critical };

enum class Kind {
    Dialog,    // a form of the program shown with execModal
    Message,   // a box with one OK button
    Question,  // a box with a choice of buttons
    Exception, // the exception box
};

// What is about to be shown.
struct Call {
    Kind kind = Kind::Message;
    QString title;             // the box's caption, or the dialog's window title
    QString text;              // the message; for a dialog its class name
    QDialog* dialog = nullptr; // the dialog itself (Kind::Dialog only)
    unsigned buttons = 0;      // Kind::Question only
    Icon icon = Icon::None;
};

// A hook sees every call before it is shown. A result answers the call
// without showing anything; std::nullopt lets it be shown for real (the hook
// may arrange for the dialog to be closed later).
using Hook = std::function<std::optional<int>(const Call&)>;

// Runs a dialog modally and returns its modal result. The dialog stays owned
// by the caller.
int execModal(QDialog* dialog);

// A plain-text message with one OK button. The caption is the application's
// title unless one is given.
void showMessage(QWidget* parent, const QString& text);
void showMessage(QWidget* parent, const QString& title, const QString& text);

// A plain-text question; returns the modal result of the button pressed, or
// mrCancel (mrNo when there is no Cancel button) when the box was closed.
int askQuestion(QWidget* parent, const QString& text, unsigned buttons, Icon icon = Icon::Warning);
int askQuestion(QWidget* parent, const QString& title, const QString& text, unsigned buttons,
                Icon icon);

// The exception box: the message of an exception (empty when it had none).
void showException(const QString& message);

// The warning beep.
void beep();

// Ends every open modal loop with mrCancel and makes every later call return
// at once (mrCancel for dialogs and questions) without showing anything. Used
// when the program is asked to quit while a box or dialog is open.
void cancelAll();
bool cancelled();
// Number of modal loops running now (nested ones included).
int openCount();

// Installs a hook for its lifetime; hooks nest, the newest answers.
class ScopedHook {
public:
    explicit ScopedHook(Hook hook);
    ~ScopedHook();
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    Hook previous_;
};

// Replaces the beep for its lifetime (tests count beeps with it).
class ScopedBeepHook {
public:
    explicit ScopedBeepHook(std::function<void()> hook);
    ~ScopedBeepHook();
    ScopedBeepHook(const ScopedBeepHook&) = delete;
    ScopedBeepHook& operator=(const ScopedBeepHook&) = delete;

private:
    std::function<void()> previous_;
};

// Clears the state left by cancelAll (tests run several start-ups in one process).
void resetForTests();

} // namespace modal
