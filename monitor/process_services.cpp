// The process services of the monitoring cycle: what the system offers (in
// place of binding the process status library), privileges and image paths.
#include "app/form1.h"
#include "monitor/image_path.h"

#include <climits>

void TForm1::BindProcessApi() {
    // /proc is the process status library here; without it the entry points
    // count as unbound.
    const bool bound = Processes().capabilities().procfs;
    PsapiModule = bound;
    Kernel32Module = true;
    pEnumProcesses = pEnumProcessModules = pGetModuleFileNameEx = bound;
    pGetModuleInformation = pGetProcessImageFileName = pGetProcessMemoryInfo = bound;
    pEmptyWorkingSet = pGetPerformanceInfo = bound;
    if (!bound)
        ShowNotice(QStringLiteral("PSAPI.DLL not found!"));
}

void TForm1::EnableDebugPrivilege() {
    // Nothing to enable: the kernel decides what we may do to other processes.
}

std::string TForm1::GetProcessImagePath(uint32_t pid) {
    platform::ProcessApi& api = Processes();
    platform::ProcessInfo row;
    if (pid != 0) {
        const auto p = pid <= static_cast<uint32_t>(INT_MAX) ? api.process(static_cast<int>(pid))
                                                             : std::nullopt;
        if (!p)
            return api.capabilities().procfs ? kUnknownName : "";
        row = *p;
    }
    return ResolveImagePath(api, row);
}
