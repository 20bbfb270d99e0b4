#pragma once
// The application object. Every exception that escapes an event handler ends
// in one exception box here, and the event loop goes on.
#include <QApplication>
#include <QString>
#include <exception>

class VelmarisApplication : public QApplication {
    Q_OBJECT
public:
    VelmarisApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an exception in the exception box: its message for a standard
// exception, an empty message for any other kind. Never throws.
void showExceptionBox(std::exception_ptr error) noexcept;

// The application's title: the caption of message boxes. Starts as "Velmaris";
// the tray update and Pause rewrite it.
QString applicationTitle();
void setApplicationTitle(const QString& title);
