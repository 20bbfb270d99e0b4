#pragma once
// A worker thread with a terminate request and a Finished flag. The work loop
// waits interruptibly, so a terminate request ends it promptly and the
// shut-down can join every thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class WorkerThread {
public:
    WorkerThread() = default;
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; false when it could not be created.
    bool Start();
    // Asks the work loop to end; it may be called any number of times.
    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    // Set when the work loop has ended.
    std::atomic<bool> Finished{false};

    // Lowers the thread's scheduling priority one step (nice + 1).
    void SetLowerPriority();

    // Terminates the loop and waits for the thread. Derived classes call it
    // in their destructors, before their own members go.
    void Stop();

protected:
    // The work loop; it returns when Terminated() is set.
    virtual void Execute() = 0;
    // Sleeps up to the given time; false as soon as a terminate request comes.
    bool WaitFor(std::chrono::milliseconds time);

private:
    void Run();

    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<int> tid_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
};
