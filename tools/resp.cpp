#include "tools/resp.h"

void Resp::Execute() {
    while (WaitFor(std::chrono::milliseconds(500))) {
        // A round hands its lists back to the tick.
        RoundDone.store(1, std::memory_order_release);
    }
}
