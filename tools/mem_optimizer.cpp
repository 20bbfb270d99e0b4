#include "tools/mem_optimizer.h"

void TMemOptimyzer::Execute() {
    while (WaitFor(std::chrono::milliseconds(250))) {
    }
}
