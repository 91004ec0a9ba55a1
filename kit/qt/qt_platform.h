#pragma once

// What the Qt platform in use can do for windows.

#include <QGuiApplication>
#include <QString>

namespace kit::qt {

// A platform without a real screen or pointer (offscreen tests, "minimal"):
// it keeps no stacking order, grabs nothing and knows the pointer only from
// the input it delivered. It says so on every raise or grab, so callers skip
// those there.
inline bool IsHeadlessPlatform() {
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

}  // namespace kit::qt
