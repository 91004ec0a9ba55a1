#pragma once

// A surface the kit paints on: a host window's back buffer, or an offscreen
// bitmap. Coordinates are the surface's pixels (a host's client
// coordinates). Colours are kit colours (red in the low byte, alpha in the
// high byte); everything drawn blends over what is there, except ClearRect.
//
// A backend implements the primitives below; derive from SRenderTargetBase
// (render_target_base.h), which implements DrawText (DT_* flags, alignment,
// word breaks, ellipsis) over TextOut and MeasureText, and tiled, natural
// and nine-grid bitmap drawing over DrawBitmap. Only the UI thread paints.

#include <string_view>

#include "kit/core/color.h"
#include "kit/core/geometry.h"
#include "kit/core/obj_ref.h"
#include "kit/gfx/bitmap.h"
#include "kit/gfx/font.h"

namespace kit {

// How a bitmap part fills a larger rectangle: stretched, at its natural size
// from the top-left corner (clipped), or repeated from the top-left corner.
enum class ExpandMode { Stretch = 0, Natural = 1, Tile = 2 };

enum class PenStyle { Solid = 0, Dash = 1, Dot = 2 };

class IRenderTarget : public IObjRef {
public:
    // --- surface ---
    virtual CSize GetSize() const = 0;
    // New size; the content is transparent afterwards.
    virtual bool Resize(CSize size) = 0;
    // The bitmap an offscreen target draws into (its pixels as they are
    // after the last call); null for targets that have none.
    virtual IBitmap* GetBitmap() = 0;

    // --- state used by text drawing ---
    // Returns the font selected before (null at first).
    virtual SAutoRefPtr<IFont> SelectFont(IFont* font) = 0;
    virtual IFont* GetFont() const = 0;
    // Returns the colour set before (opaque black at first).
    virtual COLORREF SetTextColor(COLORREF color) = 0;
    virtual COLORREF GetTextColor() const = 0;

    // --- clipping: a stack; each push narrows the current clip ---
    virtual void PushClipRect(const CRect& rect) = 0;
    // Rounded corners with the given radii; half the size clips to an ellipse.
    virtual void PushClipRoundRect(const CRect& rect, CSize radius) = 0;
    virtual void PopClip() = 0;
    // The bounding box of the current clip (the surface when none).
    virtual CRect GetClipBox() const = 0;

    // --- shapes ---
    virtual void FillSolidRect(const CRect& rect, COLORREF color) = 0;
    // Replaces the pixels, alpha included (clears a translucent surface).
    virtual void ClearRect(const CRect& rect, COLORREF color) = 0;
    virtual void FillRoundRect(const CRect& rect, CSize radius, COLORREF color) = 0;
    virtual void FillEllipse(const CRect& rect, COLORREF color) = 0;
    // Outlines lie inside the rectangle: a 1-pixel frame covers its
    // outermost rows and columns.
    virtual void DrawRectangle(const CRect& rect, COLORREF color, int width = 1,
                               PenStyle style = PenStyle::Solid) = 0;
    virtual void DrawRoundRect(const CRect& rect, CSize radius, COLORREF color, int width = 1) = 0;
    virtual void DrawEllipse(const CRect& rect, COLORREF color, int width = 1) = 0;
    // From `from` up to, not including, `to`.
    virtual void DrawLine(CPoint from, CPoint to, COLORREF color, int width = 1,
                          PenStyle style = PenStyle::Solid) = 0;

    // --- text, in the selected font and text colour ---
    // One line whose line box has its top-left corner at (x, y); line
    // breaks are not interpreted.
    virtual void TextOut(int x, int y, std::wstring_view text) = 0;
    // The advance width of one line and the font's line height.
    virtual CSize MeasureText(std::wstring_view text) = 0;
    // Text in a rectangle by DT_* flags (DT_CALCRECT measures into `rect`);
    // returns the height of the text. See text_layout.h.
    virtual int DrawText(std::wstring_view text, CRect& rect, UINT format) = 0;

    // --- bitmaps ---
    // The `src` part of the bitmap stretched into `dst`.
    virtual void DrawBitmap(const CRect& dst, IBitmap* bitmap, const CRect& src, BYTE alpha = 0xFF,
                            FilterLevel filter = FilterLevel::Low) = 0;
    virtual void DrawBitmapEx(const CRect& dst, IBitmap* bitmap, const CRect& src, ExpandMode mode,
                              BYTE alpha = 0xFF, FilterLevel filter = FilterLevel::Low) = 0;
    // A nine-grid: the corners of `src` (sizes from `srcMargin`) keep their
    // size, scaled from the source to `dstMargin`; edges and centre fill the
    // rest with `centre`.
    virtual void DrawBitmap9Patch(const CRect& dst, IBitmap* bitmap, const CRect& src,
                                  const CRect& srcMargin, const CRect& dstMargin, ExpandMode centre,
                                  BYTE alpha = 0xFF, FilterLevel filter = FilterLevel::Low) = 0;
};

// Keeps the render target's clip for a scope.
class SClipGuard {
public:
    SClipGuard(IRenderTarget* rt, const CRect& rect) : m_rt(rt) { m_rt->PushClipRect(rect); }
    ~SClipGuard() { m_rt->PopClip(); }
    SClipGuard(const SClipGuard&) = delete;
    SClipGuard& operator=(const SClipGuard&) = delete;

private:
    IRenderTarget* m_rt;
};

}  // namespace kit
