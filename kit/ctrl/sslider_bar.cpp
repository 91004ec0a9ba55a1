/*
 * Turns the progress value into a draggable thumb. ThumbSize and TravelLength give the geometry
 * that GetThumbRect, GetRailRect and GetPosRect share, so the rail spans exactly the thumb
 * centre's travel. ValueFromPoint maps a point on that rail back to a value. The mouse, wheel and
 * key handlers all route changes through ChangeByUser, which fires EventSliderPos only when
 * SetValue reports a change. A press sets m_dragging and captures the mouse until the release.
 */
#include "kit/ctrl/sslider_bar.h"

#include <algorithm>
#include <cstdint>

#include "kit/ctrl/plain_look.h"
#include "kit/skin/skin_obj.h"

namespace kit {

namespace {

// The thumb's length along the slider when no skin gives one, at 100 %.
constexpr int kDefaultThumbLength = 8;

}  // namespace

SSliderBar::SSliderBar() {
    AddEvent(EventSliderPos::EventID, EventSliderPos::EventName());
    // Clicking a slider should give it the arrow keys.
    SetAttribute(L"focusable", L"1", TRUE);
}

CSize SSliderBar::ThumbSize() const {
    const CRect client = GetClientRect();
    CSize size;
    if (ISkinObj* skin = SkinAtScale(m_thumbSkin)) size = skin->GetSkinSize();
    if (size.cx <= 0 || size.cy <= 0) {
        // 8 pixels at scale 100 and 12 at 150, spanning the full cross width.
        const int along = kDefaultThumbLength * GetScale() / 100;
        size = m_vertical ? CSize(client.Width(), along) : CSize(along, client.Height());
    }
    // Never longer than the slider itself.
    if (m_vertical) {
        size.cy = std::min<int>(size.cy, client.Height());
    } else {
        size.cx = std::min<int>(size.cx, client.Width());
    }
    return size;
}

int SSliderBar::TravelLength() const {
    const CRect client = GetClientRect();
    const CSize thumb = ThumbSize();
    // Zero when the thumb fills the slider; Portion and ValueFromPoint then see no travel.
    return std::max(0, m_vertical ? client.Height() - thumb.cy : client.Width() - thumb.cx);
}

CRect SSliderBar::GetThumbRect() const {
    const CRect client = GetClientRect();
    const CSize thumb = ThumbSize();
    // Portion places the thumb's leading edge: at min the thumb touches the client start, and at
    // max its far edge meets the client end.
    const int along = Portion(TravelLength());
    CRect rc;
    if (m_vertical) {
        rc.left = client.left + (client.Width() - thumb.cx) / 2;
        rc.top = client.top + along;
    } else {
        rc.left = client.left + along;
        rc.top = client.top + (client.Height() - thumb.cy) / 2;
    }
    rc.right = rc.left + thumb.cx;
    rc.bottom = rc.top + thumb.cy;
    return rc;
}

CRect SSliderBar::GetRailRect() const {
    const CRect client = GetClientRect();
    const CSize thumb = ThumbSize();
    CSize rail;
    if (ISkinObj* skin = SkinAtScale(m_bkgndSkin)) rail = skin->GetSkinSize();
    CRect rc;
    if (m_vertical) {
        const int cross = rail.cx > 0 ? std::min<int>(rail.cx, client.Width()) : client.Width();
        rc.left = client.left + (client.Width() - cross) / 2;
        rc.right = rc.left + cross;
        // Starts at the thumb centre's position at min and runs for the travel, ending at the
        // centre's position at max.
        rc.top = client.top + thumb.cy / 2;
        rc.bottom = rc.top + TravelLength();
    } else {
        const int cross = rail.cy > 0 ? std::min<int>(rail.cy, client.Height()) : client.Height();
        rc.top = client.top + (client.Height() - cross) / 2;
        rc.bottom = rc.top + cross;
        rc.left = client.left + thumb.cx / 2;
        rc.right = rc.left + TravelLength();
    }
    return rc;
}

CRect SSliderBar::GetPosRect() const {
    CRect rc = GetRailRect();
    const int along = Portion(TravelLength());
    if (m_vertical) {
        rc.bottom = rc.top + along;
    } else {
        rc.right = rc.left + along;
    }
    return rc;
}

int SSliderBar::ValueFromPoint(CPoint pt) const {
    const int travel = TravelLength();
    if (travel <= 0 || m_max <= m_min) return m_min;
    const CRect rail = GetRailRect();
    // Measured from the rail start, where the thumb centre sits at min; points past either end are
    // clamped.
    const int offset = std::clamp(m_vertical ? pt.y - rail.top : pt.x - rail.left, 0, travel);
    const std::int64_t range = static_cast<std::int64_t>(m_max) - m_min;
    // Rounded to the nearest value.
    const std::int64_t steps =
        (offset * range * 2 + travel) / (2 * static_cast<std::int64_t>(travel));
    return static_cast<int>(std::clamp<std::int64_t>(m_min + steps, m_min, m_max));
}

void SSliderBar::OnPaint(IRenderTarget* rt) {
    const BYTE alpha = GetStyle().GetAlpha();
    const int scale = GetScale();
    const bool disabled = IsDisabled(TRUE);
    // Without skins: a thin rounded rail, the reached part in the accent
    // colour and a round thumb.
    const auto thin = [&](CRect rc) {
        const int cross = plain::Scaled(4, scale);
        if (m_vertical) {
            rc.left += std::max(0, (rc.Width() - cross) / 2);
            rc.right = std::min<int>(rc.right, rc.left + cross);
        } else {
            rc.top += std::max(0, (rc.Height() - cross) / 2);
            rc.bottom = std::min<int>(rc.bottom, rc.top + cross);
        }
        return rc;
    };
    const CSize round(plain::Scaled(2, scale), plain::Scaled(2, scale));
    if (ISkinObj* rail = SkinAtScale(m_bkgndSkin)) {
        rail->DrawByState(rt, GetRailRect(), 0, alpha);
    } else {
        rt->FillRoundRect(thin(GetRailRect()), round, plain::kRail);
    }
    const CRect pos = GetPosRect();
    // When a posSkin exists but the reached part is empty, nothing is drawn and there is no plain
    // fallback.
    if (ISkinObj* skin = SkinAtScale(m_posSkin); skin && !pos.IsRectEmpty()) {
        skin->DrawByState(rt, pos, 0, alpha);
    } else if (!skin && !pos.IsRectEmpty()) {
        rt->FillRoundRect(thin(pos), round, disabled ? plain::kDisabled : plain::kAccent);
    }
    // Skin state order: 0 normal, 1 thumb hovered, 2 dragging, 3 disabled.
    int state = 0;
    if (disabled) {
        state = 3;
    } else if (m_dragging) {
        state = 2;
    } else if (m_thumbHover) {
        state = 1;
    }
    if (ISkinObj* thumb = SkinAtScale(m_thumbSkin)) {
        thumb->DrawByState(rt, GetThumbRect(), state, alpha);
        return;
    }
    const CRect client = GetClientRect();
    const int diameter =
        std::min<int>(plain::Scaled(16, scale), m_vertical ? client.Width() : client.Height());
    const CPoint centre = GetThumbRect().CenterPoint();
    CRect knob(centre.x - diameter / 2, centre.y - diameter / 2, 0, 0);
    knob.right = knob.left + diameter;
    knob.bottom = knob.top + diameter;
    rt->FillEllipse(knob, state == 2 ? plain::kPressedFill : plain::kWhite);
    const COLORREF ring = state == 3   ? plain::kDisabled
                          : state == 0 ? plain::kAccent
                                       : plain::kAccentDark;
    rt->DrawEllipse(knob, ring, std::max(2, plain::Scaled(2, scale)));
}

void SSliderBar::ChangeByUser(std::int64_t value) {
    // Clamped in 64 bits before narrowing to int, so sums such as value + page past the int range
    // cannot wrap.
    if (!SetValue(static_cast<int>(std::clamp<std::int64_t>(value, m_min, m_max)))) return;
    EventSliderPos evt(this);
    evt.nPos = m_value;
    FireEvent(evt);
}

void SSliderBar::OnLButtonDown(UINT, CPoint pt) {
    SetCapture();
    if (IsFocusable()) SetFocus();
    const CRect thumb = GetThumbRect();
    if (thumb.PtInRect(pt)) {
        const CPoint centre = thumb.CenterPoint();
        // Remembers where on the thumb it was grabbed, so the drag keeps that grab point instead
        // of snapping the centre to the pointer.
        m_dragOffset = m_vertical ? pt.y - centre.y : pt.x - centre.x;
    } else {
        m_dragOffset = 0;
        // A press off the thumb first moves the thumb there; with an offset of 0 the drag then
        // follows the pointer.
        ChangeByUser(ValueFromPoint(pt));
    }
    m_dragging = true;
    ModifyState(WndState_PushDown, 0, TRUE);
}

void SSliderBar::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
    if (!m_dragging) return;
    m_dragging = false;
    ModifyState(0, WndState_PushDown, TRUE);
    // Hover was not tracked during the drag, so it is recomputed at the release point.
    m_thumbHover = GetThumbRect().PtInRect(pt);
    Invalidate();
}

