/*
 * Listens for the end of the session on two paths that share one decision callback: Qt's
 * commit-data request, which is always wired, and logind's PrepareForShutdown signal, which is
 * connected only when a system bus exists and logind is registered on it. With logind, a delay
 * inhibitor is held from construction on. It is dropped once the query has run before a shut-down
 * and taken again when logind calls the shut-down off. The block inhibitor of setShutdownBlocked
 * is separate. inhibit returns an invalid descriptor whenever logind is not connected, so without
 * logind every inhibitor call does nothing.
 */
#include "app/session_watch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QSessionManager>
#include <unistd.h>

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// Without a system bus there is no logind to ask; not even a connection
// attempt is made then.
bool systemBusPresent() {
    // An address in the environment counts as a bus without any socket check.
    if (qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"))
        return true;
    return access("/run/dbus/system_bus_socket", F_OK) == 0 ||
           access("/var/run/dbus/system_bus_socket", F_OK) == 0;
}
} // namespace

SessionWatch::SessionWatch(std::function<bool()> queryEndSession,
                           std::function<void()> endCancelled, QObject* parent)
    : QObject(parent), query_(std::move(queryEndSession)), cancelled_(std::move(endCancelled)) {
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SessionWatch::commitData,
            Qt::DirectConnection);

    if (!systemBusPresent())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(kService).value())
        return;
    logind_ = bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForShutdown"), this,
                          SLOT(PrepareForShutdown(bool)));
    if (logind_)
        delay_ = inhibit(QStringLiteral("delay"));
}

SessionWatch::~SessionWatch() = default;

QDBusUnixFileDescriptor SessionWatch::inhibit(const QString& mode) {
    if (!logind_)
        return {};
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << QStringLiteral("Velmaris")
         << QStringLiteral("Saving settings and resetting priorities") << mode;
    QDBusReply<QDBusUnixFileDescriptor> reply =
        QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
    return reply.isValid() ? reply.value() : QDBusUnixFileDescriptor();
}

void SessionWatch::setShutdownBlocked(bool blocked) {
    // A block that is already valid is kept, so repeated calls hold only one inhibitor.
    if (blocked && !block_.isValid())
        block_ = inhibit(QStringLiteral("block"));
    else if (!blocked)
        block_ = QDBusUnixFileDescriptor(); // closing our copy releases it
}

void SessionWatch::PrepareForShutdown(bool start) {
    if (start) {
        // A shut-down that passed our block inhibitor cannot be refused any
        // more; the decision still logs and prepares, then we let it go.
        if (query_)
            query_();
        delay_ = QDBusUnixFileDescriptor();
    } else {
        if (cancelled_)
            cancelled_();
        if (!delay_.isValid())
            delay_ = inhibit(QStringLiteral("delay"));
    }
}

void SessionWatch::commitData(QSessionManager& manager) {
    const bool allow = query_ ? query_() : true;
    // Without interaction the refusal is not acted on, and the session ends anyway.
    if (!allow && manager.allowsInteraction()) {
        manager.cancel();
        manager.release();
    }
}
