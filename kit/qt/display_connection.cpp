#include "kit/qt/display_connection.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>

namespace kit::qt {

bool DisplayConnectionBroken() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // Set by whichever thread first met the break (Qt's event reader); it
    // asks nothing of the server.
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

}  // namespace kit::qt
