#include "app/velmaris_application.h"

#include "app/modal.h"

#include <cstdio>

namespace {
QString g_title = QStringLiteral("Velmaris");
} // namespace

VelmarisApplication::VelmarisApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmarisApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showExceptionBox(std::current_exception());
    }
    return false;
}

void showExceptionBox(std::exception_ptr error) noexcept {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        // Not one of ours: shown with an empty message.
    }
    try {
        modal::showException(message);
    } catch (...) {
        // The box itself failed; nothing better than stderr is left.
        std::fprintf(stderr, "Velmaris: %s\n", message.toLocal8Bit().constData());
    }
}

QString applicationTitle() {
    return g_title;
}

void setApplicationTitle(const QString& title) {
    g_title = title;
}
