/*
 * Implements a panel that draws and drives its own horizontal and vertical scroll bars,
 * Win32-style, inside the window's inner rectangle. Each axis keeps a SCROLLINFO (Info) and a bar
 * state (Bar); setters clamp through ClampPos and AfterInfoChanged. All geometry is derived on
 * demand from the inner rect, bar width, arrow size and scroll info, through GetScrollBarRect,
 * RailRect, ThumbSpan and GetSbPartRect. Mouse input is hit-tested into parts and becomes OnScroll
 * calls, which move the position, repaint and fire EventScroll. Presses repeat on two timers and
 * thumb drags move nTrackPos; painting uses an SSkinScrollbar skin when m_sbSkin names one, else a
 * flat look.
 */
#include "kit/panel/spanel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kit/skin/skin_pool.h"
#include "kit/skin/skin_scrollbar.h"

namespace kit {

namespace {

// A held arrow or rail first waits kRepeatDelayMs, then steps every kRepeatIntervalMs (see
// OnTimerMsg).
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatIntervalMs = 50;
// At 100 %, when neither the attribute nor a skin gives one.
constexpr int kDefaultSbWidth = 12;
// Smallest thumb length in dp before scaling; ThumbSpan also never makes it shorter than the bar
// width or longer than the rail.
constexpr int kMinThumb = 16;

// The flat look.
constexpr COLORREF kRail = RGBOPAQUE(0xF1, 0xF1, 0xF1);
// These tables are indexed by PartState: 0 normal, 1 hot, 2 pressed, 3 disabled; a CR_INVALID
// arrow background leaves the rail colour under the arrow.
constexpr COLORREF kThumb[4] = {RGBOPAQUE(0xC1, 0xC1, 0xC1), RGBOPAQUE(0xA8, 0xA8, 0xA8),
                                RGBOPAQUE(0x78, 0x78, 0x78), RGBOPAQUE(0xDC, 0xDC, 0xDC)};
constexpr COLORREF kArrowBk[4] = {CR_INVALID, RGBOPAQUE(0xDA, 0xDA, 0xDA),
                                  RGBOPAQUE(0x78, 0x78, 0x78), CR_INVALID};
constexpr COLORREF kGlyph[4] = {RGBOPAQUE(0x8A, 0x8A, 0x8A), RGBOPAQUE(0x50, 0x50, 0x50),
                                RGBOPAQUE(0xFF, 0xFF, 0xFF), RGBOPAQUE(0xC8, 0xC8, 0xC8)};

// Thumb and None would also map to SB_PAGEDOWN; the callers here pass only arrow and rail parts.
UINT CodeOfPart(SbPart part) {
    switch (part) {
        case SbPart::LineUp:
            return SB_LINEUP;
        case SbPart::LineDown:
            return SB_LINEDOWN;
        case SbPart::PageUp:
            return SB_PAGEUP;
        default:
            return SB_PAGEDOWN;
    }
}

// A filled triangle pointing up, down, left or right, centred in `box`.
void DrawArrowGlyph(IRenderTarget* rt, const CRect& box, bool vertical, bool towardsEnd,
                    COLORREF color) {
    // With half = size/4 rows, row i is 2i+1 pixels wide, and along centres the rows on the box.
    // E.g. a 12-pixel box gives 3 rows at offsets 1, 0, -1 when towardsEnd, so the 1-pixel tip is
    // at the end side; otherwise the order is reversed.
    const int size = std::min<int>(box.Width(), box.Height());
    const int half = std::max(1, size / 4);  // rows of the triangle
    // Boxes under 4 pixels get no glyph.
    if (size < 4) return;
    const CPoint c = box.CenterPoint();
    for (int i = 0; i < half; ++i) {
        // Row i from the tip: 2i+1 pixels wide.
        const int along = towardsEnd ? (half / 2 - i) : (i - half / 2);
        if (vertical) {
            const int y = c.y + along;
            rt->DrawLine(CPoint(c.x - i, y), CPoint(c.x + i + 1, y), color);
        } else {
            const int x = c.x + along;
            rt->DrawLine(CPoint(x, c.y - i), CPoint(x, c.y + i + 1), color);
        }
    }
}

}  // namespace

// A wrap-content width or arrow size means the skin's size or a default is used (see GetSbWidth);
// the scroll speed defaults to 40 dp per line.
SPanel::SPanel()
    : m_sbWidth(SLayoutSize::kWrapContent, LayoutUnit::px),
      m_sbArrowSize(SLayoutSize::kWrapContent, LayoutUnit::px),
      m_scrollSpeed(40, LayoutUnit::dp) {
    AddEvent(EventScroll::EventID, EventScroll::EventName());
    m_siVer.fMask = m_siHoz.fMask = SIF_ALL;
}

SPanel::~SPanel() = default;

// --- scroll information ---

int SPanel::GetMaxScrollPos(BOOL bVertical) const {
    // The highest position that still shows a full page, nMax - nPage + 1, never below nMin. E.g.
    // range 0..99 with page 10 gives 90; with no page it is nMax. The 64-bit arithmetic keeps
    // extreme ranges from overflowing.
    const SCROLLINFO& si = Info(bVertical);
    const std::int64_t top =
        si.nPage > 0 ? std::int64_t{si.nMax} - si.nPage + 1 : std::int64_t{si.nMax};
    return static_cast<int>(std::max<std::int64_t>(top, si.nMin));
}

int SPanel::ClampPos(BOOL bVertical, int pos) const {
    // GetMaxScrollPos is never below nMin, so the bounds given to std::clamp are always in order.
    return std::clamp(pos, Info(bVertical).nMin, GetMaxScrollPos(bVertical));
}

BOOL SPanel::SetScrollInfo(SCROLLINFO si, BOOL bVertical) {
    // Only the fields named in si.fMask change; a range given backwards collapses to nMin..nMin.
    // Always TRUE.
    SCROLLINFO& info = Info(bVertical);
    const SCROLLINFO old = info;
    if (si.fMask & SIF_RANGE) {
        info.nMin = si.nMin;
        info.nMax = std::max(si.nMin, si.nMax);
    }
    if (si.fMask & SIF_PAGE) info.nPage = si.nPage;
    if (si.fMask & SIF_POS) info.nPos = si.nPos;
    if (si.fMask & SIF_TRACKPOS) info.nTrackPos = si.nTrackPos;
    AfterInfoChanged(bVertical, old);
    return TRUE;
}

void SPanel::AfterInfoChanged(BOOL bVertical, const SCROLLINFO& old) {
    SCROLLINFO& info = Info(bVertical);
    // A page never covers more than the range (as Win32 keeps it).
    const std::int64_t range = std::int64_t{info.nMax} - info.nMin + 1;
    // E.g. range 0..9 with page 20 keeps a page of 10, so GetMaxScrollPos gives 0 and the bar
    // cannot move.
    if (info.nPage > range) info.nPage = static_cast<UINT>(range);
    // The position is clamped after the page, because the page sets the maximum.
    info.nPos = ClampPos(bVertical, info.nPos);
    // The thumb being dragged stays under the pointer.
    const bool dragged = m_dragging && m_pressVertical == bVertical;
    info.nTrackPos = dragged ? ClampPos(bVertical, info.nTrackPos) : info.nPos;
    // Only a change repaints (derived classes set their bars while painting).
    if (info.nPos != old.nPos) {
        Invalidate();  // what derived classes show follows the position
    } else if (info.nMin != old.nMin || info.nMax != old.nMax || info.nPage != old.nPage ||
               info.nTrackPos != old.nTrackPos) {
        InvalidateBar(bVertical);
    }
}

// A copy with cbSize and fMask filled in, whatever the caller asked for.
SCROLLINFO SPanel::GetScrollInfo(BOOL bVertical) const {
    SCROLLINFO si = Info(bVertical);
    si.cbSize = sizeof(SCROLLINFO);
    si.fMask = SIF_ALL;
    return si;
}

// Sets nPos and nTrackPos together, clamped; FALSE when the clamped value equals the current one.
// This path fires no EventScroll.
BOOL SPanel::SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw) {
    SCROLLINFO& info = Info(bVertical);
    const int pos = ClampPos(bVertical, nNewPos);
    if (pos == info.nPos) return FALSE;
    info.nPos = info.nTrackPos = pos;
    // The content scrolls with the bar.
    if (bRedraw) Invalidate();
    return TRUE;
}

