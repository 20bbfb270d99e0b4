#pragma once
// The responsiveness checker thread. For now its rounds do no work; the
// monitoring cycle still finds the thread, its options and its flags.
#include "tools/worker_thread.h"

#include <atomic>

class Resp : public WorkerThread {
public:
    ~Resp() override { Stop(); }
    std::atomic<bool> Humane{false}; // "Use Humane Process Killer"
    std::atomic<bool> Exact{false};  // "Exact Respond's Calculations"
    // Ownership of the process lists: 0 the thread, non-zero the monitoring tick.
    std::atomic<uint8_t> RoundDone{0};

protected:
    void Execute() override;
};
