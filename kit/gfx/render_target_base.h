#pragma once

// The part of a render target every backend shares: the selected font and
// text colour, formatted text over TextOut/MeasureText, and tiled, natural
// and nine-grid bitmaps over DrawBitmap. A backend derives from it and
// implements the remaining primitives.

#include "kit/gfx/render_target.h"

namespace kit {

class SRenderTargetBase : public TObjRefImpl<IRenderTarget> {
public:
    SAutoRefPtr<IFont> SelectFont(IFont* font) override;
    IFont* GetFont() const override { return m_font.get(); }
    COLORREF SetTextColor(COLORREF color) override;
    COLORREF GetTextColor() const override { return m_textColor; }

    int DrawText(std::wstring_view text, CRect& rect, UINT format) override;
    void DrawBitmapEx(const CRect& dst, IBitmap* bitmap, const CRect& src, ExpandMode mode,
                      BYTE alpha = 0xFF, FilterLevel filter = FilterLevel::Low) override;
    void DrawBitmap9Patch(const CRect& dst, IBitmap* bitmap, const CRect& src,
                          const CRect& srcMargin, const CRect& dstMargin, ExpandMode centre,
                          BYTE alpha = 0xFF, FilterLevel filter = FilterLevel::Low) override;

private:
    SAutoRefPtr<IFont> m_font;
    COLORREF m_textColor = RGBOPAQUE(0, 0, 0);
};

}  // namespace kit
