#pragma once
// The owners of the visible top-level windows of the X11 display.
#include <vector>

namespace platform {

// The process IDs of the top-level windows that are shown now: the clients
// the window manager lists (_NET_CLIENT_LIST_STACKING), or without one the
// root's viewable children; each window's PID from _NET_WM_PID, else from the
// X-Resource client id. Empty without an X11 display.
std::vector<int> visibleWindowPids();

} // namespace platform
