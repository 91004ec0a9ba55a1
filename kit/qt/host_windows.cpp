/*
 * Carries out the platform's window-manager calls by looking each handle up in the host registry
 * and acting on the QtHostWidget it gives back; a handle with no widget gets false or null. Moves
 * and sizes go through Place and visibility through ShowCommand, so the window procedure hears of
 * them as it does from the widget's own calls. The work area and the screen size come from the
 * installed screen service, not from Qt's screens, and parent, title and class queries are
 * answered by the registry alone.
 */
#include "kit/qt/host_windows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cwctype>

#include "kit/msg/screen_service.h"
#include "kit/qt/host_registry.h"
#include "kit/qt/qt_platform.h"

namespace kit::qt {

namespace {

// Field for field: both types keep the four edges, so no width or height is converted.
platform::RECT ToPlatform(const CRect& r) {
    return platform::RECT{r.left, r.top, r.right, r.bottom};
}

// Window searches ignore case, as on Windows.
bool SameText(const std::wstring& a, const std::wstring& b) {
    // Lengths are compared first, then each pair of characters after towlower, one character at a
    // time, so a fold that changes length (such as "ß" against "SS") never matches.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) ==
                      std::towlower(static_cast<wint_t>(y));
           });
}

}  // namespace

QtHostWindows::QtHostWindows(QtHostRegistry& hosts) : m_hosts(hosts) {}

// False both for an unknown handle and for a window that was hidden before, so the result cannot
// tell the two apart.
bool QtHostWindows::ShowWindow(HWND window, int command) {
    QtHostWidget* widget = m_hosts.Widget(window);
    return widget && widget->ShowCommand(command);
}

bool QtHostWindows::IsIconic(HWND window) {
    const QtHostWidget* widget = m_hosts.Widget(window);
    return widget && widget->isMinimized();
}

HWND QtHostWindows::GetForegroundWindow() {
    return m_hosts.HwndOf(QApplication::activeWindow());
}

bool QtHostWindows::SetForegroundWindow(HWND window) {
    QtHostWidget* widget = m_hosts.Widget(window);
    if (!widget) {
        return false;
    }
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Wayland lets no program take the focus; ask for attention instead.
        QApplication::alert(widget);
        // Success is reported although the window may not have come to the front.
        return true;
    }
    // The headless platform skips the raise but is still asked to activate.
    if (!IsHeadlessPlatform()) {
        widget->raise();
    }
    widget->activateWindow();
    return true;
}

bool QtHostWindows::SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                                 UINT flags) {
    QtHostWidget* widget = m_hosts.Widget(window);
    if (!widget) {
        return false;
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) {
            widget->SetTopmost(true);
        } else if (insertAfter == HWND_NOTOPMOST) {
            widget->SetTopmost(false);
        } else if (!IsHeadlessPlatform()) {
            // Only the bottom and top markers move the window in the stack, and only on a platform
            // with real windows.
            if (insertAfter == platform::HWND_BOTTOM) {
                widget->lower();
            } else if (insertAfter == HWND_TOP) {
                widget->raise();
            }
            // Behind a given window: Qt offers no such placement.
        }
    }
    // Starts from the current geometry so that SWP_NOMOVE and SWP_NOSIZE keep the parts not given;
    // with SWP_NOSIZE, x 10 and y 20, a 300 x 200 window becomes (10, 20, 300, 200). Negative
    // sizes clamp to 0.
    QRect place = widget->geometry();
    if (!(flags & SWP_NOMOVE)) {
        place.moveTo(x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        place.setSize(QSize(std::max(0, width), std::max(0, height)));
    }
    // An unchanged geometry calls no Place, so the procedure gets no WM_MOVE or WM_SIZE for it.
    if (place != widget->geometry()) {
        widget->Place(place);
    }
    const bool activate = !(flags & SWP_NOACTIVATE);
    // SWP_SHOWWINDOW wins when both show and hide flags are set; with neither, a visible window
    // that may take activation is activated unless SWP_NOACTIVATE is given.
    if (flags & SWP_SHOWWINDOW) {
        widget->ShowCommand(activate ? SW_SHOW : SW_SHOWNA);
    } else if (flags & SWP_HIDEWINDOW) {
        widget->ShowCommand(SW_HIDE);
    } else if (activate && widget->isVisible() && !widget->Flags().noActivate) {
        widget->activateWindow();
    }
    return true;
}

bool QtHostWindows::MoveWindow(HWND window, int x, int y, int width, int height, bool repaint) {
    QtHostWidget* widget = m_hosts.Widget(window);
    if (!widget) {
        return false;
    }
    // Unlike SetWindowPos, Place runs even when the geometry is unchanged.
    widget->Place(QRect(x, y, std::max(0, width), std::max(0, height)));
    if (repaint) {
        widget->Invalidate();
    }
    return true;
}

bool QtHostWindows::GetWindowRect(HWND window, platform::RECT& rect) {
    const QtHostWidget* widget = m_hosts.Widget(window);
    if (!widget) {
        return false;
    }
    // The frame includes the window manager's decoration; right and bottom are exclusive edges, so
    // a frame at x 10 that is 100 wide gives right 110, where QRect::right() would give 109.
    const QRect frame = widget->frameGeometry();
    rect = platform::RECT{frame.left(), frame.top(), frame.left() + frame.width(),
                          frame.top() + frame.height()};
    return true;
}

bool QtHostWindows::GetWorkArea(HWND window, platform::RECT& rect) {
    IScreenService* screens = GetScreenService();
    ScreenInfo screen;
    // False when no screen service is installed or it places the handle on no screen.
    if (!screens || !screens->GetWindowScreen(window, screen)) {
        return false;
    }
    rect = ToPlatform(screen.workArea);
    return true;
}

HWND QtHostWindows::GetParent(HWND window) {
    return m_hosts.Owner(window);
}

bool QtHostWindows::SetParent(HWND window, HWND parent) {
    return m_hosts.SetOwner(window, parent);
}

std::wstring QtHostWindows::GetWindowText(HWND window) {
    return m_hosts.Title(window);
}

std::wstring QtHostWindows::GetClassName(HWND window) {
    return m_hosts.ClassName(window);
}

HWND QtHostWindows::FindWindow(const std::wstring* className, const std::wstring* title) {
    // The first host in the registry's order whose class and title both match, case ignored; a
    // null criterion matches any window.
    for (const HWND hwnd : m_hosts.WindowHosts()) {
        if (className && !SameText(*className, m_hosts.ClassName(hwnd))) {
            continue;
        }
        if (title && !SameText(*title, m_hosts.Title(hwnd))) {
            continue;
        }
        return hwnd;
    }
    return nullptr;
}

bool QtHostWindows::GetScreenSize(int& width, int& height) {
    IScreenService* service = GetScreenService();
    if (!service) {
        return false;
    }
    for (const ScreenInfo& screen : service->GetScreens()) {
        // The primary screen's whole rectangle, not its work area; false when no screen is marked
        // primary.
        if (screen.primary) {
            width = screen.rect.Width();
            height = screen.rect.Height();
            return true;
        }
    }
    return false;
}

}  // namespace kit::qt
