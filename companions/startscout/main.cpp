// Startscout: the start-phase indicator. For now its window closes itself at once.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmaris Start Scout"));
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("Velmaris Pro Start Scout"));
    window.setFixedSize(347, 54);
    window.move(10, 10);
    QTimer::singleShot(0, &window, &QWidget::close);
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
