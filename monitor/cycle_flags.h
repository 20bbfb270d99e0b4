#pragma once
// Program-wide flags of the monitoring cycle. GUI thread only.

// A monitoring tick is in progress (it lets pending messages run inside
// itself, so other handlers may find it set).
extern bool CycleBusy;

// Sets CycleBusy for its lifetime and clears it however the scope is left.
class CycleBusyGuard {
public:
    CycleBusyGuard() { CycleBusy = true; }
    ~CycleBusyGuard() { CycleBusy = false; }
    CycleBusyGuard(const CycleBusyGuard&) = delete;
    CycleBusyGuard& operator=(const CycleBusyGuard&) = delete;
};
