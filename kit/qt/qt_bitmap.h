#pragma once

// Kit bitmaps over QImage (premultiplied ARGB32, whose pixels are exactly the
// kit's 0xAARRGGBB words with rows of width * 4 bytes). QImage, unlike
// QPixmap, may be made, decoded and scaled on any thread.
//
// An SVG document decodes at the size it asks for and stays with the bitmap
// (IsScalable): Scale draws the document afresh at the new size. Writing to
// the pixels (Init, LockPixelBits, MutableImage) forgets it.

#include <QByteArray>
#include <QImage>

#include "kit/gfx/bitmap.h"

namespace kit::qt {

class QtBitmap : public TObjRefImpl<IBitmap> {
public:
    QtBitmap() = default;
    explicit QtBitmap(QImage image);

    HRESULT Init(int width, int height, const void* pixels) override;
    HRESULT LoadFromMemory(const void* data, size_t size) override;
    HRESULT LoadFromFile(const std::wstring& path) override;
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    const void* GetPixelBits() const override;
    void* LockPixelBits() override;
    void UnlockPixelBits(void* bits) override;
    SAutoRefPtr<IBitmap> Scale(int width, int height, FilterLevel filter) const override;
    bool IsScalable() const override { return !m_svg.isEmpty(); }

    const QImage& Image() const { return m_image; }
    // For painting into the bitmap; keeps its format.
    QImage& MutableImage() {
        m_svg.clear();
        return m_image;
    }

private:
    QImage m_image;    // always Format_ARGB32_Premultiplied, or null
    QByteArray m_svg;  // the vector source of m_image, or empty
};

// The premultiplied form every kit bitmap holds; a null image stays null.
QImage ToKitFormat(QImage image);

// A QImage showing the pixels of any kit bitmap (shared, not copied, for a
// QtBitmap; valid while the bitmap is unchanged). Null for an empty bitmap.
QImage ImageOf(const IBitmap* bitmap);

}  // namespace kit::qt