int SPanel::GetScrollPos(BOOL bVertical) const {
    return Info(bVertical).nPos;
}

// Unlike the path through AfterInfoChanged, with bRedraw FALSE it repaints nothing and also puts
// nTrackPos back on the position, even during a drag.
BOOL SPanel::SetScrollRange(BOOL bVertical, int nMinPos, int nMaxPos, BOOL bRedraw) {
    SCROLLINFO& info = Info(bVertical);
    const SCROLLINFO old = info;
    info.nMin = nMinPos;
    info.nMax = std::max(nMinPos, nMaxPos);
    if (bRedraw) {
        AfterInfoChanged(bVertical, old);
    } else {
        const std::int64_t range = std::int64_t{info.nMax} - info.nMin + 1;
        if (info.nPage > range) info.nPage = static_cast<UINT>(range);
        info.nPos = info.nTrackPos = ClampPos(bVertical, info.nPos);
    }
    return TRUE;
}

BOOL SPanel::GetScrollRange(BOOL bVertical, int* lpMinPos, int* lpMaxPos) const {
    if (lpMinPos) *lpMinPos = Info(bVertical).nMin;
    if (lpMaxPos) *lpMaxPos = Info(bVertical).nMax;
    return TRUE;
}

// --- bars ---

BOOL SPanel::ShowScrollBar(int wBar, BOOL bShow) {
    // Each axis whose visibility changes ends any press held on it; any change lays out the
    // children again, since the client rect grows or shrinks.
    bool changed = false;
    for (const BOOL vertical : {FALSE, TRUE}) {
        // Any wBar other than SB_BOTH or SB_VERT selects only the horizontal bar.
        const bool wanted = wBar == SB_BOTH || (wBar == SB_VERT) == (vertical != FALSE);
        if (!wanted || Bar(vertical).visible == (bShow != FALSE)) continue;
        Bar(vertical).visible = bShow != FALSE;
        changed = true;
        if (!bShow && m_pressPart != SbPart::None && m_pressVertical == vertical) StopRepeat();
    }
    if (changed) AfterBarsChanged();
    return TRUE;
}

