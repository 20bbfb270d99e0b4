// A child process for the tests of real process actions. It does what its
// arguments say, writes "ready" on stdout once it has done so, and then waits
// until it is killed (or until stdin is closed, so that no child outlives a
// crashed test for long).
//
//   vtest_child sleep               wait
//   vtest_child threads N           N extra threads, all waiting
//   vtest_child spin [N]            N threads (default 1) burning processor time
//   vtest_child touch MB            allocate and touch MB mebibytes, then wait
//   vtest_child map FILE            map FILE and read every page of it, then wait
//   vtest_child mutex NAME          create and hold the named mutex NAME
#include "platform/named_mutex.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
std::atomic<bool> g_stop{false};

void waitForStdinClose() {
    char buf[64];
    while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    g_stop = true;
}
} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "sleep";
    long n = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
    std::vector<std::thread> threads;
    std::vector<char*> blocks;
    std::unique_ptr<platform::NamedMutex> mutex;

    if (std::strcmp(mode, "threads") == 0) {
        for (long i = 0; i < n; ++i)
            threads.emplace_back([] {
                while (!g_stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            });
    } else if (std::strcmp(mode, "spin") == 0) {
        for (long i = 0; i < n; ++i)
            threads.emplace_back([] {
                volatile unsigned long x = 0;
                while (!g_stop)
                    x = x + 1;
            });
    } else if (std::strcmp(mode, "touch") == 0) {
        const size_t bytes = static_cast<size_t>(n) << 20;
        char* p = static_cast<char*>(std::malloc(bytes));
        if (!p)
            return 2;
        for (size_t i = 0; i < bytes; i += 4096)
            p[i] = static_cast<char>(i);
        blocks.push_back(p);
    } else if (std::strcmp(mode, "map") == 0) {
        // Clean file-backed pages: they can be paged out without swap.
        if (argc < 3)
            return 2;
        const int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0)
            return 2;
        const auto size = static_cast<size_t>(st.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED)
            return 2;
        const volatile char* p = static_cast<const char*>(mapped);
        unsigned long sum = 0;
        for (size_t i = 0; i < size; i += 4096)
            sum += static_cast<unsigned char>(p[i]);
        (void)sum;
    } else if (std::strcmp(mode, "mutex") == 0) {
        if (argc < 3)
            return 2;
        platform::NamedMutex::CreateResult result;
        mutex = platform::NamedMutex::create(argv[2], &result);
        if (!mutex) // a share of an existing mutex is held as well
            return 3;
    }

    std::printf("ready\n");
    std::fflush(stdout);
    waitForStdinClose();
    for (auto& t : threads)
        t.join();
    for (char* p : blocks)
        std::free(p);
    return 0;
}
