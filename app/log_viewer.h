#pragma once
// The log viewer: shows the event log and cuts it to its line limit.
#include "ui_TForm11.h"

#include <QDialog>
#include <string>

class TForm11 : public QDialog, public Ui::TForm11 {
    Q_OBJECT
public:
    TForm11(QWidget* owner, std::string logPath);

    // The line limit applied on activation; 0 or less keeps every line.
    int LineLimit = 0;

    // Loads the log, trims it to LineLimit and shows it.
    void FormActivate();

public slots:
    void LbSpeedButton4Click();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    std::string logPath_;
    bool activating_ = false;
    bool centred_ = false;
};

// "View": shows the viewer modally with the given limit, then frees it.
void showLogViewer(QWidget* owner, const std::string& logPath, int lineLimit);

// "Clear": asks "Are you sure?"; true on Yes.
bool askClearLog(QWidget* owner);
