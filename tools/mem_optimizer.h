#pragma once
// The memory worker thread. For now it runs idle; the start-up hands it the
// bound memory services as it will need them.
#include "tools/worker_thread.h"

#include <atomic>

class TMemOptimyzer : public WorkerThread {
public:
    ~TMemOptimyzer() override { Stop(); }
    // The side that sets Busy owns the request and result lists.
    std::atomic<bool> Busy{false};
    // Copies of the bound memory services (false: not available).
    std::atomic<bool> pGetProcessMemoryInfo{false};
    std::atomic<bool> pEmptyWorkingSet{false};

protected:
    void Execute() override;
};
