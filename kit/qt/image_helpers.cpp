/*
 * Moves pictures between encoded bytes, QImages and kit bitmaps, and saves a QImage in the format
 * its file name's extension names. Every kit bitmap comes from NewBitmap, the render factory's or
 * a QtBitmap. Into a bitmap, pixels go through ToKitFormat and are handed over as packed rows; out
 * of one, ImageOf's premultiplied pixels are turned to straight alpha. Saving maps the extension
 * to a MIME type, the MIME type to a writer format, and writes through a QSaveFile.
 */
#include "kit/qt/image_helpers.h"

#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <climits>
#include <cstring>

#include "kit/app/application.h"
#include "kit/gfx/render_factory.h"
#include "kit/qt/qt_bitmap.h"

namespace kit::qt {

namespace {

SAutoRefPtr<IBitmap> NewBitmap() {
    // Reading the pointer is safe on a worker: the application outlives the
    // threads it starts, and CreateBitmap may run on any thread.
    if (const SApplication* app = SApplication::getSingletonPtr()) {
        // Without an application or a render factory a QtBitmap is made instead.
        if (IRenderFactory* factory = app->GetRenderFactory()) return factory->CreateBitmap();
    }
    return SAutoRefPtr<IBitmap>::Adopt(new QtBitmap());
}

}  // namespace

QImage StreamBitmap(const void* bytes, size_t length) {
    // fromRawData wraps the caller's bytes without copying them; fromData finishes decoding before
    // it returns, so the bytes need only live through this call.
    if (!bytes || length == 0 || length > static_cast<size_t>(INT_MAX)) return QImage();
    return QImage::fromData(
        QByteArray::fromRawData(static_cast<const char*>(bytes), static_cast<qsizetype>(length)));
}

SAutoRefPtr<IBitmap> ImageToBitmap(const QImage& image) {
    SAutoRefPtr<IBitmap> bitmap = NewBitmap();
    // A null bitmap from the factory is handed back as it is.
    if (!bitmap) return bitmap;
    const QImage pixels = ToKitFormat(image);
    if (pixels.isNull()) {
        bitmap->Init(0, 0, nullptr);
        return bitmap;
    }
    // Init reads packed rows; a QImage row may be padded.
    const QImage packed = pixels.bytesPerLine() == pixels.width() * 4 ? pixels : pixels.copy();
    if (packed.bytesPerLine() == packed.width() * 4) {
        bitmap->Init(packed.width(), packed.height(), packed.constBits());
    } else {
        bitmap->Init(packed.width(), packed.height(), nullptr);
        auto* dest = static_cast<uchar*>(bitmap->LockPixelBits());
        // When locking gives no pixels, the bitmap is returned as Init left it.
        if (dest) {
            const size_t row = static_cast<size_t>(packed.width()) * 4;
            for (int y = 0; y < packed.height(); ++y) {
                std::memcpy(dest + row * static_cast<size_t>(y), packed.constScanLine(y), row);
            }
            bitmap->UnlockPixelBits(dest);
        }
    }
    return bitmap;
}

SAutoRefPtr<IBitmap> BitmapFromMemory(const void* bytes, size_t length) {
    return ImageToBitmap(StreamBitmap(bytes, length));
}

SAutoRefPtr<IBitmap> CreateKitBitmap(const void* pixels, int width, int height) {
    SAutoRefPtr<IBitmap> bitmap = NewBitmap();
    // The pixels go to Init as given; a null bitmap skips it.
    if (bitmap) bitmap->Init(width, height, pixels);
    return bitmap;
}

QImage BitmapToImage(const IBitmap* bitmap) {
    const QImage premultiplied = ImageOf(bitmap);
    if (premultiplied.isNull()) return QImage();
    // Kit pixels are premultiplied; a straight copy would darken every
    // translucent pixel each time it went through a round trip.
    return premultiplied.convertToFormat(QImage::Format_ARGB32);
}

QImage ImageFromBits(const void* pixels, int width, int height, QImage::Format format) {
    // A 0 depth would make the row length 0 and copy nothing, so it is refused like an invalid
    // format.
    if (!pixels || width <= 0 || height <= 0 || format == QImage::Format_Invalid) return QImage();
    QImage image(width, height, format);
    if (image.isNull() || image.depth() <= 0) return QImage();
    // Bits per row rounded up to whole bytes: width 10 at 1 bit per pixel gives (10 + 7) / 8 = 2
    // bytes, at 32 bits 40 bytes. Only that many bytes of each scan line are written.
    const size_t row = (static_cast<size_t>(width) * static_cast<size_t>(image.depth()) + 7) / 8;
    const auto* source = static_cast<const uchar*>(pixels);
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), source + row * static_cast<size_t>(y), row);
    }
    return image;
}

QImage CopyToArgbImage(const QImage& image) {
    if (image.isNull()) return QImage();
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    // convertToFormat may share the source's data when it is already ARGB32; detach gives the copy
    // pixels of its own, so writing to it leaves the source as it was.
    copy.detach();
    return copy;
}

bool MimeFromExtension(const std::wstring& path, std::wstring& mime) {
    // The last "." counts: "shot.old.png" gives ".png".
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    const std::wstring extension = path.substr(dot);
    if (extension == L".jpg" || extension == L".jpeg") {
        mime = L"image/jpeg";
    } else {
        // substr(1) drops the dot: ".webp" gives "image/webp".
        mime = L"image/" + extension.substr(1);
    }
    return true;
}

bool FindImageWriterFormat(const std::wstring& mime, std::string& format) {
    const QByteArray wanted = QString::fromStdWString(mime).toUtf8();
    if (!QImageWriter::supportedMimeTypes().contains(wanted)) return false;
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(wanted);
    if (formats.isEmpty()) return false;
    // When several formats serve the MIME type, the first Qt lists is taken.
    format = formats.first().toStdString();
    return true;
}

bool SaveImage(const QImage& image, const std::wstring& path, int quality) {
    if (image.isNull()) return false;
    std::wstring mime;
    std::string format;
    if (!MimeFromExtension(path, mime) || !FindImageWriterFormat(mime, format)) return false;
    // The save file renames itself over the target only after a complete
    // write, so a failure leaves no partial picture under the name.
    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, QByteArray::fromStdString(format));
    writer.setQuality(quality);
    if (!writer.write(image)) {
        // After cancelWriting the save file is discarded instead of committed, so an earlier file
        // under the name stays.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace kit::qt
