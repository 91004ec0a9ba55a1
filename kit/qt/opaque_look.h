#pragma once

// How a translucent host window looks on a screen that does not blend
// (kit/qt/compositing.h), where every pixel it shows must be opaque:
//  - a window with a solid body (a dialog, a menu or a drop-down inside a
//    soft shadow) is cut to its body, and a thin border runs where the cut
//    went through;
//  - a window that is see-through everywhere (the mask that dims a dialog's
//    owner) is drawn over a picture of what lay under it when it appeared,
//    renewed where that changes (the host lays its owner's own rendering
//    there: kit/qt/host_widget.h).
// Pixels of the body that are partly see-through are laid over white.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <functional>
#include <vector>

namespace kit::qt {

class OpaqueLook {
public:
    enum class Kind { asPainted, body, backdrop };

    // The least alpha of a body pixel: shadows stay below it.
    static constexpr int kSolidAlpha = 0xC0;
    static const QColor kBorder;

    // Studies the painted back buffer (premultiplied ARGB). Without a body,
    // `grabUnder` gives what lies under the window, in buffer coordinates.
    void Choose(const QImage& buffer, const std::function<QImage()>& grabUnder);
    // Back to the buffer as painted (the screen blends).
    void Reset();
    // For a see-through window: lays `picture` onto what lies under it, at
    // `at` in buffer coordinates, inside `clip` (what under it changed).
    void RenewBackdrop(const QImage& picture, const QPoint& at, const QRegion& clip);

    Kind GetKind() const { return m_kind; }
    // The part of the window that shows (body only; empty otherwise).
    QRegion Shape() const;
    // The opaque pixels to show for `rect` of the buffer.
    QImage Flatten(const QImage& buffer, const QRect& rect) const;

private:
    struct Span {
        int left = 0;
        int right = -1;  // inclusive; right < left: no body in the row
        bool Holds(int x) const { return x >= left && x <= right; }
    };

    bool InBody(int x, int y) const;
    bool OnEdge(int x, int y) const;

    Kind m_kind = Kind::asPainted;
    std::vector<Span> m_rows;
    bool m_cut = false;  // the body is less than the whole window
    QImage m_backdrop;
};

}  // namespace kit::qt
