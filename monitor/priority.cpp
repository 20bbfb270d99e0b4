// Priority classes of processes (counted when changed) and heap compaction.
#include "app/form1.h"

#include <QTimer>
#include <climits>

std::optional<platform::ProcId> TForm1::ProcessIdentity(uint32_t pid) {
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX))
        return std::nullopt;
    // The identity the tick saw, so that a PID taken over by another process
    // since is left alone; otherwise the process that has the PID now.
    if (const auto e = PidIndex.entryOf(pid); e && *e < ProcCount && ProcessTable.PID[*e] == pid)
        return platform::ProcId{static_cast<int>(pid), ProcessTable.StartTime[*e]};
    return Processes().identify(static_cast<int>(pid));
}

bool TForm1::SetPriority(uint32_t pid, uint32_t priorityClass) {
    const auto wanted = platform::priorityClassFromCode(priorityClass);
    const auto id = ProcessIdentity(pid);
    if (!wanted || !id)
        return false;
    return SetPriorityOf(*id, *wanted);
}

bool TForm1::SetPriorityOf(const platform::ProcId& id, platform::PriorityClass wanted) {
    platform::ProcessApi& api = Processes();
    if (api.priorityClass(id) == wanted)
        return true;
    if (!api.setPriorityClass(id, wanted)) {
        // Not counted. A refusal by the kernel is logged once; a process that
        // has gone, or one we never touch, is no refusal.
        const auto now = api.process(id.pid);
        const bool ownHigh = id.pid == api.ownPid() && wanted == platform::PriorityClass::High;
        if (!PriorityRefusalLogged && now && now->id() == id &&
            (ownHigh || !platform::ProcessApi::isProtected(*now, api.ownPid()))) {
            PriorityRefusalLogged = true;
            WriteLog(QStringLiteral("! Priority class of process %1 not changed: "
                                    "refused by the system.")
                         .arg(id.pid));
        }
        return false;
    }
    PriorityChangesRun += 1;
    PriorityChangesTotal += 1;
    return true;
}

void TForm1::CompactHeaps() {
    if (!Timer1->isActive() || !CheckBox7->isChecked())
        return;
    // Only our own heap can be given back on Linux; the heaps of other
    // processes are theirs alone.
    Processes().compactOwnHeap();
}
