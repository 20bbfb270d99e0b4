#pragma once
// Builders for the scripted process source's frames.
#include "platform/fake_process_api.h"

#include <string>
#include <vector>

namespace fakeframes {

// A process of `path` started at `start`, with cumulative times in 100 ns units.
inline platform::FakeProcess fp(int pid, uint64_t start, const std::string& path,
                                uint64_t kernel = 0, uint64_t user = 0, int parent = 1) {
    platform::FakeProcess p;
    p.info.pid = pid;
    p.info.parentPid = parent;
    p.info.startTime = start;
    p.info.threads = 2;
    p.info.kernelTime = kernel;
    p.info.userTime = user;
    p.info.name = path.substr(path.rfind('/') + 1);
    p.imagePath = path;
    return p;
}

inline platform::FakeFrame frame(uint64_t clock, std::vector<platform::FakeProcess> procs) {
    platform::FakeFrame f;
    f.clock = clock;
    f.processes = std::move(procs);
    return f;
}

} // namespace fakeframes
