/*
 * Draws a row of star skins and derives the chosen count from the pointer's x position. Attributes
 * store skin names and counts, and each skin is looked up at the current scale whenever it is
 * needed. Painting draws every star with the fore skin, then draws the chosen ones over them with
 * the chosen skin.
 */
#include "uiext/star/sstars_rating.h"

#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

int NumberOrZero(const std::wstring& value) {
    return attr::ParseInt(value).value_or(0);
}

}  // namespace

SStarsRating::SStarsRating() = default;

HRESULT SStarsRating::OnAttrForeSkin(const std::wstring& value, BOOL) {
    m_foreSkin = value;
    return S_OK;
}

HRESULT SStarsRating::OnAttrChosenSkin(const std::wstring& value, BOOL) {
    m_chosenSkin = value;
    return S_OK;
}

HRESULT SStarsRating::OnAttrGap(const std::wstring& value, BOOL) {
    m_gap = NumberOrZero(value);
    return S_OK;
}

HRESULT SStarsRating::OnAttrStarCount(const std::wstring& value, BOOL) {
    m_starCount = NumberOrZero(value);
    return S_OK;
}

HRESULT SStarsRating::OnAttrChosenCount(const std::wstring& value, BOOL) {
    m_chosenCount = NumberOrZero(value);
    return S_OK;
}

ISkinObj* SStarsRating::ForeSkin() const {
    return m_foreSkin.empty() ? nullptr : GETSKIN(m_foreSkin, GetScale());
}

ISkinObj* SStarsRating::ChosenSkin() const {
    return m_chosenSkin.empty() ? nullptr : GETSKIN(m_chosenSkin, GetScale());
}

void SStarsRating::DrawStars(IRenderTarget* rt, ISkinObj* skin, int count) {
    if (!skin) return;
    const CSize size = skin->GetSkinSize();
    const CRect client = GetClientRect();
    for (int i = 0; i < count; ++i) {
        // Star i starts i slots to the right: with a 16-pixel skin and a gap of 4, star 2 starts
        // at left + 40.
        const int left = client.left + i * m_gap + i * size.cx;
        // Each star is drawn at the skin's own size, in state 0, with the window's alpha.
        skin->DrawByState(rt, CRect(CPoint(left, client.top), size), 0, GetStyle().GetAlpha());
    }
}

void SStarsRating::OnPaint(IRenderTarget* rt) {
    SPainter painter;
    BeforePaint(rt, painter);
    DrawStars(rt, ForeSkin(), m_starCount);
    DrawStars(rt, ChosenSkin(), m_chosenCount);
    AfterPaint(rt, painter);
    // The window's own text and focus, as for any window.
    SWindow::OnPaint(rt);
}

void SStarsRating::OnMouseMove(UINT, CPoint pt) {
    ISkinObj* skin = ForeSkin();
    if (!skin) return;
    // A slot spans one star and the gap after it.
    const int slot = skin->GetSkinSize().cx + m_gap;
    const CRect client = GetClientRect();
    for (int c = 1; c <= m_starCount; ++c) {
        // The first slot whose right end lies past the pointer wins: with a slot of 20, x = 45
        // gives c = 3. Past the last slot, nothing changes.
        if (pt.x < client.left + c * slot) {
            // Repaints only when the count changes.
            if (c != m_chosenCount) {
                m_chosenCount = c;
                Invalidate();
            }
            return;
        }
    }
}

CSize SStarsRating::GetDesiredSize(int widthHint, int heightHint) {
    ISkinObj* skin = ForeSkin();
    if (!skin) return SWindow::GetDesiredSize(widthHint, heightHint);
    const CSize size = skin->GetSkinSize();
    const CRect padding = GetStyle().GetPadding(GetScale());
    const int count = m_starCount;
    // The width is count skins plus count - 1 gaps, plus padding: 5 stars of 16 with a gap of 4
    // give 96.
    return CSize((count - 1) * m_gap + count * size.cx + padding.left + padding.right,
                 size.cy + padding.top + padding.bottom);
}

}  // namespace kit