BOOL SPanel::HasScrollBar(BOOL bVertical) const {
    return Bar(bVertical).visible;
}

// A disabled bar keeps its place in the layout; only its look and its press handling change.
BOOL SPanel::EnableScrollBar(int wBar, BOOL bEnable) {
    for (const BOOL vertical : {FALSE, TRUE}) {
        const bool wanted = wBar == SB_BOTH || (wBar == SB_VERT) == (vertical != FALSE);
        if (!wanted || Bar(vertical).enabled == (bEnable != FALSE)) continue;
        Bar(vertical).enabled = bEnable != FALSE;
        if (!bEnable && m_pressPart != SbPart::None && m_pressVertical == vertical) StopRepeat();
        InvalidateBar(vertical);
    }
    return TRUE;
}

BOOL SPanel::IsScrollBarEnable(BOOL bVertical) const {
    return Bar(bVertical).enabled;
}

// An explicit width wins (a negative one becomes 0); a wrap-content width takes the skin's width,
// then 12 dp scaled.
int SPanel::GetSbWidth() const {
    if (!m_sbWidth.IsSpecial()) return std::max(0, m_sbWidth.ToPixel(GetScale()));
    if (!m_sbSkin.empty()) {
        if (ISkinObj* skin = GETSKIN(m_sbSkin, GetScale())) {
            const CSize size = skin->GetSkinSize();
            if (size.cx > 0) return size.cx;
        }
    }
    return SLayoutSize(kDefaultSbWidth, LayoutUnit::dp).ToPixel(GetScale());
}

// The arrow length is explicit, else the skin's height, else the bar width, so default arrows are
// square.
int SPanel::GetSbArrowSize() const {
    if (!m_sbArrowSize.IsSpecial()) return std::max(0, m_sbArrowSize.ToPixel(GetScale()));
    if (!m_sbSkin.empty()) {
        if (ISkinObj* skin = GETSKIN(m_sbSkin, GetScale())) {
            const CSize size = skin->GetSkinSize();
            if (size.cy > 0) return size.cy;
        }
    }
    return GetSbWidth();
}

// At least 1 pixel per line, so a zero speed still scrolls.
int SPanel::GetScrollSpeed() const {
    return std::max(1, m_scrollSpeed.ToPixel(GetScale()));
}

// The default line size ignores the axis and is the scroll speed; OnScroll and the wheel step by
// it.
int SPanel::GetScrollLineSize(BOOL) {
    return GetScrollSpeed();
}

// The window's client rect before the bars take their share; both bars lie inside it.
CRect SPanel::InnerRect() const {
    CRect rect;
    SWindow::GetClientRect(&rect);
    return rect;
}

// The bars are cut from the right and bottom edges; a bar wider than the panel leaves an empty
// client rect rather than an inverted one.
void SPanel::GetClientRect(CRect* rect) const {
    *rect = InnerRect();
    const int width = GetSbWidth();
    if (m_barVer.visible) rect->right = std::max(rect->left, rect->right - width);
    if (m_barHoz.visible) rect->bottom = std::max(rect->top, rect->bottom - width);
}

// The vertical bar stops above the horizontal one, leaving the corner square to OnNcPaint;
// intersecting with inner trims a bar wider than the panel.
CRect SPanel::GetScrollBarRect(BOOL bVertical) const {
    if (!Bar(bVertical).visible) return CRect();
    const CRect inner = InnerRect();
    const int width = GetSbWidth();
    CRect bar;
    if (bVertical) {
        bar = CRect(inner.right - width, inner.top, inner.right,
                    inner.bottom - (m_barHoz.visible ? width : 0));
    } else {
        bar = CRect(inner.left, inner.bottom - width, inner.right - (m_barVer.visible ? width : 0),
                    inner.bottom);
    }
    bar = bar & inner;
    return bar;
}

// An arrow takes at most half the bar's length at each end, so arrows longer than the bar meet in
// the middle and leave an empty rail.
CRect SPanel::RailRect(BOOL bVertical) const {
    CRect rail = GetScrollBarRect(bVertical);
    if (rail.IsRectEmpty()) return rail;
    const int length = bVertical ? rail.Height() : rail.Width();
    const int arrow = std::min(GetSbArrowSize(), length / 2);
    if (bVertical) {
        rail.DeflateRect(0, arrow);
    } else {
        rail.DeflateRect(arrow, 0);
    }
    return rail;
}

