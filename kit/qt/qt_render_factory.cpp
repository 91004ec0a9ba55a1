/*
 * Gives the Qt backend's render targets, bitmaps and fonts, and turns encoded image bytes into
 * frames. Render targets and fonts are asserted to be made on the UI thread; bitmaps and frame
 * decoding are not. SVG-like bytes become one bitmap that loads them itself, and other formats go
 * frame by frame through a QImageReader.
 */
#include "kit/qt/qt_render_factory.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "kit/core/ui_thread.h"
#include "kit/qt/fonts.h"
#include "kit/qt/qt_bitmap.h"
#include "kit/qt/qt_render_target.h"
#include "kit/qt/svg_image.h"

namespace kit::qt {

// The target is made with its own surface, so GetBitmap on it returns that surface's bitmap.
SAutoRefPtr<IRenderTarget> QtRenderFactory::CreateRenderTarget(int width, int height) {
    KIT_ASSERT_UI_THREAD();
    auto target = SAutoRefPtr<QtRenderTarget>::Adopt(new QtRenderTarget(width, height));
    return SAutoRefPtr<IRenderTarget>(target.get());
}

SAutoRefPtr<IBitmap> QtRenderFactory::CreateBitmap() {
    return SAutoRefPtr<IBitmap>::Adopt(new QtBitmap());
}

SAutoRefPtr<IFont> QtRenderFactory::CreateFont(const SFontDesc& desc) {
    KIT_ASSERT_UI_THREAD();
    return SAutoRefPtr<IFont>::Adopt(new QtFont(desc));
}

bool QtRenderFactory::DecodeFrames(const void* data, size_t size,
                                   std::vector<SImageFrame>& frames) {
    return DecodeImageFrames(data, size, frames);
}

// `frames` is cleared first and only filled on success, so a caller sees either every frame or
// none.
bool DecodeImageFrames(const void* data, size_t size, std::vector<SImageFrame>& frames) {
    frames.clear();
    if (!data || size == 0) {
        return false;
    }
    if (LooksLikeSvg(data, size)) {
        // One still frame that keeps its vector source.
        auto bitmap = SAutoRefPtr<QtBitmap>::Adopt(new QtBitmap());
        if (FAILED(bitmap->LoadFromMemory(data, size))) return false;
        frames.push_back(SImageFrame{SAutoRefPtr<IBitmap>(bitmap.get()), 0});
        return true;
    }
    // The buffer reads the caller's bytes in place, so they must stay alive until the reader is
    // done.
    QByteArray bytes =
        QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    std::vector<SImageFrame> decoded;
    for (;;) {
        QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        SImageFrame frame;
        frame.bitmap = SAutoRefPtr<IBitmap>::Adopt(new QtBitmap(std::move(image)));
        // Negative delays are clamped to 0.
        frame.delayMs = std::max(0, reader.nextImageDelay());
        decoded.push_back(std::move(frame));
        // A format without animation stops after its first image, and an animation stops once the
        // reader has nothing left.
        if (!reader.supportsAnimation() || !reader.canRead()) {
            break;
        }
    }
    if (decoded.empty()) {
        return false;
    }
    frames = std::move(decoded);
    return true;
}

}  // namespace kit::qt
