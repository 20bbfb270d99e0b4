#pragma once
// One file activity watcher per fixed drive. For now none is started.
#include "tools/worker_thread.h"

#include <atomic>
#include <string>

class FileNot : public WorkerThread {
public:
    ~FileNot() override { Stop(); }
    FileNot(std::string root, std::string excluded)
        : Root(std::move(root)), Exclude(std::move(excluded)) {}

    const std::string Root;    // the watched file system's mount point
    const std::string Exclude; // the event log, never reported
    // The side that sets Busy owns the change lines.
    std::atomic<bool> Busy{false};

protected:
    void Execute() override;
};
