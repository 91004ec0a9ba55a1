/*
 * Reports Qt's screens to the kit and turns their changes into window messages. The signal
 * connections are tied to an owned QObject, so they end when the service is destroyed. Screen add
 * and remove, primary change and geometry change send WM_DISPLAYCHANGE to every host window. A
 * logical-DPI change makes each host widget check its own DPI. Screen lists put the primary first,
 * with each DPI scaled by the user's factor.
 */
#include "kit/qt/screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "kit/msg/native_window.h"
#include "kit/qt/host_registry.h"
#include "kit/qt/screen_dpi.h"

namespace kit::qt {

namespace {

CRect RectOf(const QRect& r) {
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

constexpr WPARAM kBitsPerPixel = 32;

}  // namespace

QtScreenService::QtScreenService(QtHostRegistry& hosts)
    : m_hosts(hosts), m_connections(std::make_unique<QObject>()) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication nothing is connected, and GetScreens returns an empty list.
    if (!app) {
        return;
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        Watch(screen);
    }
    QObject::connect(app, &QGuiApplication::screenAdded, m_connections.get(),
                     [this](QScreen* screen) {
                         // A new screen is watched before the message goes out, so its later
                         // changes are also reported.
                         Watch(screen);
                         SendDisplayChange();
                     });
    QObject::connect(app, &QGuiApplication::screenRemoved, m_connections.get(),
                     [this](QScreen*) { SendDisplayChange(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, m_connections.get(),
                     [this](QScreen*) { SendDisplayChange(); });
}

QtScreenService::~QtScreenService() = default;

void QtScreenService::Watch(QScreen* screen) {
    // Each screen's geometry and DPI signals are connected once, when it is first seen.
    QObject::connect(screen, &QScreen::geometryChanged, m_connections.get(),
                     [this](const QRect&) { SendDisplayChange(); });
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, m_connections.get(),
                     [this](qreal) { CheckDpiOfHosts(); });
}

void QtScreenService::SendDisplayChange() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize size = primary ? primary->geometry().size() : QSize();
    for (const HWND hwnd : m_hosts.WindowHosts()) {
        // The primary screen's size is packed as width low and height high, with 32 as the bits
        // per pixel. SendMessage delivers it to each host in turn.
        SendMessage(hwnd, WM_DISPLAYCHANGE, kBitsPerPixel, MAKELPARAM(size.width(), size.height()));
    }
}

void QtScreenService::CheckDpiOfHosts() {
    for (const HWND hwnd : m_hosts.WindowHosts()) {
        if (QtHostWidget* widget = m_hosts.Widget(hwnd)) {
            // Windows without a host widget are skipped.
            widget->CheckDpi();
        }
    }
}

ScreenInfo QtScreenService::InfoOf(const QScreen& screen) {
    ScreenInfo info;
    info.name = screen.name().toStdWString();
    info.rect = RectOf(screen.geometry());
    info.workArea = RectOf(screen.availableGeometry());
    // The screen's logical DPI times the user's scale factor, rounded.
    info.dpi = KitDpi(screen);
    info.primary = &screen == QGuiApplication::primaryScreen();
    return info;
}

std::vector<ScreenInfo> QtScreenService::GetScreens() {
    std::vector<ScreenInfo> screens;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return screens;
    }
    // The primary screen comes first, and the others follow in Qt's order without repeating it.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.push_back(InfoOf(*primary));
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            screens.push_back(InfoOf(*screen));
        }
    }
    return screens;
}

bool QtScreenService::GetWindowScreen(HWND window, ScreenInfo& screen) {
    const QtHostWidget* widget = m_hosts.Widget(window);
    if (!widget) {
        return false;
    }
    // The widget's frame rectangle, window decoration included, is matched against the fresh
    // screen list.
    return NearestScreen(GetScreens(), RectOf(widget->frameGeometry()), screen);
}

}  // namespace kit::qt
