/*
 * Cuts the parts of a scroll bar from the drawn image as a grid of kColumns columns by m_states
 * rows. The thumb and rail are drawn as nine-grids with m_margin, and the arrows are drawn without
 * margins. DrawPart merges the skin's alpha itself before DrawCell. OnDraw, reached through
 * DrawByState, which has already merged it, draws the vertical rail.
 */
#include "kit/skin/skin_scrollbar.h"

namespace kit {

CRect SSkinScrollbar::GetPartRect(ScrollBarPart part, int state, bool vertical) const {
    const IBitmap* pixels = Pixels();
    if (!pixels) return CRect();
    const int w = pixels->Width() / kColumns;
    // Example: a 160x80 image with 4 states gives cells 20x20.
    const int h = pixels->Height() / m_states;
    // Clamped here because DrawPart and GetPartRect do not go through DrawByState.
    if (state < 0 || state >= m_states) state = 0;
    const int column = static_cast<int>(part) + (vertical ? 0 : 4);
    // Horizontal parts start at column 4. A horizontal thumb in state 1 is column 6:
    // (120,20,140,40).
    return CRect(column * w, state * h, (column + 1) * w, (state + 1) * h);
}

CSize SSkinScrollbar::GetSkinSize() const {
    const IBitmap* pixels = Pixels();
    if (!pixels || pixels->IsEmpty()) return CSize();
    // The vertical up arrow's normal cell stands for every cell, as all are equal.
    return PixelsToScale(GetPartRect(ScrollBarPart::LineUp, 0, true).Size());
}

void SSkinScrollbar::DrawPart(IRenderTarget* rt, const CRect& rect, ScrollBarPart part, int state,
                              bool vertical, BYTE alpha) const {
    if (!rt || rect.IsRectEmpty()) return;
    // Uses the same formula as DrawByState: caller alpha times skin alpha over 255.
    DrawCell(rt, rect, part, state, vertical, static_cast<BYTE>(alpha * m_alpha / 255));
}

void SSkinScrollbar::DrawCell(IRenderTarget* rt, const CRect& rect, ScrollBarPart part, int state,
                              bool vertical, BYTE alpha) const {
    IBitmap* pixels = Pixels();
    if (!pixels || pixels->IsEmpty()) return;
    const CRect src = GetPartRect(part, state, vertical);
    if (part == ScrollBarPart::Thumb || part == ScrollBarPart::Rail) {
        rt->DrawBitmap9Patch(rect, pixels, src, MarginInPixels(m_margin), ToScale(m_margin),
                             ExpandMode::Stretch, alpha, m_filter);
    } else {
        rt->DrawBitmap(rect, pixels, src, alpha, m_filter);
    }
}

void SSkinScrollbar::OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    DrawCell(rt, rect, ScrollBarPart::Rail, state, true, alpha);
}

SAutoRefPtr<SSkinObjBase> SSkinScrollbar::Clone() const {
    auto copy = SAutoRefPtr<SSkinScrollbar>::Adopt(new SSkinScrollbar());
    copy->CopyImgListFrom(*this);
    copy->m_margin = m_margin;
    return SAutoRefPtr<SSkinObjBase>(copy.get());
}

}  // namespace kit
