// Byenote: the closing notice. It stays while Velmaris still holds its
// presence mutex and closes once the mutex is gone.
#include "platform/named_mutex.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Byenote"));

    // A frameless window kept above other windows, so the notice stays in view while the main
    // program shuts down.
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("Velmaris is closing..."));
    // The fixed size fits the labels below: each is 497 wide at x 8, leaving 8 pixels on either
    // side of 513.
    window.setFixedSize(513, 101);
    window.move(10, 10);
    window.setStyleSheet(QStringLiteral("background: grey;"));
    QLabel title(QStringLiteral("Please wait... Velmaris is Closing..."), &window);
    title.setGeometry(8, 8, 497, 41);
    title.setAlignment(Qt::AlignCenter);
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPixelSize(27);
    big.setBold(true);
    title.setFont(big);
    QLabel detail(QStringLiteral("Process may take some time because now Velmaris is unloading..."),
                  &window);
    detail.setGeometry(8, 64, 497, 29);
    detail.setAlignment(Qt::AlignCenter);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(13);
    small.setBold(true);
    detail.setFont(small);
    window.show();

    // Checks once a second for the named mutex; the program quits only once it no longer exists,
    // so the notice stays open for as long as it does.
    QTimer timer;
    timer.setInterval(1000);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!platform::NamedMutex::exists("Velmaris 6.0")) {
            timer.stop();
            app.quit();
        }
    });
    timer.start();
    return app.exec();
}
