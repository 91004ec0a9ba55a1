/*
 * Draws the kit's primitives with a QPainter on a QImage, which is either a borrowed surface or an
 * offscreen bitmap it owns. Begin starts the painter and clips it to the base area, and End stops
 * it. Every drawing call goes through Painter(), which is null while the painter is inactive (a
 * null surface, or after End), so those calls do nothing then. Each clip push saves the painter's
 * state and records the intersected box, and PopClip restores the state. Text uses the selected
 * QtFont, or a cached QtFont built from the same description.
 */
#include "kit/qt/qt_render_target.h"

#include <QPainterPath>
#include <QString>
#include <algorithm>

#include "kit/qt/fonts.h"

namespace kit::qt {

namespace {

// The sizes come from Width/Height, so CRect(10,10,20,20) becomes QRect(10,10,10,10) and covers
// the same pixels.
QRect ToQt(const CRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Uses left+width rather than QRect::right(), which is one less, so QRect(10,10,10,10) gives back
// CRect(10,10,20,20).
CRect FromQt(const QRect& r) {
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

QColor ColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c), GetAValue(c));
}

// Any style not listed is drawn solid.
Qt::PenStyle QtPenStyle(PenStyle style) {
    switch (style) {
        case PenStyle::Dash:
            return Qt::DashLine;
        case PenStyle::Dot:
            return Qt::DotLine;
        case PenStyle::Solid:
        default:
            return Qt::SolidLine;
    }
}

// An outline of `width` pixels inside `rect`: the path runs along the
// middle of the band.
QRectF InsetForPen(const CRect& rect, int width) {
    // For CRect(0,0,20,10) and width 4 this gives QRectF(2,2,16,6), and a 4-pixel stroke centred
    // on it covers exactly 0..20 by 0..10.
    const qreal half = width / 2.0;
    return QRectF(rect.left + half, rect.top + half, rect.Width() - width, rect.Height() - width);
}

// The kit's default text face when nothing was selected.
const SFontDesc kDefaultFont{L"微软雅黑", 14};

}  // namespace

QtRenderTarget::QtRenderTarget(QImage& surface, const CRect& paintArea)
    : m_surface(&surface), m_baseClip(paintArea) {
    Begin();
}

// Negative sizes are clamped to 0, and the base clip is the whole bitmap.
QtRenderTarget::QtRenderTarget(int width, int height)
    : m_own(SAutoRefPtr<QtBitmap>::Adopt(new QtBitmap())) {
    m_own->Init(std::max(0, width), std::max(0, height), nullptr);
    m_surface = &m_own->MutableImage();
    m_baseClip = CRect(0, 0, m_own->Width(), m_own->Height());
    Begin();
}

// Stops the painter before the owned bitmap or the borrowed surface can go away.
QtRenderTarget::~QtRenderTarget() {
    End();
}

// Saved clip states belong to the painter being replaced, so the clip stack starts empty. On a
// null image the painter stays inactive and every drawing call is skipped.
void QtRenderTarget::Begin() {
    m_clipBoxes.clear();
    if (m_surface->isNull()) {
        return;
    }
    m_painter.begin(m_surface);
    m_painter.setClipRect(ToQt(m_baseClip));
}

void QtRenderTarget::End() {
    if (m_painter.isActive()) {
        m_painter.end();
    }
    // Set even when the painter was never active, so Resize refuses for good after End.
    m_ended = true;
}

QPainter* QtRenderTarget::Painter() {
    return m_painter.isActive() ? &m_painter : nullptr;
}

CSize QtRenderTarget::GetSize() const {
    return CSize(m_surface->width(), m_surface->height());
}

bool QtRenderTarget::Resize(CSize size) {
    // Borrowed surfaces and ended targets keep their size.
    if (!m_own || m_ended) {
        return false;  // a window's buffer follows the window
    }
    // The painter still points at the old image, so it is ended before Init replaces that image.
    // Begin then drops every pushed clip.
    if (m_painter.isActive()) {
        m_painter.end();
    }
    m_own->Init(std::max<int>(0, size.cx), std::max<int>(0, size.cy), nullptr);
    m_surface = &m_own->MutableImage();
    m_baseClip = CRect(0, 0, m_own->Width(), m_own->Height());
    Begin();
    return true;
}

// Null for a borrowed surface.
IBitmap* QtRenderTarget::GetBitmap() {
    return m_own.get();
}

