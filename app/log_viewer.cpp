/*
 * Shows the event log in a modal dialog. Each activation of the window runs trimLog on the log
 * path, cuts the log to LineLimit, refills the list and selects the last line. showLogViewer runs
 * the dialog through modal::execModal, so a test hook or the shut-down can answer or end it, and
 * askClearLog asks for confirmation through the same module.
 */
#include "app/log_viewer.h"

#include "app/event_log.h"
#include "app/modal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>

TForm11::TForm11(QWidget* owner, std::string logPath)
    : QDialog(owner), logPath_(std::move(logPath)) {
    setupUi(this);
    connect(LbSpeedButton4, &QPushButton::clicked, this, &TForm11::LbSpeedButton4Click);
}

bool TForm11::event(QEvent* e) {
    // The base class handles the event first, so FormActivate runs after Qt has processed the
    // activation itself.
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void TForm11::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // centred_ limits centring to the first show, and a window with no screen is left where it is.
    if (!centred_ && screen()) {
        centred_ = true;
        move(screen()->availableGeometry().center() - rect().center());
    }
}

void TForm11::FormActivate() {
    // It lets events run, and an activation can come in through them.
    if (activating_)
        return;
    // The flag is set before processEvents, so an activation that arrives during that call returns
    // at once.
    activating_ = true;
    Label1->setText("Loading...");
    // This lets "Loading..." paint before the trim starts.
    QCoreApplication::processEvents();

    // No events run inside the trim: the main window may write the log
    // meanwhile, and the trim holds the log's lock.
    const LogTrim trim = trimLog(logPath_, LineLimit, [this] {
        // The label is repainted directly because no event loop runs while the trim holds the
        // lock.
        Label1->setText("Clearing...");
        Label1->repaint();
    });
    ListBox1->clear();
    for (const std::string& line : trim.lines)
        ListBox1->addItem(QString::fromStdString(line));

    Label1->setText("Completed...");
    // An empty log leaves no row to select.
    if (ListBox1->count() > 0) {
        ListBox1->setCurrentRow(ListBox1->count() - 1);
        ListBox1->scrollToBottom();
    }
    activating_ = false;
}

void TForm11::LbSpeedButton4Click() {
    done(modal::mrOk);
}

void showLogViewer(QWidget* owner, const std::string& logPath, int lineLimit) {
    TForm11 viewer(owner, logPath);
    viewer.LineLimit = lineLimit;
    modal::execModal(&viewer);
}

bool askClearLog(QWidget* owner) {
    return modal::askQuestion(owner, QStringLiteral("Confirm"), QStringLiteral("Are you sure?"),
                              modal::btYes | modal::btNo, modal::Icon::Question) == modal::mrYes;
}
