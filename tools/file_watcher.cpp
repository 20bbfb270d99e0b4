/*
 * Runs an idle work loop that wakes every 500 ms until terminated.
 */
#include "tools/file_watcher.h"

void FileNot::Execute() {
    while (WaitFor(std::chrono::milliseconds(500))) {
    }
}
