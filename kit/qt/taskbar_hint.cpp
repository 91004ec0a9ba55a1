/*
 * Sets or clears a window's EWMH skip-taskbar and skip-pager states on X11, talking to the X
 * server through xcb. SetSkipTaskbar returns at once unless the application runs on the xcb
 * platform with a connection. It then interns the three atoms and takes one of two paths. For a
 * window not yet mapped it rewrites the _NET_WM_STATE property itself; for a mapped one it sends a
 * client message to the root window for the window manager. Requests are flushed at the end, and
 * failures are not reported.
 */
#include "kit/qt/taskbar_hint.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kit::qt {

namespace {

// xcb replies are allocated with malloc, so they are released with std::free.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// only_if_exists is 0, so the server creates the atom if needed. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The root window comes from the window's geometry reply; a failed request gives XCB_WINDOW_NONE.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
    const XcbReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    return reply ? reply->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// The window is withdrawn: its state property is ours to write.
void ChangeStateProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state,
                         const std::vector<xcb_atom_t>& hints, bool skip) {
    std::vector<xcb_atom_t> atoms;
    // The length is counted in 32-bit units, so this reads at most 1024 atoms.
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
            nullptr),
        &std::free);
    // A missing property, or one with another format or type, counts as an empty state.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes, so dividing by 4 gives the number of atoms.
        atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    // Adding skips a hint already present; removing erases one occurrence of it.
    for (const xcb_atom_t hint : hints) {
        const auto found = std::find(atoms.begin(), atoms.end(), hint);
        if (skip && found == atoms.end()) atoms.push_back(hint);
        if (!skip && found != atoms.end()) atoms.erase(found);
    }
    // A state left empty is deleted rather than written with zero items.
    if (atoms.empty()) {
        xcb_delete_property(connection, window, state);
    } else {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
    }
}

// The window is managed: only the window manager changes its state.
void AskWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state,
                      const std::vector<xcb_atom_t>& hints, bool skip) {
    const xcb_window_t root = RootOf(connection, window);
    // With no root there is no window manager to ask, so nothing is sent.
    if (root == XCB_WINDOW_NONE) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = state;
    event.data.data32[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
    event.data.data32[1] = hints[0];
    event.data.data32[2] = hints[1];
    event.data.data32[3] = 1;  // a normal application
    // The message goes to the root with both substructure masks so that the window manager
    // receives it.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

void SetSkipTaskbar(QWidget& window, bool skip, bool mapped) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    // winId() creates the native window if it does not exist yet.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const std::vector<xcb_atom_t> hints = {Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    // If any of the three atoms could not be interned, nothing changes.
    if (state == XCB_ATOM_NONE || hints[0] == XCB_ATOM_NONE || hints[1] == XCB_ATOM_NONE) return;
    if (mapped) {
        AskWindowManager(connection, id, state, hints, skip);
    } else {
        ChangeStateProperty(connection, id, state, hints, skip);
    }
    // Without the flush, the requests could stay buffered in the client.
    xcb_flush(connection);
}

}  // namespace kit::qt
