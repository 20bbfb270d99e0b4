/*
 * Runs a derived class's Execute on its own thread, with a terminate flag set under a mutex and a
 * condition variable, so WaitFor sleeps interruptibly. Terminate stores the flag under the lock
 * before notifying, so a waiter cannot miss it; Stop then joins, and Run sets Finished once
 * Execute returns or throws.
 */
#include "tools/worker_thread.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

WorkerThread::~WorkerThread() {
    Stop();
}

bool WorkerThread::Start() {
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void WorkerThread::Terminate() {
    {
        std::lock_guard lock(mutex_);
        terminated_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

void WorkerThread::SetLowerPriority() {
    // Wait briefly for the thread to report its id; it does so first thing.
    for (int i = 0; i < 100 && tid_.load(std::memory_order_acquire) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int tid = tid_.load(std::memory_order_acquire);
    if (tid == 0)
        return;
    // getpriority can return -1 as a valid value, so errno is cleared first to tell a failure
    // apart; 19 is the highest nice value.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0 && nice < 19)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice + 1);
}

void WorkerThread::Stop() {
    Terminate();
    // Joining from the worker thread itself would deadlock, so a Stop reached there only
    // terminates.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool WorkerThread::WaitFor(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, time, [this] { return Terminated(); });
}

void WorkerThread::Run() {
    tid_.store(static_cast<int>(syscall(SYS_gettid)), std::memory_order_release);
    try {
        Execute();
    } catch (...) {
        // A worker never takes the program down; it just stops working.
    }
    Finished.store(true, std::memory_order_release);
}
