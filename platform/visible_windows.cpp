/*
 * Lists the process IDs that own the top-level windows now shown on the X display named by
 * DISPLAY. It takes the window manager's stacking list from the chosen screen's root, or the
 * root's direct children when that list is missing or empty. Only viewable windows are kept, and
 * each is asked for its owner first through _NET_WM_PID and then through the X-Resource client
 * query. Every xcb reply is a malloc'ed block owned by the caller, which Reply frees when it goes
 * out of scope. The connection lasts for one call and is closed on each return path after
 * connecting.
 */
#include "platform/visible_windows.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

// xcb hands reply structs to the caller allocated with malloc, so they must be released with free,
// not delete.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// only_if_exists is 1, so a name the server has never interned yields XCB_ATOM_NONE instead of
// creating an atom; a failed request also gives NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> windowList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list) {
    std::vector<xcb_window_t> out;
    if (list == XCB_ATOM_NONE)
        return out;
    // long_length counts 4-byte units, so 65536 asks for up to that many window IDs in one round
    // trip.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 65536), nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW)
        return out;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so it is divided by 4 for 32-bit IDs: 12 bytes give 3 windows.
    out.assign(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
    return out;
}

// Returns 0 when neither the property nor the X-Resource query yields a PID.
int windowPid(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom) {
    if (pidAtom != XCB_ATOM_NONE) {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // Only a single 32-bit CARDINAL is taken as a PID; a missing or differently shaped
        // property falls through to the X-Resource query.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4)
            return static_cast<int>(
                *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
    }
    // Asks the server which local process owns the client that created this window.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!reply)
        return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        // Takes the first value that is marked as a local client PID and holds exactly one 32-bit
        // element.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) == 1)
            return static_cast<int>(*xcb_res_client_id_value_value(it.data));
    }
    return 0;
}

} // namespace

std::vector<int> visibleWindowPids() {
    std::vector<int> pids;
    const char* display = std::getenv("DISPLAY");
    // Without a non-empty DISPLAY no connection is tried, so a headless run returns an empty list
    // at once.
    if (!display || !*display)
        return pids;
    int screenNumber = 0;
    // On failure xcb_connect returns a connection in an error state rather than null, and it must
    // still be disconnected.
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return pids;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name selects: ":0.1" gives screenNumber 1 and one step. With
    // fewer screens rem reaches 0 and nothing is listed.
    for (int k = 0; k < screenNumber && screens.rem; ++k)
        xcb_screen_next(&screens);
    if (screens.rem) {
        const xcb_window_t root = screens.data->root;
        std::vector<xcb_window_t> windows =
            windowList(c, root, atom(c, "_NET_CLIENT_LIST_STACKING"));
        if (windows.empty()) {
            const Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
        for (const xcb_window_t window : windows) {
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
            // Skips unmapped or unviewable windows, and windows whose attributes cannot be read,
            // such as one destroyed after the list was taken.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            // Unknown owners (0) are dropped. A process with several windows appears once per
            // window.
            if (const int pid = windowPid(c, window, pidAtom); pid > 0)
                pids.push_back(pid);
        }
    }
    xcb_disconnect(c);
    return pids;
}

} // namespace platform