void SPanel::ThumbSpan(BOOL bVertical, int* length, int* offset) const {
    const CRect rail = RailRect(bVertical);
    const int railLen = bVertical ? rail.Height() : rail.Width();
    *length = 0;
    *offset = 0;
    if (railLen <= 0) return;
    const SCROLLINFO& si = Info(bVertical);
    const std::int64_t range = std::int64_t{si.nMax} - si.nMin + 1;
    const int minThumb = std::min(
        railLen,
        std::max(GetSbWidth(), SLayoutSize(kMinThumb, LayoutUnit::dp).ToPixel(GetScale())));
    // With no page the thumb has only its minimum length.
    if (si.nPage == 0) {
        *length = minThumb;
    } else if (si.nPage >= range) {
        *length = railLen;
    } else {
        *length =
            std::max<int>(minThumb, static_cast<int>(railLen * std::int64_t{si.nPage} / range));
    }
    const int travel = railLen - *length;
    const std::int64_t steps = std::int64_t{GetMaxScrollPos(bVertical)} - si.nMin;
    // While this axis is dragged the thumb follows nTrackPos, not nPos.
    const int pos = m_dragging && m_pressVertical == bVertical ? si.nTrackPos : si.nPos;
    if (travel > 0 && steps > 0) {
        *offset = static_cast<int>(travel * (std::int64_t{pos} - si.nMin) / steps);
    }
}

// Along the bar the parts run LineUp, PageUp, Thumb, PageDown, LineDown; a page part is empty when
// the thumb touches that end of the rail.
CRect SPanel::GetSbPartRect(BOOL bVertical, SbPart part) const {
    const CRect bar = GetScrollBarRect(bVertical);
    if (bar.IsRectEmpty()) return CRect();
    const CRect rail = RailRect(bVertical);
    int length = 0;
    int offset = 0;
    ThumbSpan(bVertical, &length, &offset);
    const int start = bVertical ? rail.top : rail.left;
    const int thumbStart = start + offset;
    const int thumbEnd = thumbStart + length;
    auto span = [&](int from, int to) {
        return bVertical ? CRect(bar.left, from, bar.right, to)
                         : CRect(from, bar.top, to, bar.bottom);
    };
    switch (part) {
        case SbPart::LineUp:
            return span(bVertical ? bar.top : bar.left, start);
        case SbPart::LineDown:
            return span(bVertical ? rail.bottom : rail.right, bVertical ? bar.bottom : bar.right);
        case SbPart::PageUp:
            return span(start, thumbStart);
        case SbPart::PageDown:
            return span(thumbEnd, bVertical ? rail.bottom : rail.right);
        case SbPart::Thumb:
            return length > 0 ? span(thumbStart, thumbEnd) : CRect();
        default:
            return CRect();
    }
}

// The vertical bar is tested first and the thumb before the other parts; *vertical is written
// whenever the point is in a bar, even when no part is hit.
SbPart SPanel::HitTestScrollBar(CPoint pt, BOOL* vertical) const {
    for (const BOOL v : {TRUE, FALSE}) {
        if (!GetScrollBarRect(v).PtInRect(pt)) continue;
        if (vertical) *vertical = v;
        for (const SbPart part :
             {SbPart::Thumb, SbPart::LineUp, SbPart::LineDown, SbPart::PageUp, SbPart::PageDown}) {
            if (GetSbPartRect(v, part).PtInRect(pt)) return part;
        }
        return SbPart::None;
    }
    return SbPart::None;
}

// TRUE for points on the bars (inside the inner rect but outside the client rect), and for every
// point while a press holds the capture; a press found without the capture is ended here.
BOOL SPanel::OnNcHitTest(CPoint pt) {
    if (m_pressPart != SbPart::None) {
        // The press holds the mouse only while the panel has the capture.
        ISwndContainer* container = GetContainer();
        if (container && container->OnGetSwndCapture() == GetSwnd()) return TRUE;
        StopRepeat();
    }
    return InnerRect().PtInRect(pt) && !GetClientRect().PtInRect(pt);
}

// Over the bars, or during a press, the arrow cursor is shown instead of the panel's own cursor.
BOOL SPanel::OnUpdateCursor(const CPoint& pt) {
    const bool overBars =
        m_pressPart != SbPart::None || (InnerRect().PtInRect(pt) && !GetClientRect().PtInRect(pt));
    if (!overBars) return SWindow::OnUpdateCursor(pt);
    if (ISwndContainer* container = GetContainer()) container->SetSwndCursor(L"arrow");
    return TRUE;
}

// --- scrolling ---

