/*
 * Supplies the backend-independent half of a render target: the selected font and text colour,
 * DT_* text laid out by LayoutText and drawn line by line, and stretched, natural, tiled and
 * nine-grid bitmaps built from plain DrawBitmap calls. Measuring, clipping and pixel work go
 * through the backend's MeasureText, TextOut, PushClipRect, PopClip and DrawBitmap.
 */
#include "kit/gfx/render_target_base.h"

#include <algorithm>

#include "kit/gfx/text_layout.h"

namespace kit {

// Returns the previous font so the caller can select it back when done.
SAutoRefPtr<IFont> SRenderTargetBase::SelectFont(IFont* font) {
    SAutoRefPtr<IFont> previous = m_font;
    m_font = font;
    return previous;
}

COLORREF SRenderTargetBase::SetTextColor(COLORREF color) {
    const COLORREF previous = m_textColor;
    m_textColor = color;
    return previous;
}

int SRenderTargetBase::DrawText(std::wstring_view text, CRect& rect, UINT format) {
    // The height of an empty string in the selected font is the line height, so every line gets
    // the same box whatever glyphs it holds.
    const int lineHeight = MeasureText(L"").cy;
    const STextLayout layout = LayoutText(
        text, rect, format, [this](std::wstring_view s) { return MeasureText(s).cx; }, lineHeight);
    if (format & DT_CALCRECT) {
        rect = layout.bounds;
        return layout.bounds.Height();
    }
    if (layout.lines.empty()) return 0;
    const bool clip = (format & DT_NOCLIP) == 0;
    if (clip) PushClipRect(rect);
    for (const STextLine& line : layout.lines) {
        if (!line.text.empty()) TextOut(line.x, line.y, line.text);
    }
    if (clip) PopClip();
    // The block height, lines times line height: 3 lines of 16 pixels give 48, blank lines
    // included even though they were not drawn.
    return static_cast<int>(layout.lines.size()) * lineHeight;
}

void SRenderTargetBase::DrawBitmapEx(const CRect& dst, IBitmap* bitmap, const CRect& src,
                                     ExpandMode mode, BYTE alpha, FilterLevel filter) {
    if (!bitmap || dst.IsRectEmpty() || src.IsRectEmpty()) return;
    if (mode == ExpandMode::Stretch) {
        DrawBitmap(dst, bitmap, src, alpha, filter);
        return;
    }
    SClipGuard clip(this, dst);
    if (mode == ExpandMode::Natural) {
        DrawBitmap(CRect(dst.TopLeft(), src.Size()), bitmap, src, alpha, filter);
        return;
    }
    // Tiles start at dst's top-left and step by the source size, so the last column can overrun: a
    // 100-wide dst with a 30-wide source puts tiles at 0, 30, 60 and 90, the last one 20 pixels
    // past the edge.
    for (int y = dst.top; y < dst.bottom; y += src.Height()) {
        for (int x = dst.left; x < dst.right; x += src.Width()) {
            DrawBitmap(CRect(CPoint(x, y), src.Size()), bitmap, src, alpha, filter);
        }
    }
}

void SRenderTargetBase::DrawBitmap9Patch(const CRect& dst, IBitmap* bitmap, const CRect& src,
                                         const CRect& srcMargin, const CRect& dstMargin,
                                         ExpandMode centre, BYTE alpha, FilterLevel filter) {
    if (!bitmap || dst.IsRectEmpty() || src.IsRectEmpty()) return;
    // Column and row edges of the three bands in source and destination.
    const int sx[4] = {src.left, src.left + srcMargin.left, src.right - srcMargin.right, src.right};
    const int sy[4] = {src.top, src.top + srcMargin.top, src.bottom - srcMargin.bottom, src.bottom};
    // A destination smaller than its margins shares the room between them.
    auto fit = [](int near, int far, int room) {
        // The zero test avoids dividing by zero; otherwise the room is shared in the margins'
        // ratio, so margins 10 and 30 in a 20-pixel room become 5 and 15.
        if (near + far <= room || near + far == 0) return std::pair{near, far};
        const int n = room * near / (near + far);
        return std::pair{n, room - n};
    };
    const auto [ml, mr] = fit(dstMargin.left, dstMargin.right, dst.Width());
    const auto [mt, mb] = fit(dstMargin.top, dstMargin.bottom, dst.Height());
    const int dx[4] = {dst.left, dst.left + ml, dst.right - mr, dst.right};
    const int dy[4] = {dst.top, dst.top + mt, dst.bottom - mb, dst.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const CRect s(sx[col], sy[row], sx[col + 1], sy[row + 1]);
            const CRect d(dx[col], dy[row], dx[col + 1], dy[row + 1]);
            if (s.IsRectEmpty() || d.IsRectEmpty()) continue;
            // Only the four corners stretch; the edge bands use the centre's mode too.
            const bool corner = col != 1 && row != 1;
            DrawBitmapEx(d, bitmap, s, corner ? ExpandMode::Stretch : centre, alpha, filter);
        }
    }
}

}  // namespace kit