void SSliderBar::OnMouseMove(UINT, CPoint pt) {
    if (m_dragging) {
        if (m_vertical) {
            pt.y -= m_dragOffset;
        } else {
            pt.x -= m_dragOffset;
        }
        ChangeByUser(ValueFromPoint(pt));
        return;
    }
    SetThumbHover(GetThumbRect().PtInRect(pt));
}

void SSliderBar::OnMouseLeave() {
    SetThumbHover(false);
    SProgress::OnMouseLeave();
}

void SSliderBar::SetThumbHover(bool hover) {
    if (hover == m_thumbHover) return;
    m_thumbHover = hover;
    Invalidate();
}

BOOL SSliderBar::OnMouseWheel(UINT, short delta, CPoint) {
    m_wheelRest += delta;
    // WHEEL_DELTA is 120, so two deltas of 60 make one notch. Both / and % truncate toward zero,
    // so a negative remainder keeps its sign.
    const int notches = m_wheelRest / WHEEL_DELTA;
    m_wheelRest %= WHEEL_DELTA;
    // Wheel up moves the thumb up, or to the right on a horizontal slider.
    if (notches != 0) ChangeByUser(std::int64_t{m_value} + (m_vertical ? -notches : notches));
    return TRUE;
}

void SSliderBar::OnKeyDown(UINT key, UINT, UINT) {
    const std::int64_t value = m_value;
    // A tenth of the range, at least 1: a range of 0..100 pages by 10, and 0..5 by 1.
    const std::int64_t page = std::max<std::int64_t>(1, (std::int64_t{m_max} - m_min) / 10);
    switch (key) {
        case VK_LEFT:
        case VK_UP:
            ChangeByUser(value - 1);
            break;
        case VK_RIGHT:
        case VK_DOWN:
            ChangeByUser(value + 1);
            break;
        case VK_PRIOR:
            ChangeByUser(value - page);
            break;
        case VK_NEXT:
            ChangeByUser(value + page);
            break;
        case VK_HOME:
            ChangeByUser(m_min);
            break;
        case VK_END:
            ChangeByUser(m_max);
            break;
        default:
            SetMsgHandled(FALSE);
            break;
    }
}

UINT SSliderBar::OnGetDlgCode() const {
    // Tells dialog navigation to leave the arrow keys to this control.
    return DLGC_WANTARROWS;
}

}  // namespace kit
