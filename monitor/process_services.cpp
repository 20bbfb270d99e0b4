// The process services of the monitoring cycle, as far as the start-up and
// the shut-down need them now.
#include "app/form1.h"

#include <unistd.h>

void TForm1::BindProcessApi() {
    // The process information comes from /proc; without it the cycle has
    // nothing to read.
    const bool procReadable = access("/proc/self/stat", R_OK) == 0;
    PsapiModule = procReadable;
    Kernel32Module = true;
    pEnumProcesses = pEnumProcessModules = pGetModuleFileNameEx = procReadable;
    pGetModuleInformation = pGetProcessImageFileName = pGetProcessMemoryInfo = procReadable;
    pEmptyWorkingSet = procReadable;
}

void TForm1::EnableDebugPrivilege() {
    // Nothing to enable: the kernel decides what we may do to other processes.
}

void TForm1::ResetRuledPriorities() {}

void TForm1::Timer5Timer() {
    // Heap compaction and the clean-up of restore values come with the rules.
}
