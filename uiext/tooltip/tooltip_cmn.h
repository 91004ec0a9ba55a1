#pragma once

// The program's tooltip popup: a small topmost host window built from
// "LAYOUTGLOBAL:dlg_tooltip" that shows the text of the control under the
// pointer.
//
//   - A mouse move inside the control's rectangle arms the show delay
//     (300 ms) and puts the still hidden popup 24 pixels below the pointer;
//     so does a new tip for a rectangle the pointer is in already (the move
//     that found the control may be the last: a pointer comes to rest on a
//     small button at once). When the delay ends the popup shows and the
//     hide delay (5000 ms) starts. It shows below the pointer, or above it
//     where the room below is too small, cut to the screen where neither
//     room holds it (tip_placement.h): never under the pointer, never off
//     the monitor. Its text wraps at 500 units.
//   - The popup hides (and forgets its text) when the hide delay ends, when
//     the pointer moves out of the rectangle, on a button press or release,
//     and on ClearTip; a double-click leaves it.
//   - UpdateTip while it shows changes its text and size in place.
// Only mouse messages of its own host window count (client coordinates of
// that host); the popup never consumes a message.
//
// Timers 1 (show) and 2 (hide) run on the popup's window through the
// replaceable timer source (kit/msg/timer_source.h). SMgrTooltip creates
// and owns it. UI thread only.

#include <optional>
#include <string>

#include "kit/app/tooltip.h"
#include "uiext/dialog/dlg_base_wnd.h"

namespace kit {

inline constexpr UINT_PTR TIMER_TIP_SHOW = 1;
inline constexpr UINT_PTR TIMER_TIP_HIDE = 2;
// The popup's window text; the factory gives a host with it no tooltip.
inline constexpr const wchar_t* kTooltipTemplateTitle = L"template_stooltipcmn";

class STooltipCmn : public IToolTip, public SDlgBaseWnd {
public:
    // `host`: the window whose mouse messages count (null: every window's).
    explicit STooltipCmn(HWND host = nullptr);
    ~STooltipCmn() override;

    // --- IToolTip ---
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void UpdateTip(const TIPID& id, const CRect& rect, LPCWSTR text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* msg) override;

    // Shows the stored text (nothing without one), or hides and forgets it.
    void Show(bool show);

    const std::wstring& GetText() const { return m_text; }
    const TIPID& GetTipId() const { return m_tipId; }
    int GetShowDelay() const { return m_showDelay; }
    int GetHideDelay() const { return m_hideDelay; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    void OnTimer(UINT_PTR id);
    void Hide();
    // Restarts the show delay with the hidden popup below `pt` (a client
    // point of `host`).
    void Arm(HWND host, const CPoint& pt);

    HWND m_host;
    int m_showDelay = 300;
    int m_hideDelay = 5000;
    std::wstring m_text;
    CRect m_toolRect;
    TIPID m_tipId;
    SWND m_textWnd = 0;  // "txt_tip", found at WM_INITDIALOG
    // Where the last counted move left the pointer.
    HWND m_pointerHost = nullptr;
    CPoint m_pointer;
    // The pointer on the screen when the tip was last armed.
    std::optional<CPoint> m_anchor;
};

}  // namespace kit