void QtRenderTarget::PushClipRect(const CRect& rect) {
    QPainter* p = Painter();
    if (!p) return;
    // Saving before the intersection lets PopClip's restore bring back the previous clip exactly.
    p->save();
    p->setClipRect(ToQt(rect), Qt::IntersectClip);
    // The box is the intersection, so pushing (50,50,200,200) inside a base of (0,0,100,100)
    // records (50,50,100,100).
    m_clipBoxes.push_back(p->clipBoundingRect().toAlignedRect());
}

void QtRenderTarget::PushClipRoundRect(const CRect& rect, CSize radius) {
    QPainter* p = Painter();
    if (!p) return;
    p->save();
    QPainterPath path;
    path.addRoundedRect(QRectF(ToQt(rect)), radius.cx, radius.cy);
    p->setClipPath(path, Qt::IntersectClip);
    // Only the path's bounding box is recorded, so GetClipBox includes the cut corners.
    m_clipBoxes.push_back(p->clipBoundingRect().toAlignedRect());
}

void QtRenderTarget::PopClip() {
    QPainter* p = Painter();
    // A pop with no matching push is ignored, so restore never outnumbers save.
    if (!p || m_clipBoxes.empty()) return;
    m_clipBoxes.pop_back();
    p->restore();
}

CRect QtRenderTarget::GetClipBox() const {
    if (!m_clipBoxes.empty()) {
        return FromQt(m_clipBoxes.back());
    }
    // Nothing pushed: the base clip (the paint area, or the whole offscreen bitmap).
    return m_baseClip;
}

void QtRenderTarget::FillSolidRect(const CRect& rect, COLORREF color) {
    if (QPainter* p = Painter()) {
        p->fillRect(ToQt(rect), ColorOf(color));
    }
}

void QtRenderTarget::ClearRect(const CRect& rect, COLORREF color) {
    QPainter* p = Painter();
    if (!p) return;
    const QPainter::CompositionMode mode = p->compositionMode();
    // Source mode writes the colour, alpha included, instead of blending it, so a transparent
    // colour clears the pixels. The previous mode comes back afterwards.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(ToQt(rect), ColorOf(color));
    p->setCompositionMode(mode);
}

void QtRenderTarget::FillRoundRect(const CRect& rect, CSize radius, COLORREF color) {
    QPainter* p = Painter();
    if (!p) return;
    // Antialiasing is on only for this shape and off again afterwards, so later fills and bands
    // stay on whole pixels.
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    p->setBrush(ColorOf(color));
    p->drawRoundedRect(QRectF(ToQt(rect)), radius.cx, radius.cy);
    p->setRenderHint(QPainter::Antialiasing, false);
}

void QtRenderTarget::FillEllipse(const CRect& rect, COLORREF color) {
    QPainter* p = Painter();
    if (!p) return;
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    p->setBrush(ColorOf(color));
    p->drawEllipse(QRectF(ToQt(rect)));
    p->setRenderHint(QPainter::Antialiasing, false);
}

void QtRenderTarget::DrawRectangle(const CRect& rect, COLORREF color, int width, PenStyle style) {
    QPainter* p = Painter();
    if (!p || width <= 0 || rect.IsRectEmpty()) return;
    // The width is clamped to half the rect, rounded up: a 10x20 rect with width 8 uses 5.
    const int w = std::min({width, (rect.Width() + 1) / 2, (rect.Height() + 1) / 2});
    if (style == PenStyle::Solid) {
        // Four bands that meet without overlapping, so that a translucent
        // colour is laid once everywhere.
        const QColor c = ColorOf(color);
        // With CRect(0,0,20,10) and w=2: the top is rows 0-1, the bottom rows 8-9, and the sides
        // are columns 0-1 and 18-19 over rows 2-7. `right` and `bottom` are exclusive.
        p->fillRect(QRect(rect.left, rect.top, rect.Width(), w), c);
        p->fillRect(QRect(rect.left, rect.bottom - w, rect.Width(), w), c);
        const int middle = rect.Height() - 2 * w;
        if (middle > 0) {
            p->fillRect(QRect(rect.left, rect.top + w, w, middle), c);
            p->fillRect(QRect(rect.right - w, rect.top + w, w, middle), c);
        }
        return;
    }
    // Dashed and dotted outlines are stroked on the inset rect so that they stay inside `rect`,
    // with flat ends and mitred corners.
    QPen pen(ColorOf(color), w, QtPenStyle(style), Qt::FlatCap, Qt::MiterJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(InsetForPen(rect, w));
}

void QtRenderTarget::DrawRoundRect(const CRect& rect, CSize radius, COLORREF color, int width) {
    QPainter* p = Painter();
    // The width is not clamped here, unlike DrawRectangle.
    if (!p || width <= 0) return;
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(ColorOf(color), width));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(InsetForPen(rect, width), radius.cx, radius.cy);
    p->setRenderHint(QPainter::Antialiasing, false);
}

