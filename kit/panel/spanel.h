#pragma once

// SPanel ("div"): a window with a vertical and a horizontal scroll bar in its
// non-client area, the base of the scrollable controls (list box, list
// views, scroll view).
//
// Geometry: the bars lie inside the style's margin, along the right and the
// bottom edge; GetClientRect excludes the visible ones, so children, the
// layout and derived painting see only the rest. A visible bar is
// "sbWidth" wide, its arrows "sbArrowSize" long; the thumb's length is
// page / (max - min + 1) of the rail, at least the bar's width and 16 dp
// (as far as the rail allows).
//
// Scroll information per direction: range min..max, page, pos. The
// position stays within [min, max - page + 1] (min when the page covers the
// range); the page never exceeds the range. SetScrollInfo, SetScrollRange
// and SetScrollPos only store and redraw; showing and hiding the bars is
// the derived class's call (ShowScrollBar).
//
// Input: the host sends mouse messages over the bars as their non-client
// twins (WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, ...; see OnNcHitTest), so a
// derived class's client handlers never see them; WM_NCMOUSELEAVE tells
// the panel the pointer left the bars. A press on an arrow scrolls a line,
// on the rail a page, both repeating while held (after 400 ms, every
// 50 ms, while the pointer is on the part; a rail press stops once the
// thumb reaches the pointer); a press on the thumb drags it (SB_THUMBTRACK
// while moving, SB_THUMBPOSITION and SB_ENDSCROLL at the release). The
// wheel scrolls a line per notch (GetScrollLineSize: "scrollSpeed" unless a
// derived class says otherwise): vertically, or horizontally with Shift,
// for WM_MOUSEHWHEEL, or when only the horizontal bar is shown; a panel
// without a usable bar passes the wheel to its parent. Every scroll goes
// through the virtual OnScroll. Keyboard scrolling is the derived class's.
//
// Timers: the panel uses window timer ids kSbTimerWait and kSbTimerRepeat;
// a derived WM_TIMER handler leaves other ids unhandled (SetMsgHandled(FALSE)).
//
// Look: the "sbSkin" scroll-bar skin (kit/skin/skin_scrollbar.h) by part
// and state (normal, hover, pushed, disabled); without one a flat look:
// light rail, grey rounded thumb, small arrow glyphs.
//
// Attributes: "sbSkin" (skin name), "sbWidth" (layout size; default the
// skin's cell width, else 12 dp), "sbArrowSize" (layout size; default the
// skin's cell height, else the bar's width), "sbEnable" (both bars take
// input; default 1), "scrollSpeed" (layout size of a line; default 40 dp).

#include <string>

#include "kit/core/layout_size.h"
#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"

namespace kit {

// SCROLLINFO masks (Win32 values).
inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
// ShowScrollBar/EnableScrollBar: both bars (SB_HORZ 0 and SB_VERT 1 are in
// winshim.h).
inline constexpr int SB_BOTH = 3;

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// Parts of a scroll bar under a point.
enum class SbPart { None = -1, LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, Thumb = 5 };

inline constexpr int EVT_SCROLL = 12200;

// Fired after a scroll moved a position (bubbles).
class EventScroll : public TplEventArgs<EventScroll> {
public:
    KIT_EVENT_ID_NAME(EVT_SCROLL, L"on_scroll")
    using TplEventArgs::TplEventArgs;
    BOOL bVertical = FALSE;
    UINT nSbCode = 0;
    int nPos = 0;
};

class SPanel : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"div")

