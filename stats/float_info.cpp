/*
 * Builds the float information window as a frameless, always-on-top tool window that starts fully
 * transparent.
 */
#include "stats/float_info.h"

TForm12* Form12 = nullptr;

TForm12::TForm12(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    setupUi(this);
    setWindowOpacity(0.0);
    setStyleSheet(QStringLiteral("TForm12 { background: rgb(251, 252, 190); color: navy; }"));
}
