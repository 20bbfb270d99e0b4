/*
 * Turns a process into the image-path text the tick shows. The idle PID, low PIDs and kernel
 * threads get fixed names. Other processes get their trimmed folder and file name, and an empty
 * part becomes the unknown name.
 */
#include "monitor/image_path.h"

#include "monitor/rule_text.h"

std::string ResolveImagePath(platform::ProcessApi& api, const platform::ProcessInfo& p) {
    if (!api.capabilities().procfs)
        return {};
    if (p.pid == 0)
        return kSystemIdleName;
    if ((p.pid > 0 && p.pid < 10) || p.kernelThread)
        return kSystemName;
    const std::string full = api.imagePath(p.id());
    if (full.empty())
        return kUnknownName;
    std::string folder = TrimText(ExtractFilePath(full));
    std::string name = TrimText(ExtractFileName(full));
    return (folder.empty() ? std::string(kUnknownName) : folder) +
           (name.empty() ? std::string(kUnknownName) : name);
}
