/*
 * Recognises, measures and rasterises SVG documents with QSvgRenderer. LooksLikeSvg inspects only
 * a prefix of the bytes. SvgNaturalSize and RenderSvg each parse the document afresh, and neither
 * keeps state between calls.
 */
#include "kit/qt/svg_image.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <string_view>

namespace kit::qt {

namespace {

// Far enough to pass an XML declaration and a comment or two.
constexpr size_t kSniffBytes = 4096;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool LooksLikeSvg(const void* data, size_t size) {
    if (!data || size == 0) return false;
    // Only the first kSniffBytes are searched, so an svg element that starts after them makes the
    // test false.
    std::string_view text(static_cast<const char*>(data), std::min(size, kSniffBytes));
    // Skips the UTF-8 byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    const bool opens = text.substr(0, 5) == "<?xml" || text.substr(0, 4) == "<!--" ||
                       text.substr(0, 4) == "<svg" || text.substr(0, 9) == "<!DOCTYPE";
    return opens && text.find("<svg") != std::string_view::npos;
}

QSize SvgNaturalSize(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return QSize();
    return renderer.defaultSize();
}

QImage RenderSvg(const QByteArray& svg, QSize size) {
    if (size.isEmpty()) return QImage();
    const qint64 limitMb = QImageReader::allocationLimit();
    // The arithmetic is 64-bit, so a huge width times height cannot overflow. Example: a 256 MB
    // limit allows 268,435,456 bytes; 8192×8192×4 equals that and passes, while 8193×8192 is
    // refused. A limit of zero or less means no check.
    if (limitMb > 0 && qint64(size.width()) * size.height() * 4 > limitMb * 1024 * 1024) {
        return QImage();
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The allocation can still fail below the limit; the result is then null.
    if (image.isNull()) return QImage();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The drawing is stretched to the target rectangle instead of being letterboxed.
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    return image;
}

}  // namespace kit::qt
