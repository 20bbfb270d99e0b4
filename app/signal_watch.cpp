/*
 * Turns SIGTERM, SIGINT and SIGHUP into event-loop callbacks: a signalfd over the set that
 * blockTerminationSignals masks becomes readable, the QSocketNotifier fires, and readSignals
 * drains the pending records. If the signals are not blocked first, their default action still
 * applies.
 */
#include "app/signal_watch.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void blockTerminationSignals() {
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatch::SignalWatch(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    const sigset_t set = terminationSignals();
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatch::readSignals);
}

SignalWatch::~SignalWatch() {
    delete notifier_;
    if (fd_ >= 0)
        close(fd_);
}

void SignalWatch::readSignals() {
    signalfd_siginfo info{};
    // Reads whole records until none is left, so one activation can deliver several signals.
    while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (onSignal_)
            onSignal_(static_cast<int>(info.ssi_signo));
    }
}
