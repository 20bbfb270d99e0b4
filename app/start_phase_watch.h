#pragma once
// The start-phase watch: Startscout holds its mutex from the moment it sees
// the main program until the system has settled. Once the mutex has appeared
// and gone again, the start phase is over. The watch gives up after two
// minutes. No handle is held between ticks: the first tick that finds the
// mutex counts as having opened it, the next as having seen it.
inline constexpr const char* BootLoaderMutexName = "Velmaris 6.0 Boot Loader";

struct StartPhaseWatch {
    bool opened = false; // found at an earlier tick, not yet counted as seen
    bool seen = false;   // CompanionMutexSeen
    int ticks = 0;       // CompanionWaitTicks
    bool over = false;   // StartupOver
};

// One tick of the watch; returns false when the watch stops (its timer goes off).
bool startPhaseTick(StartPhaseWatch& watch, int intervalMs, bool mutexExists);