public:
    static constexpr UINT kSbTimerWait = 0x5B000001;
    static constexpr UINT kSbTimerRepeat = 0x5B000002;

    SPanel();
    ~SPanel() override;

    // --- scroll information ---
    // Takes the members fMask names; the position is clamped afterwards.
    BOOL SetScrollInfo(SCROLLINFO si, BOOL bVertical);
    // Every member (fMask SIF_ALL).
    SCROLLINFO GetScrollInfo(BOOL bVertical) const;
    // Clamped; redraws the window with bRedraw; TRUE when the position moved.
    // Does not call OnScroll (call OnScroll(bVertical, SB_THUMBPOSITION,
    // pos) to scroll as the user does).
    virtual BOOL SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw);
    int GetScrollPos(BOOL bVertical) const;
    BOOL SetScrollRange(BOOL bVertical, int nMinPos, int nMaxPos, BOOL bRedraw);
    BOOL GetScrollRange(BOOL bVertical, int* lpMinPos, int* lpMaxPos) const;
    // The largest position the range and page allow.
    int GetMaxScrollPos(BOOL bVertical) const;

    // --- bars ---
    // wBar: SB_HORZ, SB_VERT or SB_BOTH. Showing or hiding changes the
    // client rectangle: the children are laid out again.
    BOOL ShowScrollBar(int wBar, BOOL bShow);
    BOOL HasScrollBar(BOOL bVertical) const;
    BOOL EnableScrollBar(int wBar, BOOL bEnable);
    BOOL IsScrollBarEnable(BOOL bVertical) const;
    // Pixels at the window's scale.
    int GetSbWidth() const;
    int GetSbArrowSize() const;
    // Host client coordinates; empty when the bar is hidden.
    CRect GetScrollBarRect(BOOL bVertical) const;
    CRect GetSbPartRect(BOOL bVertical, SbPart part) const;
    // The bar part under `pt`; `vertical` tells which bar.
    SbPart HitTestScrollBar(CPoint pt, BOOL* vertical = nullptr) const;
    // Pixels one line step scrolls (arrows, wheel notch).
    virtual int GetScrollLineSize(BOOL bVertical);
    int GetScrollSpeed() const;

    // The window rect less the margin and the visible bars.
    void GetClientRect(CRect* rect) const override;
    using SWindow::GetClientRect;
    // True over the bars (and while a bar is pressed or dragged).
    BOOL OnNcHitTest(CPoint pt) override;
    // The arrow over the bars, whatever the window's own cursor.
    BOOL OnUpdateCursor(const CPoint& pt) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"sbSkin", OnAttrSbSkin)
        ATTR_CUSTOM(L"sbWidth", OnAttrSbWidth)
        ATTR_CUSTOM(L"sbArrowSize", OnAttrSbArrowSize)
        ATTR_CUSTOM(L"sbEnable", OnAttrSbEnable)
        ATTR_CUSTOM(L"scrollSpeed", OnAttrScrollSpeed)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MESSAGE_RANGE_HANDLER_EX(WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, OnNcMouseMsg)
        MESSAGE_HANDLER_EX(WM_NCMOUSELEAVE, OnNcMouseLeaveMsg)
        MESSAGE_RANGE_HANDLER_EX(WM_MOUSEMOVE, WM_MBUTTONDBLCLK, OnClientMouseMsg)
        MESSAGE_HANDLER_EX(WM_MOUSEHWHEEL, OnMouseHWheelMsg)
        MESSAGE_HANDLER_EX(WM_TIMER, OnTimerMsg)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    // Scrolls one direction by a Win32 scroll code (SB_LINEUP, SB_LINEDOWN,
    // SB_PAGEUP, SB_PAGEDOWN, SB_THUMBTRACK/SB_THUMBPOSITION to nPos,
    // SB_TOP, SB_BOTTOM, SB_ENDSCROLL). The default clamps and moves the
    // position, redraws and fires EventScroll; TRUE when the position moved.
    virtual BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos);

    void OnNcPaint(IRenderTarget* rt) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
    void OnDestroy() override;
    void OnScaleChanged(int scale) override;
    // Draws one bar; override for a look of your own.
    virtual void DrawScrollBar(IRenderTarget* rt, BOOL bVertical);

    // Non-client mouse handlers (bar input).
    void OnNcLButtonDown(CPoint pt);
    void OnNcLButtonUp(CPoint pt);
    void OnNcMouseMove(CPoint pt);
    void OnNcMouseLeave();

    LRESULT OnNcMouseMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnNcMouseLeaveMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    // Mouse messages from a container that does not ask OnNcHitTest (an
    // item panel): those over the bars are taken as their non-client twins.
    LRESULT OnClientMouseMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseHWheelMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnTimerMsg(UINT msg, WPARAM wParam, LPARAM lParam);

    HRESULT OnAttrSbSkin(const std::wstring& value, BOOL loading);
    HRESULT OnAttrSbWidth(const std::wstring& value, BOOL loading);
    HRESULT OnAttrSbArrowSize(const std::wstring& value, BOOL loading);
    HRESULT OnAttrSbEnable(const std::wstring& value, BOOL loading);
    HRESULT OnAttrScrollSpeed(const std::wstring& value, BOOL loading);

    SCROLLINFO m_siVer;
    SCROLLINFO m_siHoz;

private:
    struct BarState {
        bool visible = false;
        bool enabled = true;
    };
    const SCROLLINFO& Info(BOOL bVertical) const { return bVertical ? m_siVer : m_siHoz; }
    SCROLLINFO& Info(BOOL bVertical) { return bVertical ? m_siVer : m_siHoz; }
    BarState& Bar(BOOL bVertical) { return bVertical ? m_barVer : m_barHoz; }
    const BarState& Bar(BOOL bVertical) const { return bVertical ? m_barVer : m_barHoz; }
    // The client rect before the bars are taken off.
    CRect InnerRect() const;
    // The rail between the arrows.
    CRect RailRect(BOOL bVertical) const;
    // Thumb length and offset along the rail.
    void ThumbSpan(BOOL bVertical, int* length, int* offset) const;
    int ClampPos(BOOL bVertical, int pos) const;
    // Keeps page and position in range and repaints what changed.
    void AfterInfoChanged(BOOL bVertical, const SCROLLINFO& old);
    int PartState(BOOL bVertical, SbPart part) const;
    void InvalidateBar(BOOL bVertical);
    void SetHotPart(BOOL bVertical, SbPart part);
    void StopRepeat();
    // One step of a held arrow or rail press; false when it should stop.
    bool RepeatStep();
    void AfterBarsChanged();

    std::wstring m_sbSkin;
    SLayoutSize m_sbWidth;      // -1: from the skin
    SLayoutSize m_sbArrowSize;  // -1: the bar width
    SLayoutSize m_scrollSpeed;
    BarState m_barVer;
    BarState m_barHoz;

    // Input state of the bars.
    SbPart m_hotPart = SbPart::None;
    BOOL m_hotVertical = FALSE;
    SbPart m_pressPart = SbPart::None;
    BOOL m_pressVertical = FALSE;
    CPoint m_lastNcPoint;
    bool m_dragging = false;
    int m_dragStartPos = 0;
    CPoint m_dragStartPt;
    int m_wheelRestV = 0;
    int m_wheelRestH = 0;
};

}  // namespace kit
