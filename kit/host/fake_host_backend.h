#pragma once

// A host backend without a window system, for tests: native windows are
// records of what the kit asked (shown, placed, enabled, titled, cursor,
// capture), their back buffers record what is painted, and input is made up
// by the test and delivered the way a window system would: through
// DispatchMessage (the running loop's filters see it), and not at all to a
// window that is hidden, disabled or gone. Paints happen when the test asks
// (PaintAll, or the host's UpdateWindow). Screens come from SFakeScreens.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/gfx/recording_render.h"
#include "kit/host/host_backend.h"
#include "kit/msg/screen_service.h"

namespace kit {

class SFakeHostBackend;

class SFakeHostNative : public IHostNative {
public:
    SFakeHostNative(SFakeHostBackend& backend, HWND hwnd, const SHostNativeParams& params);
    ~SFakeHostNative() override;

    bool Show(int command) override;
    bool IsVisible() const override { return m_visible; }
    bool IsIconic() const override { return m_iconic; }
    bool IsZoomed() const override { return m_zoomed; }
    CRect GetRect() const override { return m_rect; }
    void SetRect(const CRect& rect) override { m_rect = rect; }
    void SetZOrder(HWND insertAfter) override { m_zOrder = insertAfter; }
    void SetTitle(const std::wstring& title) override { m_title = title; }
    void SetOwner(HWND owner) override { m_owner = owner; }
    void Enable(bool enable) override { m_enabled = enable; }
    void Activate() override;
    void SetOpacity(BYTE alpha) override { m_opacity = alpha; }
    void Invalidate(const CRect& rect) override;
    void Update() override;
    void SetCursor(const std::wstring& name) override { m_cursor = name; }
    void SetCapture(bool capture) override { m_capture = capture; }
    bool StartMove() override;
    bool StartResize(int hitCode) override;

    HWND Hwnd() const { return m_hwnd; }
    const SHostNativeParams& Params() const { return m_params; }
    bool IsEnabled() const { return m_enabled; }
    const std::wstring& Title() const { return m_title; }
    HWND Owner() const { return m_owner; }
    HWND ZOrder() const { return m_zOrder; }
    BYTE Opacity() const { return m_opacity; }
    const std::wstring& Cursor() const { return m_cursor; }
    bool HasCapture() const { return m_capture; }
    int MoveStarts() const { return m_moveStarts; }
    int LastResizeHit() const { return m_resizeHit; }
    // What is marked for painting (empty after a paint).
    const CRect& Invalid() const { return m_invalid; }
    // The calls of the last paint.
    SRecordingRenderTarget& Buffer() { return *m_buffer; }
    int PaintCount() const { return m_paints; }

private:
    SFakeHostBackend& m_backend;
    HWND m_hwnd;
    SHostNativeParams m_params;
    CRect m_rect;
    std::wstring m_title;
    HWND m_owner;
    HWND m_zOrder = nullptr;
    bool m_visible = false;
    bool m_iconic = false;
    bool m_zoomed = false;
    bool m_enabled = true;
    BYTE m_opacity = 0xFF;
    std::wstring m_cursor;
    bool m_capture = false;
    int m_moveStarts = 0;
    int m_resizeHit = 0;
    CRect m_invalid;
    SAutoRefPtr<SRecordingRenderTarget> m_buffer;
    int m_paints = 0;
};

class SFakeHostBackend : public IHostBackend {
public:
    SFakeHostBackend() = default;
    ~SFakeHostBackend() override = default;
    SFakeHostBackend(const SFakeHostBackend&) = delete;
    SFakeHostBackend& operator=(const SFakeHostBackend&) = delete;

    std::unique_ptr<IHostNative> CreateNative(HWND hwnd, const SHostNativeParams& params) override;
    HWND GetActiveWindow() override { return m_active; }
    CPoint GetCursorPos() override { return m_cursor; }
    bool IsKeyDown(UINT vk) override { return m_keys.count(vk) != 0; }

    // The native window of a host, or null.
    SFakeHostNative* Native(HWND hwnd) const;
    size_t NativeCount() const { return m_natives.size(); }

    // --- input; false when the window takes none ---
    // Client coordinates; `keys` are the MK_* bits.
    bool Mouse(HWND hwnd, UINT message, CPoint pt, WPARAM keys = 0);
    bool MouseMove(HWND hwnd, CPoint pt) { return Mouse(hwnd, WM_MOUSEMOVE, pt); }
    // Move, press, release.
    bool Click(HWND hwnd, CPoint pt);
    bool DoubleClick(HWND hwnd, CPoint pt);
    // WM_MOUSEWHEEL at a client point (sent in screen coordinates).
    bool Wheel(HWND hwnd, CPoint pt, int delta);
    bool MouseLeave(HWND hwnd);
    // Press and release: WM_KEYDOWN (WM_SYSKEYDOWN while Alt is held), the
    // character of a character key, WM_KEYUP.
    bool Key(HWND hwnd, UINT vk);
    // Modifiers (VK_SHIFT, VK_CONTROL, VK_MENU) held for later keys.
    void HoldKey(UINT vk, bool down);
    // The user closing the window.
    bool Close(HWND hwnd);

    // --- the window system's own changes ---
    // Moves or resizes the window and reports it (WM_MOVE, WM_SIZE).
    void UserSetRect(HWND hwnd, const CRect& rect);

    // Paints every window that has something marked.
    void PaintAll();

private:
    friend class SFakeHostNative;
    bool Accepts(HWND hwnd) const;
    void SetActive(HWND hwnd);
    void Forget(SFakeHostNative* native);

    std::map<HWND, SFakeHostNative*> m_natives;
    HWND m_active = nullptr;
    CPoint m_cursor;
    std::set<UINT> m_keys;
};

// Screens fixed by the test.
class SFakeScreens : public IScreenService {
public:
    explicit SFakeScreens(std::vector<ScreenInfo> screens) : m_screens(std::move(screens)) {}
    std::vector<ScreenInfo> GetScreens() override { return m_screens; }
    bool GetWindowScreen(HWND window, ScreenInfo& screen) override;

private:
    std::vector<ScreenInfo> m_screens;
};

}  // namespace kit
