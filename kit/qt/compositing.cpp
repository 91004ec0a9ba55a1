/*
 * Answers whether the X screen composites by asking the server for the owner of the
 * compositing-manager selection of the screen named by DISPLAY. Each call makes two round trips
 * and keeps nothing between calls. A test answer, when set, is returned before anything else is
 * asked. Without a QGuiApplication, on a platform other than xcb, or when the server gives no
 * reply, the answer is true.
 */
#include "kit/qt/compositing.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QString>
#include <cstdlib>
#include <memory>
#include <string>

namespace kit::qt {

namespace {

// When set, ScreenComposites returns it without touching the window system; nullopt brings back
// the real query.
std::optional<bool> g_answerForTest;

// The screen number of DISPLAY ("host:display.screen"), 0 when it names none.
int ScreenNumberOfDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const std::string name(display);
    const size_t colon = name.rfind(':');
    // The dot is searched only after the last colon so a dot in the host name is not taken:
    // "box.lan:0.1" has its colon at 7 and the dot at 9, giving screen 1, while ":0" has no dot
    // and gives 0.
    const size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || dot == std::string::npos) return 0;
    return std::atoi(name.c_str() + dot + 1);
}

bool XScreenComposites(xcb_connection_t* connection) {
    // Screen 0 gives the selection name "_NET_WM_CM_S0".
    const std::string selection = "_NET_WM_CM_S" + std::to_string(ScreenNumberOfDisplay());
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(selection.size()), selection.c_str());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom) return true;  // the server did not answer: keep the usual look
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    // An empty owner reply also counts as composited; only an owner of XCB_NONE means no
    // compositing manager runs.
    return !owner || owner->owner != XCB_NONE;
}

}  // namespace

bool ScreenComposites() {
    if (g_answerForTest) return *g_answerForTest;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection ? XScreenComposites(connection) : true;
}

void SetScreenCompositesForTest(std::optional<bool> answer) {
    g_answerForTest = answer;
}

}  // namespace kit::qt
