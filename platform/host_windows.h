#pragma once

// The window manager side of host windows: showing, raising, placing and
// finding the program's top-level windows. The UI kit installs the
// implementation (over its Qt host windows); until then, and for a handle the
// kit does not know, every call fails or gives an empty answer. Only the UI
// thread calls these.

#include <cstdint>
#include <string>

#include "platform/window_messages.h"

namespace platform {

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags and insert-after values.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(std::uintptr_t{1});
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(~std::uintptr_t{0});
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(~std::uintptr_t{0} - 1);

constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_RESTORE = 0xF120;

class IHostWindows {
public:
    virtual ~IHostWindows() = default;

    // True when the window was visible before.
    virtual bool ShowWindow(HWND window, int command) = 0;
    virtual bool IsIconic(HWND window) = 0;
    virtual HWND GetForegroundWindow() = 0;
    // Activates the window. Where the window system does not let a program
    // take the focus (Wayland), it asks for the user's attention instead and
    // still answers true.
    virtual bool SetForegroundWindow(HWND window) = 0;
    virtual bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                              UINT flags) = 0;
    virtual bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint) = 0;
    // In screen coordinates.
    virtual bool GetWindowRect(HWND window, RECT& rect) = 0;
    // The work area of the screen that shows the window; false when none does.
    virtual bool GetWorkArea(HWND window, RECT& rect) = 0;
    virtual HWND GetParent(HWND window) = 0;
    virtual bool SetParent(HWND window, HWND parent) = 0;
    virtual std::wstring GetWindowText(HWND window) = 0;
    virtual std::wstring GetClassName(HWND window) = 0;
    // The first top-level window with the class and title; a null text
    // matches any.
    virtual HWND FindWindow(const std::wstring* className, const std::wstring* title) = 0;
    // The primary screen in pixels; false when there is none.
    virtual bool GetScreenSize(int& width, int& height) = 0;
};

// Installs the implementation (null removes it) and returns the previous one.
// The caller keeps it alive while it is installed.
IHostWindows* SetHostWindows(IHostWindows* windows);
// The installed implementation, or null.
IHostWindows* GetHostWindows();

}  // namespace platform
