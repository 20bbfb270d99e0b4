#pragma once
// The end of the desktop session as the system announces it: the session
// manager's commit request (QSessionManager) and logind's PrepareForShutdown,
// for which a delay inhibitor gives us the time to save. "Disable Shutdown"
// holds a block inhibitor. Without logind all of this quietly does nothing.
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

class QSessionManager;

class SessionWatch : public QObject {
    Q_OBJECT
public:
    // `queryEndSession` decides and prepares: true lets the session end.
    // `endCancelled` runs when logind calls a shut-down off again.
    SessionWatch(std::function<bool()> queryEndSession, std::function<void()> endCancelled,
                 QObject* parent = nullptr);
    ~SessionWatch() override;

    bool logindAvailable() const { return logind_; }

    // Holds or releases the block inhibitor of "Disable Shutdown" (release it
    // before the program's own log-off, restart or power-off).
    void setShutdownBlocked(bool blocked);
    bool shutdownBlocked() const { return block_.isValid(); }

public slots:
    // logind: true before the shut-down, false when it was called off.
    void PrepareForShutdown(bool start);

private:
    void commitData(QSessionManager& manager);
    QDBusUnixFileDescriptor inhibit(const QString& mode);

    std::function<bool()> query_;
    std::function<void()> cancelled_;
    bool logind_ = false;
    QDBusUnixFileDescriptor delay_;
    QDBusUnixFileDescriptor block_;
};
