/*
 * Fills a rectangle with the colour of a state and can draw a border over it, both with rounded
 * corners when radii are set. Colours come from attributes into a four-slot array; GetColor falls
 * back to the normal slot, and OnDraw scales the radii and applies the caller's alpha to each
 * colour.
 */
#include "kit/skin/skin_color.h"

namespace kit {

namespace {

// The colour's own alpha is scaled by alpha/255 and RGB is kept: alpha 200 with 128 gives
// 200*128/255 = 100.
COLORREF WithAlpha(COLORREF color, BYTE alpha) {
    const auto a = static_cast<BYTE>(GetAValue(color) * alpha / 255);
    return (color & 0x00FFFFFFu) | (static_cast<COLORREF>(a) << 24);
}

}  // namespace

void SSkinColorRect::SetColor(int state, COLORREF color) {
    // Indices outside 0 to 3 are ignored.
    if (state >= 0 && state < 4) m_colors[static_cast<size_t>(state)] = color;
}

COLORREF SSkinColorRect::GetColor(int state) const {
    // An out-of-range state or an unset slot falls back to slot 0, which may itself be CR_INVALID.
    if (state < 0 || state >= 4 || m_colors[static_cast<size_t>(state)] == CR_INVALID) {
        return m_colors[0];
    }
    return m_colors[static_cast<size_t>(state)];
}

void SSkinColorRect::OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    const COLORREF color = GetColor(state);
    const CSize round = ToScale(m_round);
    // Either radius above zero after scaling switches both the fill and the border to the rounded
    // calls.
    const bool rounded = round.cx > 0 || round.cy > 0;
    // With no colour for the state, nothing is filled, but the border is still drawn.
    if (color != CR_INVALID) {
        if (rounded) {
            rt->FillRoundRect(rect, round, WithAlpha(color, alpha));
        } else {
            rt->FillSolidRect(rect, WithAlpha(color, alpha));
        }
    }
    if (m_border != CR_INVALID) {
        if (rounded) {
            rt->DrawRoundRect(rect, round, WithAlpha(m_border, alpha), 1);
        } else {
            rt->DrawRectangle(rect, WithAlpha(m_border, alpha), 1);
        }
    }
}

SAutoRefPtr<SSkinObjBase> SSkinColorRect::Clone() const {
    auto copy = SAutoRefPtr<SSkinColorRect>::Adopt(new SSkinColorRect());
    copy->CopyBaseFrom(*this);
    copy->m_colors = m_colors;
    copy->m_border = m_border;
    copy->m_round = m_round;
    return SAutoRefPtr<SSkinObjBase>(copy.get());
}

HRESULT SSkinColorRect::OnAttrRound(const std::wstring& value, BOOL) {
    const auto v = attr::ParseIntList(value);
    // "8" gives 8 by 8 and "8,4" gives 8 by 4; an empty list, three values or a negative radius is
    // rejected and m_round is unchanged.
    if (!v || v->empty() || v->size() > 2) return E_INVALIDARG;
    for (int r : *v) {
        if (r < 0) return E_INVALIDARG;
    }
    m_round = CSize((*v)[0], v->size() == 2 ? (*v)[1] : (*v)[0]);
    return S_FALSE;
}

}  // namespace kit
