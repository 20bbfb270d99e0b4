#include "app/splash.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// Yellow on top, its black twin two or three pixels right of and below it.
void styleTwins(QLabel* black, QLabel* yellow, const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    for (QLabel* label : {black, yellow}) {
        label->setFont(font);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setTextFormat(Qt::PlainText);
    }
    black->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    yellow->setStyleSheet(QStringLiteral("color: yellow; background: transparent;"));
}

} // namespace

TForm8::TForm8(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
    setupUi(this);
    setFixedSize(640, 480);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Sizes in points at 96 DPI, given as pixels.
    styleTwins(Label3, Label1, QStringLiteral("Liberation Sans"), 36);
    styleTwins(Label6, Label5, QStringLiteral("Liberation Sans"), 21);
    styleTwins(Label8, Label7, QStringLiteral("Liberation Sans"), 21);
    styleTwins(Label9, Label10, QStringLiteral("Liberation Sans"), 28);
    styleTwins(lStat, lStat1, QStringLiteral("DejaVu Sans"), 21);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm8::Timer1Timer);
    Timer1->start();
}

void TForm8::Timer1Timer() {
    // Processing messages below can deliver another tick into this one.
    if (timerBusy_)
        return;
    timerBusy_ = true;
    SetStayOnTop(true);
    show();
    raise();
    activateWindow();
    QCoreApplication::processEvents();
    timerBusy_ = false;
}

void TForm8::SetStayOnTop(bool on) {
    if (StayOnTop() == on)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags hides a window; show it again where it was.
    if (wasVisible)
        show();
}

bool TForm8::StayOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TForm8::Lower() {
    SetStayOnTop(false);
    Timer1->stop();
}

void TForm8::Raise() {
    SetStayOnTop(true);
    Timer1->start();
}

void TForm8::paintEvent(QPaintEvent*) {
    // The picture behind the captions: a dark blue sky over a darker ground.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(16, 40, 96));
    gradient.setColorAt(0.6, QColor(40, 90, 160));
    gradient.setColorAt(1.0, QColor(10, 20, 40));
    painter.fillRect(rect(), gradient);
}
