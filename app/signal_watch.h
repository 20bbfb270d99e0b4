#pragma once
// SIGTERM, SIGINT and SIGHUP lead to the orderly unload instead of ending the
// process on the spot: they are blocked in every thread and read from a
// signal descriptor in the event loop.
#include <QObject>
#include <functional>

class QSocketNotifier;

// Blocks the termination signals in the calling thread; call it first in
// main, before any thread exists, so that every thread inherits the mask.
void blockTerminationSignals();

class SignalWatch : public QObject {
    Q_OBJECT
public:
    // `onSignal` runs on the GUI thread for each signal received.
    explicit SignalWatch(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~SignalWatch() override;

    bool active() const { return fd_ >= 0; }

private:
    void readSignals();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(int)> onSignal_;
};
