#pragma once

// Test support for the kit's Qt backend: input at points of a host window,
// delivered the way the window system delivers it (so it meets Qt's own
// checks, the host's translation, the running loop's filters and the kit's
// hit test), runs of modal loops with a scripted step and a watchdog so that
// no test hangs, and host windows rendered to images and PNG files.
//
// Link fh_kit_qt_test_main for a main that runs a QApplication on the
// offscreen platform with the backend installed.

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/color.h"
#include "kit/core/geometry.h"
#include "kit/msg/screen_service.h"

class QTimer;

namespace kit {
class SMessageLoop;
}

namespace kit::qt {
class QtHostWidget;
}

namespace kittest::qt {

// The widget of a host window; null when the handle has none.
kit::qt::QtHostWidget* HostWidget(kit::HWND host);

// Pointer input at a point of the host's client area. Buttons stay down
// between Press and Release (a move in between is a drag); clicks are far
// enough apart in time never to make a double click by accident.
void MouseMove(kit::HWND host, kit::CPoint point, Qt::KeyboardModifiers modifiers = {});
void MousePress(kit::HWND host, kit::CPoint point, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers modifiers = {});
void MouseRelease(kit::HWND host, kit::CPoint point, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = {});
void Click(kit::HWND host, kit::CPoint point, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = {});
void DoubleClick(kit::HWND host, kit::CPoint point, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = {});
// Press at `from`, move the pointer on the screen by `to - from` in a few
// steps, release. Points are client coordinates at the press.
void Drag(kit::HWND host, kit::CPoint from, kit::CPoint to, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = {});
// `delta` in wheel units: 120 is one notch away from the user (or, with
// `horizontal`, one notch to the left as Qt counts it).
void Wheel(kit::HWND host, kit::CPoint point, int delta, Qt::KeyboardModifiers modifiers = {},
           bool horizontal = false);
// A click at a screen point, on whichever window is there.
void ClickAtScreen(kit::CPoint screen, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = {});

// Keys for the host (the kit passes them to its focused window).
void KeyPress(kit::HWND host, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
void KeyRelease(kit::HWND host, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
void KeyClick(kit::HWND host, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// Types each character as a key with that text.
void Type(kit::HWND host, const std::wstring& text);
// Text committed by an input method (the host must have input methods on).
void CommitText(kit::HWND host, const std::wstring& text, const std::wstring& preedit = {});

// Runs the event loop until `done` holds; false when `timeoutMs` (stretched by
// FH_TEST_TIME_SCALE, as every bound below) passed first.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Handles what is pending now, released windows included.
void ProcessPending();

// The code a loop ended by the watchdog returns.
inline constexpr int kWatchdogQuitCode = -32768;

// While it lives: once `timeoutMs` have passed, fails the test and ends every
// kit message loop started after it and every Qt modal dialog, innermost
// first, until the code it guards has returned.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int timeoutMs = 5000);
    ~ModalWatchdog();
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

    bool Fired() const { return m_fired; }

private:
    void Tick();

    kit::SMessageLoop* m_base;
    int m_timeoutMs;
    std::unique_ptr<QTimer> m_timer;
    bool m_fired = false;
};

struct ModalOutcome {
    std::optional<int> result;  // what the modal run returned
    bool scriptRan = false;
    bool timedOut = false;  // the watchdog ended it (and failed the test)
};

// Calls `runModal` (a dialog's DoModal, say) and runs `script` once inside
// the loop it starts: once a kit loop deeper than the caller's, or a Qt modal
// dialog, is running. The script plays the user (clicks, keys, EndDialog).
ModalOutcome RunModal(const std::function<int()>& runModal, const std::function<void()>& script,
                      int timeoutMs = 5000);

// Screens of a test's choosing (work areas, DPI, several monitors), installed
// as the screen service while it lives. A window's screen is found from its
// host widget's place.
class FixedScreens : public kit::IScreenService {
public:
    explicit FixedScreens(std::vector<kit::ScreenInfo> screens);
    ~FixedScreens() override;
    FixedScreens(const FixedScreens&) = delete;
    FixedScreens& operator=(const FixedScreens&) = delete;

    std::vector<kit::ScreenInfo> GetScreens() override { return m_screens; }
    bool GetWindowScreen(kit::HWND window, kit::ScreenInfo& screen) override;

private:
    std::vector<kit::ScreenInfo> m_screens;
    kit::IScreenService* m_previous;
};

// The host's back buffer painted again in full, straight (not premultiplied)
// alpha for probing.
QImage RenderHost(kit::HWND host);
bool SaveHostPng(kit::HWND host, const std::string& path);
// A pixel in the kit's colour format (red in the low byte, alpha on top).
kit::COLORREF PixelAt(const QImage& image, int x, int y);

}  // namespace kittest::qt