BOOL SPanel::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    // Moves the position by one scroll code, clamped to nMin..max, and fires EventScroll only when
    // it changes. A page step uses nPage, or one line without a page. E.g. page 10 at position 85
    // with max 90: SB_PAGEDOWN aims at 95 and clamps to 90.
    SCROLLINFO& si = Info(bVertical);
    const int page = si.nPage > 0 ? static_cast<int>(si.nPage) : GetScrollLineSize(bVertical);
    // 64-bit, so a step past the int limits is clamped rather than wrapped.
    std::int64_t target = si.nPos;
    switch (uCode) {
        case SB_LINEUP:
            target -= GetScrollLineSize(bVertical);
            break;
        case SB_LINEDOWN:
            target += GetScrollLineSize(bVertical);
            break;
        case SB_PAGEUP:
            target -= page;
            break;
        case SB_PAGEDOWN:
            target += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            target = nPos;
            break;
        case SB_TOP:
            target = si.nMin;
            break;
        case SB_BOTTOM:
            target = GetMaxScrollPos(bVertical);
            break;
        default:  // SB_ENDSCROLL and unknown codes move nothing
            return FALSE;
    }
    const int pos =
        static_cast<int>(std::clamp<std::int64_t>(target, si.nMin, GetMaxScrollPos(bVertical)));
    // The track position is stored even when nPos does not move, so the thumb follows a drag back
    // to the current position.
    if (uCode == SB_THUMBTRACK) si.nTrackPos = pos;
    if (pos == si.nPos) return FALSE;
    si.nPos = pos;
    if (uCode != SB_THUMBTRACK) si.nTrackPos = pos;
    Invalidate();
    EventScroll evt(this);
    evt.bVertical = bVertical;
    evt.nSbCode = uCode;
    evt.nPos = pos;
    FireEvent(evt);
    return TRUE;
}