void QtRenderTarget::DrawEllipse(const CRect& rect, COLORREF color, int width) {
    QPainter* p = Painter();
    if (!p || width <= 0) return;
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(ColorOf(color), width));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(InsetForPen(rect, width));
    p->setRenderHint(QPainter::Antialiasing, false);
}

void QtRenderTarget::DrawLine(CPoint from, CPoint to, COLORREF color, int width, PenStyle style) {
    QPainter* p = Painter();
    if (!p || width <= 0 || from == to) return;
    if (style == PenStyle::Solid && (from.x == to.x || from.y == to.y)) {
        // Straight lines as pixel bands: `to` itself is not drawn, and a
        // wide line spreads around its centre line.
        const int before = (width - 1) / 2;
        QRect band;
        if (from.y == to.y) {
            const int x0 = to.x > from.x ? from.x : to.x + 1;
            const int x1 = to.x > from.x ? to.x : from.x + 1;
            band = QRect(x0, from.y - before, x1 - x0, width);
        } else {
            const int y0 = to.y > from.y ? from.y : to.y + 1;
            const int y1 = to.y > from.y ? to.y : from.y + 1;
            band = QRect(from.x - before, y0, width, y1 - y0);
        }
        p->fillRect(band, ColorOf(color));
        return;
    }
    p->setPen(QPen(ColorOf(color), width, QtPenStyle(style), Qt::FlatCap));
    // Offsetting by half a pixel runs the pen through the pixel centres.
    p->drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(to.x + 0.5, to.y + 0.5));
}

const QtFont& QtRenderTarget::CurrentFont() {
    // A font from another backend, or none selected, falls through to the cached fallback.
    if (const auto* font = dynamic_cast<const QtFont*>(GetFont())) {
        return *font;
    }
    // Another backend's font, or none selected: the same description here.
    const SFontDesc desc = GetFont() ? GetFont()->GetDesc() : kDefaultFont;
    // The fallback is rebuilt only when the description changes, so a returned reference stays
    // valid until a different description is needed.
    if (!m_fallbackFont || !(m_fallbackFont->GetDesc() == desc)) {
        m_fallbackFont = SAutoRefPtr<QtFont>::Adopt(new QtFont(desc));
    }
    return *m_fallbackFont;
}

void QtRenderTarget::TextOut(int x, int y, std::wstring_view text) {
    QPainter* p = Painter();
    if (!p || text.empty()) return;
    const QtFont& font = CurrentFont();
    p->setFont(font.Font());
    p->setPen(ColorOf(GetTextColor()));
    // `y` is the top of the text, while drawText takes the baseline, so the ascent is added: y=10
    // with ascent 12 draws at 22.
    p->drawText(QPointF(x, y + font.Metrics().ascent()),
                QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size())));
}

// Needs no painter, so it still measures after End or on a null surface.
CSize QtRenderTarget::MeasureText(std::wstring_view text) {
    const QtFont& font = CurrentFont();
    const QString s = QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
    return CSize(font.Metrics().horizontalAdvance(s), font.Metrics().height());
}

void QtRenderTarget::DrawBitmap(const CRect& dst, IBitmap* bitmap, const CRect& src, BYTE alpha,
                                FilterLevel filter) {
    QPainter* p = Painter();
    const QImage image = ImageOf(bitmap);
    // Fully transparent, empty or null sources draw nothing.
    if (!p || image.isNull() || dst.IsRectEmpty() || src.IsRectEmpty() || alpha == 0) return;
    // FilterLevel::None gives nearest-pixel scaling; opacity and smoothing are reset after the
    // draw so later calls start plain.
    p->setRenderHint(QPainter::SmoothPixmapTransform, filter != FilterLevel::None);
    p->setOpacity(alpha / 255.0);
    p->drawImage(QRectF(ToQt(dst)), image, QRectF(ToQt(src)));
    p->setOpacity(1.0);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

}  // namespace kit::qt
