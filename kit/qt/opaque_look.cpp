/*
 * Decides how a translucent window's back buffer becomes opaque pixels, then produces them. Choose
 * scans the buffer once and records, for each row, the span from the leftmost to the rightmost
 * pixel at or above kSolidAlpha. Any such pixel makes the window a body; with none, it becomes a
 * backdrop holding a grab of what lies under it. Shape, InBody and OnEdge read those spans, and
 * Flatten uses the kind either to cut, border and whiten a body or to lay the buffer over the
 * backdrop. Choose must run before Shape or Flatten mean anything other than "as painted".
 */
#include "kit/qt/opaque_look.h"

#include <QPainter>
#include <algorithm>

namespace kit::qt {

const QColor OpaqueLook::kBorder(0x9A, 0x9A, 0x9A);

void OpaqueLook::Choose(const QImage& buffer, const std::function<QImage()>& grabUnder) {
    Reset();
    const QImage image = buffer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Every row starts as an empty span (right -1 below left 0), so a row without a solid pixel
    // stays empty.
    m_rows.assign(static_cast<size_t>(image.height()), Span{});
    bool anyBody = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        Span& row = m_rows[static_cast<size_t>(y)];
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < kSolidAlpha) continue;
            // The first solid pixel fixes left, and right follows the last one, so the span also
            // covers gaps: solid pixels at x=3 and x=7 give the span 3..7.
            if (row.right < row.left) row.left = x;
            row.right = x;
        }
        // An empty row never counts as whole, so an empty row or a shortened row marks the body as
        // cut.
        const bool whole = row.left == 0 && row.right == image.width() - 1;
        m_cut = m_cut || !whole;
        anyBody = anyBody || row.right >= row.left;
    }
    if (anyBody) {
        m_kind = Kind::body;
        return;
    }
    m_rows.clear();
    m_cut = false;
    m_kind = Kind::backdrop;
    m_backdrop =
        grabUnder ? grabUnder().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

void OpaqueLook::Reset() {
    m_kind = Kind::asPainted;
    m_rows.clear();
    m_cut = false;
    m_backdrop = QImage();
}

void OpaqueLook::RenewBackdrop(const QImage& picture, const QPoint& at, const QRegion& clip) {
    if (m_kind != Kind::backdrop || m_backdrop.isNull()) return;
    QPainter painter(&m_backdrop);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRegion(clip);
    painter.drawImage(at, picture);
}

QRegion OpaqueLook::Shape() const {
    QRegion shape;
    if (m_kind != Kind::body) return shape;
    // Runs of rows with the same span make one rectangle each.
    int top = 0;
    // y runs one past the last row, so the final run is flushed too. For example, spans 2..5,
    // 2..5, 0..9 give QRect(2,0,4,2) and QRect(0,2,10,1).
    for (int y = 1; y <= static_cast<int>(m_rows.size()); ++y) {
        const Span& first = m_rows[static_cast<size_t>(top)];
        if (y < static_cast<int>(m_rows.size())) {
            const Span& row = m_rows[static_cast<size_t>(y)];
            if (row.left == first.left && row.right == first.right) continue;
        }
        // A run of empty rows adds nothing to the region.
        if (first.right >= first.left) {
            shape += QRect(first.left, top, first.right - first.left + 1, y - top);
        }
        top = y;
    }
    return shape;
}

bool OpaqueLook::InBody(int x, int y) const {
    return y >= 0 && y < static_cast<int>(m_rows.size()) && m_rows[static_cast<size_t>(y)].Holds(x);
}

// A body pixel is on the edge when any of its four neighbours lies outside the body, including
// outside the buffer; without a cut there is no border.
bool OpaqueLook::OnEdge(int x, int y) const {
    return m_cut &&
           (!InBody(x - 1, y) || !InBody(x + 1, y) || !InBody(x, y - 1) || !InBody(x, y + 1));
}

QImage OpaqueLook::Flatten(const QImage& buffer, const QRect& rect) const {
    QImage part = buffer.copy(rect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (m_kind == Kind::asPainted) return part;
    if (m_kind == Kind::backdrop) {
        QImage out(part.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::white);  // where the picture does not reach
        QPainter painter(&out);
        // The backdrop is read at the same rect as the buffer, so both share buffer coordinates.
        if (!m_backdrop.isNull()) painter.drawImage(QPoint(0, 0), m_backdrop, rect);
        painter.drawImage(QPoint(0, 0), part);
        return out;
    }
    const QRgb border = kBorder.rgb();
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        const int by = rect.top() + y;
        for (int x = 0; x < part.width(); ++x) {
            const int bx = rect.left() + x;
            // Outside the body the pixel becomes fully transparent.
            if (!InBody(bx, by)) {
                line[x] = 0;  // cut away by the shape
            } else if (OnEdge(bx, by)) {
                line[x] = border;
            } else {
                // Premultiplied over white: each channel gains what the
                // alpha leaves of the white.
                const int rest = 255 - qAlpha(line[x]);
                line[x] =
                    qRgb(std::min(255, qRed(line[x]) + rest), std::min(255, qGreen(line[x]) + rest),
                         std::min(255, qBlue(line[x]) + rest));
            }
        }
    }
    return part;
}

}  // namespace kit::qt
