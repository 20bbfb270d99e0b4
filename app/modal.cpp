/*
 * Routes every modal dialog and message box through one place. Each public call builds a Call and
 * offers it to the installed hook, and it shows a real QMessageBox or runs the dialog's exec()
 * only when the hook gives no answer. runLoop lists each running loop in g_open so that cancelAll
 * can end them all with mrCancel. After that, g_cancelled makes every later call return at once.
 * The scoped hook classes swap the global hooks and restore the previous ones.
 */
#include "app/modal.h"

#include "app/velmaris_application.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace modal {

namespace {

// The active hook; while it is empty, every call is shown for real.
Hook g_hook;
std::function<void()> g_beepHook;
// Set by cancelAll and cleared only by resetForTests.
bool g_cancelled = false;
// QPointer becomes null when its dialog is deleted, so entries for freed dialogs are skipped
// rather than used.
std::vector<QPointer<QDialog>> g_open;

std::optional<int> askHook(const Call& call) {
    if (!g_hook)
        return std::nullopt;
    return g_hook(call);
}

// Runs a dialog's modal loop and keeps it listed while it runs, so that
// cancelAll can end it.
int runLoop(QDialog* dialog) {
    g_open.emplace_back(dialog);
    const int result = dialog->exec();
    // Removes this dialog and any deleted ones; loops nested outside it keep their entries.
    std::erase_if(g_open,
                  [dialog](const QPointer<QDialog>& d) { return d.isNull() || d == dialog; });
    // A loop ended by cancelAll reports mrCancel even if its dialog set another result.
    return g_cancelled ? mrCancel : result;
}

QMessageBox::StandardButtons toStandardButtons(unsigned buttons) {
    QMessageBox::StandardButtons out;
    if (buttons & btOk)
        out |= QMessageBox::Ok;
    if (buttons & btCancel)
        out |= QMessageBox::Cancel;
    if (buttons & btYes)
        out |= QMessageBox::Yes;
    if (buttons & btNo)
        out |= QMessageBox::No;
    if (buttons & btYesToAll)
        out |= QMessageBox::YesToAll;
    if (buttons & btNoToAll)
        out |= QMessageBox::NoToAll;
    if (buttons & btAbort)
        out |= QMessageBox::Abort;
    return out;
}

int fromStandardButton(int button, unsigned offered) {
    switch (button) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::YesToAll:
        return mrYesToAll;
    case QMessageBox::NoToAll:
        return mrNoToAll;
    case QMessageBox::Abort:
        return mrAbort;
    default:
        // Closed without a button: Cancel where there is one, else No.
        return (offered & btCancel) || !(offered & btNo) ? mrCancel : mrNo;
    }
}

QMessageBox::Icon toBoxIcon(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

int runBox(QWidget* parent, const QString& title, const QString& text, unsigned buttons,
           Icon icon) {
    QMessageBox box(toBoxIcon(icon), title, text, toStandardButtons(buttons), parent);
    // With plain text, markup in the message is shown as written.
    box.setTextFormat(Qt::PlainText);
    const int button = runLoop(&box);
    // runLoop has already returned mrCancel here, and mapping it as a button would fall to the
    // default case and give mrNo for a Yes|No box.
    if (g_cancelled)
        return mrCancel;
    return fromStandardButton(button, buttons);
}

} // namespace

int execModal(QDialog* dialog) {
    // The dialog is not run after cancelAll, but its result is set so that code reading result()
    // sees mrCancel too.
    if (g_cancelled) {
        dialog->setResult(mrCancel);
        return mrCancel;
    }
    Call call;
    call.kind = Kind::Dialog;
    call.title = dialog->windowTitle();
    call.text = QString::fromLatin1(dialog->metaObject()->className());
    call.dialog = dialog;
    // The hook's answer becomes the dialog's result without the dialog ever being shown.
    if (auto answer = askHook(call)) {
        dialog->setResult(*answer);
        return *answer;
    }
    return runLoop(dialog);
}

void showMessage(QWidget* parent, const QString& text) {
    showMessage(parent, applicationTitle(), text);
}

void showMessage(QWidget* parent, const QString& title, const QString& text) {
    if (g_cancelled)
        return;
    Call call;
    call.kind = Kind::Message;
    call.title = title;
    call.text = text;
    call.buttons = btOk;
    // Any answer from the hook counts as acknowledged; its value is not used.
    if (askHook(call))
        return;
    runBox(parent, title, text, btOk, Icon::None);
}

int askQuestion(QWidget* parent, const QString& text, unsigned buttons, Icon icon) {
    return askQuestion(parent, applicationTitle(), text, buttons, icon);
}

int askQuestion(QWidget* parent, const QString& title, const QString& text, unsigned buttons,
                Icon icon) {
    // This uses the same rule as a closed box: Yes|No gives mrNo, and anything with Cancel or
    // without No gives mrCancel.
    if (g_cancelled)
        return (buttons & btCancel) || !(buttons & btNo) ? mrCancel : mrNo;
    Call call;
    call.kind = Kind::Question;
    call.title = title;
    call.text = text;
    call.buttons = buttons;
    call.icon = icon;
    if (auto answer = askHook(call))
        return *answer;
    return runBox(parent, title, text, buttons, icon);
}

void showException(const QString& message) {
    // While the program ends, a box would only hold the end up.
    if (g_cancelled) {
        std::fprintf(stderr, "Velmaris: %s\n", message.toLocal8Bit().constData());
        return;
    }
    Call call;
    call.kind = Kind::Exception;
    call.title = applicationTitle();
    call.text = message;
    call.buttons = btOk;
    call.icon = Icon::Critical;
    if (askHook(call))
        return;
    runBox(nullptr, call.title, message, btOk, Icon::Critical);
}

void beep() {
    if (g_beepHook)
        g_beepHook();
    else
        QApplication::beep();
}

void cancelAll() {
    g_cancelled = true;
    // Copy first: ending a loop unwinds into runLoop, which edits the list.
    const auto open = g_open;
    for (const auto& dialog : open)
        if (dialog)
            dialog->done(mrCancel);
}

bool cancelled() {
    return g_cancelled;
}

int openCount() {
    return static_cast<int>(std::count_if(g_open.begin(), g_open.end(),
                                          [](const QPointer<QDialog>& d) { return !d.isNull(); }));
}

// Takes over the previous hook and gives it back in the destructor, so scopes must end in the
// reverse order of their creation.
ScopedHook::ScopedHook(Hook hook) : previous_(std::move(g_hook)) {
    g_hook = std::move(hook);
}
ScopedHook::~ScopedHook() {
    g_hook = std::move(previous_);
}

ScopedBeepHook::ScopedBeepHook(std::function<void()> hook) : previous_(std::move(g_beepHook)) {
    g_beepHook = std::move(hook);
}
ScopedBeepHook::~ScopedBeepHook() {
    g_beepHook = std::move(previous_);
}

// Hooks are left as they are; only the cancel flag and the list of loops are cleared.
void resetForTests() {
    g_cancelled = false;
    g_open.clear();
}

} // namespace modal
