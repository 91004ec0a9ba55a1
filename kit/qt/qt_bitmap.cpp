/*
 * Implements QtBitmap over a QImage kept in premultiplied ARGB32, and also gives a QImage view of
 * any kit bitmap. Decoding goes through QImageReader, except for data that LooksLikeSvg accepts:
 * RenderSvg draws those bytes, and they stay in m_svg so Scale can draw them again at a new size.
 * Init, both loaders and LockPixelBits clear m_svg on entry.
 */
#include "kit/qt/qt_bitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QString>
#include <cstring>

#include "kit/qt/svg_image.h"

namespace kit::qt {

namespace {

constexpr QImage::Format kKitFormat = QImage::Format_ARGB32_Premultiplied;

}  // namespace

QImage ToKitFormat(QImage image) {
    // A null image or one already in the kit format is returned as it is, with no conversion copy.
    if (image.isNull() || image.format() == kKitFormat) {
        return image;
    }
    return image.convertToFormat(kKitFormat);
}

QImage ImageOf(const IBitmap* bitmap) {
    if (!bitmap || bitmap->IsEmpty()) {
        return QImage();
    }
    // The bitmap's own QImage is returned, sharing its pixel data.
    if (const auto* own = dynamic_cast<const QtBitmap*>(bitmap)) {
        return own->Image();
    }
    // Another backend's bitmap: its rows are packed, as the interface says.
    return QImage(static_cast<const uchar*>(bitmap->GetPixelBits()), bitmap->Width(),
                  bitmap->Height(), bitmap->Width() * 4, kKitFormat);
}

QtBitmap::QtBitmap(QImage image) : m_image(ToKitFormat(std::move(image))) {}

HRESULT QtBitmap::Init(int width, int height, const void* pixels) {
    m_svg.clear();
    if (width <= 0 || height <= 0) {
        m_image = QImage();
        // A zero size leaves an empty bitmap and succeeds; only a negative size fails. For
        // example, Init(0, 5, p) returns S_OK.
        return width < 0 || height < 0 ? E_INVALIDARG : S_OK;
    }
    QImage image(width, height, kKitFormat);
    if (image.isNull()) {
        m_image = QImage();
        return E_OUTOFMEMORY;
    }
    if (pixels) {
        const auto* source = static_cast<const uchar*>(pixels);
        // The source rows are packed at width * 4 bytes and are copied one at a time through
        // scanLine, without relying on the image's stride.
        const size_t row = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(image.scanLine(y), source + row * static_cast<size_t>(y), row);
        }
    } else {
        // With no pixels given, the bitmap starts fully transparent.
        image.fill(Qt::transparent);
    }
    m_image = std::move(image);
    return S_OK;
}

HRESULT QtBitmap::LoadFromMemory(const void* data, size_t size) {
    m_image = QImage();
    m_svg.clear();
    if (!data || size == 0) {
        return E_FAIL;
    }
    if (LooksLikeSvg(data, size)) {
        QByteArray svg(static_cast<const char*>(data), static_cast<qsizetype>(size));
        // The SVG is drawn at its natural size, and its source is kept only after that drawing
        // succeeds.
        m_image = RenderSvg(svg, SvgNaturalSize(svg));
        if (m_image.isNull()) return E_FAIL;
        m_svg = std::move(svg);
        return S_OK;
    }
    // fromRawData does not copy, so the caller's bytes are read in place; the read finishes before
    // this call returns.
    QByteArray bytes =
        QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);  // JPEG orientation
    m_image = ToKitFormat(reader.read());
    return m_image.isNull() ? E_FAIL : S_OK;
}

HRESULT QtBitmap::LoadFromFile(const std::wstring& path) {
    m_svg.clear();
    QFile file(QString::fromStdWString(path));
    if (file.open(QIODevice::ReadOnly)) {
        // Only the first 4096 bytes are checked. An SVG file is read whole into LoadFromMemory so
        // that m_svg holds it; any other file, or one that would not open, is read by QImageReader
        // from its path.
        const QByteArray head = file.peek(4096);
        if (LooksLikeSvg(head.constData(), static_cast<size_t>(head.size()))) {
            const QByteArray bytes = file.readAll();
            return LoadFromMemory(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
    }
    QImageReader reader(QString::fromStdWString(path));
    reader.setAutoTransform(true);
    m_image = ToKitFormat(reader.read());
    return m_image.isNull() ? E_FAIL : S_OK;
}

const void* QtBitmap::GetPixelBits() const {
    return m_image.isNull() ? nullptr : m_image.constBits();
}

// Writable bits can make the pixels differ from the SVG, so the SVG source is dropped.
void* QtBitmap::LockPixelBits() {
    m_svg.clear();
    return m_image.isNull() ? nullptr : m_image.bits();
}

void QtBitmap::UnlockPixelBits(void*) {}

SAutoRefPtr<IBitmap> QtBitmap::Scale(int width, int height, FilterLevel filter) const {
    auto scaled = SAutoRefPtr<QtBitmap>::Adopt(new QtBitmap());
    // An SVG is drawn again at the target size and keeps its source. A raster image is scaled
    // without keeping its aspect ratio, using fast sampling for FilterLevel::None. A size below 1,
    // or an empty source, gives an empty bitmap.
    if (!m_svg.isEmpty() && width >= 1 && height >= 1) {
        scaled->m_image = RenderSvg(m_svg, QSize(width, height));
        if (!scaled->m_image.isNull()) scaled->m_svg = m_svg;
    } else if (!m_image.isNull() && width >= 1 && height >= 1) {
        const Qt::TransformationMode mode =
            filter == FilterLevel::None ? Qt::FastTransformation : Qt::SmoothTransformation;
        scaled->m_image = ToKitFormat(m_image.scaled(width, height, Qt::IgnoreAspectRatio, mode));
    }
    return SAutoRefPtr<IBitmap>(scaled.get());
}

}  // namespace kit::qt
