#pragma once

// The window-manager calls of the platform layer (platform::IHostWindows)
// over the Qt host windows: showing, activating, placing and finding them.
// Handles that are no host window (message-only hosts, plain kit handles,
// destroyed ones) get the failing answers of the interface. Screens come
// from the installed screen service (so tests can put in screens of their
// own).

#include "kit/core/winshim.h"
#include "platform/host_windows.h"

namespace kit::qt {

class QtHostRegistry;

class QtHostWindows : public platform::IHostWindows {
public:
    explicit QtHostWindows(QtHostRegistry& hosts);

    bool ShowWindow(HWND window, int command) override;
    bool IsIconic(HWND window) override;
    HWND GetForegroundWindow() override;
    bool SetForegroundWindow(HWND window) override;
    bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                      UINT flags) override;
    bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint) override;
    bool GetWindowRect(HWND window, platform::RECT& rect) override;
    bool GetWorkArea(HWND window, platform::RECT& rect) override;
    HWND GetParent(HWND window) override;
    bool SetParent(HWND window, HWND parent) override;
    std::wstring GetWindowText(HWND window) override;
    std::wstring GetClassName(HWND window) override;
    HWND FindWindow(const std::wstring* className, const std::wstring* title) override;
    bool GetScreenSize(int& width, int& height) override;

private:
    QtHostRegistry& m_hosts;
};

}  // namespace kit::qt