BOOL SPanel::OnMouseWheel(UINT flags, short delta, CPoint pt) {
    // A bar can take the wheel when it is visible, enabled and able to move. Shift chooses the
    // horizontal bar; if the chosen bar cannot take it the other one does, and with neither the
    // wheel goes to SWindow.
    auto usable = [this](BOOL vertical) {
        return HasScrollBar(vertical) && IsScrollBarEnable(vertical) &&
               GetMaxScrollPos(vertical) > Info(vertical).nMin;
    };
    BOOL vertical = (flags & MK_SHIFT) ? FALSE : TRUE;
    if (!usable(vertical) && usable(!vertical)) vertical = !vertical;
    if (!usable(vertical) || IsDisabled(TRUE)) return SWindow::OnMouseWheel(flags, delta, pt);
    // Partial deltas build up per axis until a full WHEEL_DELTA gathers. E.g. with WHEEL_DELTA
    // 120, three deltas of 50 give one notch and keep 30.
    int& rest = vertical ? m_wheelRestV : m_wheelRestH;
    rest += delta;
    const int notches = rest / WHEEL_DELTA;
    rest %= WHEEL_DELTA;
    // Wheel up (away from the user) scrolls towards the start.
    for (int i = 0; i < std::abs(notches); ++i) {
        OnScroll(vertical, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    }
    // One SB_ENDSCROLL closes the notches; it moves nothing.
    if (notches != 0) OnScroll(vertical, SB_ENDSCROLL, 0);
    return TRUE;
}

// The horizontal wheel shares m_wheelRestH with shift+wheel; without a visible, enabled horizontal
// bar, or on a disabled panel, the message goes on unhandled.
LRESULT SPanel::OnMouseHWheelMsg(UINT, WPARAM wParam, LPARAM) {
    if (!HasScrollBar(FALSE) || !IsScrollBarEnable(FALSE) || IsDisabled(TRUE)) {
        SetMsgHandled(FALSE);
        return 0;
    }
    m_wheelRestH += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = m_wheelRestH / WHEEL_DELTA;
    m_wheelRestH %= WHEEL_DELTA;
    // A positive horizontal delta tilts to the right.
    for (int i = 0; i < std::abs(notches); ++i) {
        OnScroll(FALSE, notches > 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    }
    if (notches != 0) OnScroll(FALSE, SB_ENDSCROLL, 0);
    return TRUE;
}

// --- bar input ---

LRESULT SPanel::OnNcMouseMsg(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Handles the bars' non-client mouse messages; the answer is always 0.
    const CPoint pt = CPoint::FromLParam(lParam);
    switch (msg) {
        case WM_NCMOUSEMOVE:
            // A release the panel never saw (the capture went elsewhere).
            if (m_pressPart != SbPart::None && !(GET_KEYSTATE_WPARAM(wParam) & MK_LBUTTON)) {
                OnNcLButtonUp(pt);
            } else {
                OnNcMouseMove(pt);
            }
            break;
        case WM_NCLBUTTONDOWN:
        // A double click acts as another press.
        case WM_NCLBUTTONDBLCLK:
            OnNcLButtonDown(pt);
            break;
        case WM_NCLBUTTONUP:
            OnNcLButtonUp(pt);
            break;
        default:
            break;
    }
    return 0;
}

// Client mouse messages reach the bars when the point hits them or a press holds the capture; they
// are renumbered into the matching WM_NC* message, which relies on both ranges lying at the same
// offsets. Elsewhere, a move with no press clears the hot part and the message goes on unhandled.
LRESULT SPanel::OnClientMouseMsg(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!OnNcHitTest(CPoint::FromLParam(lParam))) {
        if (msg == WM_MOUSEMOVE && m_pressPart == SbPart::None) OnNcMouseLeave();
        SetMsgHandled(FALSE);
        return 0;
    }
    return OnNcMouseMsg(msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, wParam, lParam);
}

LRESULT SPanel::OnNcMouseLeaveMsg(UINT, WPARAM, LPARAM) {
    OnNcMouseLeave();
    return 0;
}

void SPanel::OnNcLButtonDown(CPoint pt) {
    BOOL vertical = TRUE;
    const SbPart part = HitTestScrollBar(pt, &vertical);
    // Presses on no part, on a disabled bar or on a disabled panel are ignored.
    if (part == SbPart::None || !IsScrollBarEnable(vertical) || IsDisabled(TRUE)) return;
    if (IsFocusable()) SetFocus();
    // The capture keeps moves and the release coming here after the pointer leaves the bar.
    SetCapture();
    m_pressPart = part;
    m_pressVertical = vertical;
    m_lastNcPoint = pt;
    m_hotPart = part;
    m_hotVertical = vertical;
    if (part == SbPart::Thumb) {
        m_dragging = true;
        m_dragStartPt = pt;
        // The drag measures from the position and pointer at the press, not from the last move, so
        // rounding errors do not build up.
        m_dragStartPos = Info(vertical).nPos;
        Info(vertical).nTrackPos = m_dragStartPos;
    } else {
        OnScroll(vertical, CodeOfPart(part), 0);
        SetTimer(kSbTimerWait, kRepeatDelayMs);
    }
    InvalidateBar(vertical);
}

void SPanel::OnNcMouseMove(CPoint pt) {
    m_lastNcPoint = pt;
    if (m_dragging) {
        const BOOL vertical = m_pressVertical;
        const CRect rail = RailRect(vertical);
        int length = 0;
        int offset = 0;
        ThumbSpan(vertical, &length, &offset);
        const int travel = (vertical ? rail.Height() : rail.Width()) - length;
        const SCROLLINFO& si = Info(vertical);
        const std::int64_t steps = std::int64_t{GetMaxScrollPos(vertical)} - si.nMin;
        if (travel <= 0 || steps <= 0) return;
        const std::int64_t moved = vertical ? pt.y - m_dragStartPt.y : pt.x - m_dragStartPt.x;
        // Rounded to the nearest position.
        const std::int64_t delta =
            (moved * steps * 2 + (moved >= 0 ? travel : -travel)) / (2 * travel);
        const int pos = static_cast<int>(
            std::clamp<std::int64_t>(m_dragStartPos + delta, si.nMin, GetMaxScrollPos(vertical)));
        // An unchanged track position means no scroll and no repaint.
        if (pos == si.nTrackPos) return;
        // OnScroll moves nPos as well, so the content follows the thumb during the drag.
        OnScroll(vertical, SB_THUMBTRACK, pos);
        Info(vertical).nTrackPos = pos;
        InvalidateBar(vertical);
        return;
    }
    if (m_pressPart != SbPart::None) {
        // A held part stays hot; its pressed look follows the pointer.
        InvalidateBar(m_pressVertical);
        return;
    }
    BOOL vertical = TRUE;
    const SbPart part = HitTestScrollBar(pt, &vertical);
    SetHotPart(vertical, part);
}

void SPanel::OnNcLButtonUp(CPoint pt) {
    if (m_pressPart == SbPart::None) return;
    const BOOL vertical = m_pressVertical;
    // Read before StopRepeat clears m_dragging.
    const bool wasDragging = m_dragging;
    StopRepeat();
    ReleaseCapture();
    if (wasDragging) OnScroll(vertical, SB_THUMBPOSITION, Info(vertical).nTrackPos);
    OnScroll(vertical, SB_ENDSCROLL, 0);
    BOOL hotVertical = TRUE;
    const SbPart hot = HitTestScrollBar(pt, &hotVertical);
    // Clearing m_hotPart first makes SetHotPart take the part under the pointer even when it
    // equals the old hot part.
    m_hotPart = SbPart::None;
    SetHotPart(hotVertical, hot);
    InvalidateBar(vertical);
}

void SPanel::OnNcMouseLeave() {
    // A held press keeps its part hot until the release.
    if (m_pressPart != SbPart::None) return;
    SetHotPart(m_hotVertical, SbPart::None);
}

LRESULT SPanel::OnTimerMsg(UINT, WPARAM wParam, LPARAM) {
    const UINT id = static_cast<UINT>(wParam);
    // The wait timer fires once: it is replaced by the repeat timer, with a first repeat step at
    // once.
    if (id == kSbTimerWait) {
        KillTimer(kSbTimerWait);
        if (m_pressPart != SbPart::None && !m_dragging) {
            SetTimer(kSbTimerRepeat, kRepeatIntervalMs);
            RepeatStep();
        }
    } else if (id == kSbTimerRepeat) {
        // The repeat timer stops itself once the press has ended or become a drag.
        if (m_pressPart == SbPart::None || m_dragging) {
            KillTimer(kSbTimerRepeat);
        } else {
            RepeatStep();
        }
    } else {
        // Other ids go on unhandled, to other timer users.
        SetMsgHandled(FALSE);
    }
    return 0;
}

bool SPanel::RepeatStep() {
    // False only when no arrow or rail press is held; OnTimerMsg ignores the result.
    if (m_pressPart == SbPart::None || m_dragging) return false;
    // Only while the pointer stays on the pressed part: a page press stops
    // once the thumb has reached the pointer, and goes on when the pointer
    // comes back to the part.
    BOOL vertical = TRUE;
    if (HitTestScrollBar(m_lastNcPoint, &vertical) != m_pressPart || vertical != m_pressVertical) {
        return true;
    }
    OnScroll(m_pressVertical, CodeOfPart(m_pressPart), 0);
    return true;
}

void SPanel::StopRepeat() {
    // Does nothing without a press; otherwise it kills both timers, drops the press and any drag,
    // and puts the thumb back on nPos. The capture is left to the caller.
    if (m_pressPart == SbPart::None && !m_dragging) return;
    KillTimer(kSbTimerWait);
    KillTimer(kSbTimerRepeat);
    const BOOL vertical = m_pressVertical;
    m_pressPart = SbPart::None;
    m_dragging = false;
    Info(vertical).nTrackPos = Info(vertical).nPos;
    InvalidateBar(vertical);
}

void SPanel::SetHotPart(BOOL bVertical, SbPart part) {
    // A None part matches None on either axis; otherwise both the bar that loses the hot part and
    // the bar that gains it are repainted.
    if (part == m_hotPart && (part == SbPart::None || bVertical == m_hotVertical)) return;
    if (m_hotPart != SbPart::None) InvalidateBar(m_hotVertical);
    m_hotPart = part;
    m_hotVertical = bVertical;
    if (part != SbPart::None) InvalidateBar(bVertical);
}

void SPanel::InvalidateBar(BOOL bVertical) {
    const CRect bar = GetScrollBarRect(bVertical);
    if (!bar.IsRectEmpty()) InvalidateRect(bar);
}

void SPanel::AfterBarsChanged() {
    // Showing, hiding or resizing bars changes the client rect, so the children are laid out
    // again.
    UpdateChildrenPosition();
    Invalidate();
}

void SPanel::OnDestroy() {
    // The timers stop and the press and hot state are dropped before SWindow handles the destroy.
    StopRepeat();
    m_hotPart = SbPart::None;
    SWindow::OnDestroy();
}

void SPanel::OnScaleChanged(int scale) {
    SWindow::OnScaleChanged(scale);
    Invalidate();
}

// --- painting ---

int SPanel::PartState(BOOL bVertical, SbPart part) const {
    // The state indexes the colour tables and the skin's parts: 3 disabled, 2 pressed, 1 hot, 0
    // normal. A pressed thumb stays pressed wherever the pointer goes.
    if (IsDisabled(TRUE) || !IsScrollBarEnable(bVertical)) return 3;
    if (m_pressPart == part && m_pressVertical == bVertical) {
        // A held arrow looks pressed only while the pointer is on it.
        BOOL vertical = FALSE;
        const bool onIt =
            part == SbPart::Thumb ||
            (HitTestScrollBar(m_lastNcPoint, &vertical) == part && vertical == bVertical);
        return onIt ? 2 : 0;
    }
    if (m_hotPart == part && m_hotVertical == bVertical) return 1;
    return 0;
}

void SPanel::OnNcPaint(IRenderTarget* rt) {
    // The margin: ncskin or border colour, as every window draws it, but
    // only around the bars, never under them.
    const CRect rect = GetWindowRect();
    const CRect inner = InnerRect();
    const SwndStyle& style = GetStyle();
    if (inner != rect) {
        ISkinObj* ncSkin =
            style.GetNcSkinName().empty() ? nullptr : GETSKIN(style.GetNcSkinName(), GetScale());
        const COLORREF border = style.GetBorderColor();
        if (ncSkin || border != CR_INVALID) {
            // Top and bottom strips span the full width and the side strips fit between them; the
            // nc skin is drawn over the whole window rect but clipped to each strip.
            const CRect strips[] = {CRect(rect.left, rect.top, rect.right, inner.top),
                                    CRect(rect.left, inner.bottom, rect.right, rect.bottom),
                                    CRect(rect.left, inner.top, inner.left, inner.bottom),
                                    CRect(inner.right, inner.top, rect.right, inner.bottom)};
            for (const CRect& strip : strips) {
                if (strip.IsRectEmpty()) continue;
                if (ncSkin) {
                    SClipGuard clip(rt, strip);
                    ncSkin->DrawByState(rt, rect, GetStateIndex(), style.GetAlpha());
                } else {
                    rt->FillSolidRect(strip, border);
                }
            }
        }
    }
    if (m_barVer.visible) DrawScrollBar(rt, TRUE);
    if (m_barHoz.visible) DrawScrollBar(rt, FALSE);
    // The corner square below the vertical bar and right of the horizontal one; a scroll bar skin
    // leaves it undrawn.
    if (m_barVer.visible && m_barHoz.visible) {
        const int width = GetSbWidth();
        const CRect corner(inner.right - width, inner.bottom - width, inner.right, inner.bottom);
        auto* skin = m_sbSkin.empty()
                         ? nullptr
                         : dynamic_cast<SSkinScrollbar*>(GETSKIN(m_sbSkin, GetScale()));
        if (!skin) rt->FillSolidRect(corner & inner, kRail);
    }
}

// With a scroll bar skin, the skin draws the rail, both arrows and, when the bar can move, the
// thumb; the page parts get no drawing of their own. Otherwise the flat look draws a rail fill,
// arrow boxes with glyphs and a rounded thumb.
void SPanel::DrawScrollBar(IRenderTarget* rt, BOOL bVertical) {
    const CRect bar = GetScrollBarRect(bVertical);
    if (bar.IsRectEmpty()) return;
    // A bar that cannot move shows no thumb and draws its glyphs in the disabled colour.
    const bool canScroll = GetMaxScrollPos(bVertical) > Info(bVertical).nMin;
    const BYTE alpha = GetStyle().GetAlpha();
    const bool vertical = bVertical != FALSE;
    // The rail has only the normal and disabled looks.
    const int railState = PartState(bVertical, SbPart::None) == 3 ? 3 : 0;
    if (auto* skin = m_sbSkin.empty()
                         ? nullptr
                         : dynamic_cast<SSkinScrollbar*>(GETSKIN(m_sbSkin, GetScale()))) {
        skin->DrawPart(rt, RailRect(bVertical), ScrollBarPart::Rail, railState, vertical, alpha);
        skin->DrawPart(rt, GetSbPartRect(bVertical, SbPart::LineUp), ScrollBarPart::LineUp,
                       PartState(bVertical, SbPart::LineUp), vertical, alpha);
        skin->DrawPart(rt, GetSbPartRect(bVertical, SbPart::LineDown), ScrollBarPart::LineDown,
                       PartState(bVertical, SbPart::LineDown), vertical, alpha);
        if (canScroll) {
            skin->DrawPart(rt, GetSbPartRect(bVertical, SbPart::Thumb), ScrollBarPart::Thumb,
                           PartState(bVertical, SbPart::Thumb), vertical, alpha);
        }
        return;
    }
    // The flat look.
    rt->FillSolidRect(bar, kRail);
    for (const SbPart arrow : {SbPart::LineUp, SbPart::LineDown}) {
        const CRect box = GetSbPartRect(bVertical, arrow);
        if (box.IsRectEmpty()) continue;
        const int state = PartState(bVertical, arrow);
        if (kArrowBk[state] != CR_INVALID) rt->FillSolidRect(box, kArrowBk[state]);
        DrawArrowGlyph(rt, box, vertical, arrow == SbPart::LineDown, kGlyph[canScroll ? state : 3]);
    }
    if (!canScroll) return;
    CRect thumb = GetSbPartRect(bVertical, SbPart::Thumb);
    if (thumb.IsRectEmpty()) return;
    // A slim thumb with round ends, a little away from the bar's sides.
    const int inset = std::max(1, GetSbWidth() / 5);
    if (vertical) {
        thumb.DeflateRect(inset, 1);
    } else {
        thumb.DeflateRect(1, inset);
    }
    if (thumb.IsRectEmpty()) return;
    const int radius = std::min<int>(thumb.Width(), thumb.Height()) / 2;
    rt->FillRoundRect(thumb, CSize(radius, radius), kThumb[PartState(bVertical, SbPart::Thumb)]);
}

// --- attributes ---

HRESULT SPanel::OnAttrSbSkin(const std::wstring& value, BOOL loading) {
    // The skin is looked up by name at each use, so a name that resolves to no skin falls back to
    // the flat look and default sizes.
    m_sbSkin = ResolveStringRef(value);
    if (!loading) AfterBarsChanged();
    return S_FALSE;
}

HRESULT SPanel::OnAttrSbWidth(const std::wstring& value, BOOL loading) {
    const auto size = SLayoutSize::Parse(value);
    // A value that does not parse is refused, and the width is left unchanged.
    if (!size) return E_INVALIDARG;
    m_sbWidth = *size;
    if (!loading) AfterBarsChanged();
    return S_FALSE;
}

HRESULT SPanel::OnAttrSbArrowSize(const std::wstring& value, BOOL loading) {
    const auto size = SLayoutSize::Parse(value);
    if (!size) return E_INVALIDARG;
    m_sbArrowSize = *size;
    // The arrow size changes the parts but not the client rect, so a repaint is enough.
    if (!loading) Invalidate();
    return S_FALSE;
}

HRESULT SPanel::OnAttrSbEnable(const std::wstring& value, BOOL) {
    // Applies to both bars at once.
    EnableScrollBar(SB_BOTH, attr::ParseBool(value));
    return S_FALSE;
}

HRESULT SPanel::OnAttrScrollSpeed(const std::wstring& value, BOOL) {
    const auto size = SLayoutSize::Parse(value);
    // Special sizes and negative speeds are refused; zero is kept, and GetScrollSpeed turns it
    // into 1 pixel per line.
    if (!size || size->IsSpecial() || size->GetSize() < 0) return E_INVALIDARG;
    m_scrollSpeed = *size;
    return S_FALSE;
}

}  // namespace kit
