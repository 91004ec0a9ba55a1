#pragma once

// The window system under the kit's host windows. Start-up installs one
// backend (the Qt one; tests install the fake one); every SHostWnd asks it
// for a native window when it is created and tells that window what to show.
// Screens and work areas come from the screen service
// (kit/msg/screen_service.h). Only the UI thread uses a backend.
//
// What a backend provides:
//  - CreateNative: a hidden, frameless top-level window for the kit handle,
//    sized and placed as asked; the whole window is client area.
//  - A back buffer per window. When pixels are needed (after Invalidate, or
//    to render the window to an image) the backend clears the area to be
//    painted to transparent and sends the host
//      WM_PAINT  wParam = IRenderTarget* over the buffer (client
//                coordinates), lParam = const RECT* of that area;
//    the host paints the area before the message returns.
//  - Input and window-system changes, as messages to the kit handle through
//    DispatchMessage (so the running loop's filters see them), with the
//    Windows numbers and parameters: mouse messages (client coordinates,
//    MK_* in wParam), WM_MOUSEWHEEL (screen coordinates), WM_MOUSELEAVE when
//    the pointer leaves the window, keys (WM_KEYDOWN, WM_SYSKEYDOWN while Alt
//    is held, WM_CHAR, ...), input-method messages, WM_SETFOCUS and
//    WM_KILLFOCUS for the window's keyboard focus, WM_ACTIVATE, WM_CLOSE when
//    the user asks to close it, WM_SIZE and WM_MOVE when the window system
//    changes its geometry, WM_DISPLAYCHANGE and WM_DPICHANGED. Changes the
//    kit asks for need not be reported (hosts ignore reports of a size they
//    already have).
//  - No input for a disabled or hidden window.

#include <memory>
#include <string>

#include "kit/core/geometry.h"

namespace kit {

// Frame hit codes of a resizable window's margin.
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;

struct SHostNativeParams {
    std::wstring className;  // the application's host class name
    std::wstring title;
    HWND owner = nullptr;  // a host window, or null
    DWORD style = 0;       // WS_*
    // WS_EX_LAYERED: per-pixel alpha (translucent); WS_EX_TOOLWINDOW: no
    // taskbar entry; WS_EX_APPWINDOW: a taskbar entry; WS_EX_TOPMOST;
    // WS_EX_NOACTIVATE: never takes activation or the keyboard.
    DWORD exStyle = 0;
    CRect rect;  // screen coordinates
};

class IHostNative {
public:
    virtual ~IHostNative() = default;

    // A ShowWindow command (SW_*); true when the window was visible before.
    virtual bool Show(int command) = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsIconic() const = 0;
    virtual bool IsZoomed() const = 0;
    // Screen coordinates.
    virtual CRect GetRect() const = 0;
    virtual void SetRect(const CRect& rect) = 0;
    // HWND_TOP, HWND_TOPMOST, HWND_NOTOPMOST, or the host to go behind.
    virtual void SetZOrder(HWND insertAfter) = 0;
    virtual void SetTitle(const std::wstring& title) = 0;
    virtual void SetOwner(HWND owner) = 0;
    virtual void Enable(bool enable) = 0;
    // Brings the window to the front with the keyboard focus.
    virtual void Activate() = 0;
    // Opacity of the whole window, 255 opaque.
    virtual void SetOpacity(BYTE alpha) = 0;
    // Marks part of the client area; a WM_PAINT for it follows later.
    virtual void Invalidate(const CRect& rect) = 0;
    // Sends WM_PAINT for what is marked, now.
    virtual void Update() = 0;
    // A cursor name of ISwndContainer::SetSwndCursor.
    virtual void SetCursor(const std::wstring& name) = 0;
    // Keeps mouse input coming while a button is held outside the window.
    virtual void SetCapture(bool capture) = 0;
    // Moves the window with the pointer while the left button stays down
    // (the window system's move, or following the pointer).
    virtual bool StartMove() = 0;
    // Resizes it from the edge or corner given as a frame hit code.
    virtual bool StartResize(int hitCode) = 0;
};

class IHostBackend {
public:
    virtual ~IHostBackend() = default;

    // A new hidden native window for the kit handle; null when none can be
    // made.
    virtual std::unique_ptr<IHostNative> CreateNative(HWND hwnd,
                                                      const SHostNativeParams& params) = 0;
    // The host that has the keyboard focus, or null.
    virtual HWND GetActiveWindow() = 0;
    // The pointer in screen coordinates.
    virtual CPoint GetCursorPos() = 0;
    // Whether the key (VK_SHIFT, VK_CONTROL, VK_MENU, ...) is held now.
    virtual bool IsKeyDown(UINT vk) = 0;
};

// Installs the backend (null removes it) and returns the previous one; the
// caller keeps it alive while it is installed.
IHostBackend* SetHostBackend(IHostBackend* backend);
IHostBackend* GetHostBackend();

}  // namespace kit
