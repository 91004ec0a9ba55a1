#pragma once

// The kit's render target over QPainter on a premultiplied QImage: a host
// window's back buffer for one paint (with the area being painted as its
// outermost clip), or an offscreen surface that owns its bitmap.

#include <QImage>
#include <QPainter>
#include <memory>

#include "kit/gfx/render_target_base.h"
#include "kit/qt/qt_bitmap.h"

namespace kit::qt {

class QtFont;

class QtRenderTarget : public SRenderTargetBase {
public:
    // Paints into `surface` (which must outlive End) inside `paintArea`.
    QtRenderTarget(QImage& surface, const CRect& paintArea);
    // An offscreen surface of its own, transparent.
    QtRenderTarget(int width, int height);
    ~QtRenderTarget() override;

    // Stops painting into a borrowed surface; later calls draw nothing.
    void End();

    CSize GetSize() const override;
    bool Resize(CSize size) override;
    IBitmap* GetBitmap() override;

    void PushClipRect(const CRect& rect) override;
    void PushClipRoundRect(const CRect& rect, CSize radius) override;
    void PopClip() override;
    CRect GetClipBox() const override;

    void FillSolidRect(const CRect& rect, COLORREF color) override;
    void ClearRect(const CRect& rect, COLORREF color) override;
    void FillRoundRect(const CRect& rect, CSize radius, COLORREF color) override;
    void FillEllipse(const CRect& rect, COLORREF color) override;
    void DrawRectangle(const CRect& rect, COLORREF color, int width = 1,
                       PenStyle style = PenStyle::Solid) override;
    void DrawRoundRect(const CRect& rect, CSize radius, COLORREF color, int width = 1) override;
    void DrawEllipse(const CRect& rect, COLORREF color, int width = 1) override;
    void DrawLine(CPoint from, CPoint to, COLORREF color, int width = 1,
                  PenStyle style = PenStyle::Solid) override;

    void TextOut(int x, int y, std::wstring_view text) override;
    CSize MeasureText(std::wstring_view text) override;

    void DrawBitmap(const CRect& dst, IBitmap* bitmap, const CRect& src, BYTE alpha = 0xFF,
                    FilterLevel filter = FilterLevel::Low) override;

private:
    QPainter* Painter();
    void Begin();
    const QtFont& CurrentFont();

    SAutoRefPtr<QtBitmap> m_own;  // the offscreen surface's bitmap
    QImage* m_surface = nullptr;
    QPainter m_painter;
    // Clip boxes, outermost first; the painter saves its state per push.
    std::vector<QRect> m_clipBoxes;
    CRect m_baseClip;
    SAutoRefPtr<QtFont> m_fallbackFont;
    bool m_ended = false;
};

}  // namespace kit::qt
