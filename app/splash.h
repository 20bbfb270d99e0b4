#pragma once
// The splash window: shown in front while the program starts, freed by the
// monitoring cycle after its first measuring tick.
#include "ui_TForm8.h"

#include <QWidget>

class QTimer;

class TForm8 : public QWidget, public Ui::TForm8 {
    Q_OBJECT
public:
    explicit TForm8(QWidget* owner = nullptr);

    // Keeps the window in front (every 1000 ms while it runs).
    QTimer* Timer1 = nullptr;
    void Timer1Timer();

    // The form style: stay-on-top (raised) or normal (lowered).
    void SetStayOnTop(bool on);
    bool StayOnTop() const;

    // Callers lower the splash around their modal boxes and raise it after.
    void Lower();
    void Raise();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool timerBusy_ = false;
};
