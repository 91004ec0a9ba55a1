#pragma once

// The render factory of the Qt backend: offscreen render targets, QImage
// bitmaps (from any thread), fonts with the face mapping, and the frames of
// encoded images (PNG, JPEG, BMP, GIF with all its frames) via QImageReader.

#include "kit/gfx/render_factory.h"

namespace kit::qt {

class QtRenderFactory : public TObjRefImpl<IRenderFactory> {
public:
    SAutoRefPtr<IRenderTarget> CreateRenderTarget(int width, int height) override;
    SAutoRefPtr<IBitmap> CreateBitmap() override;
    SAutoRefPtr<IFont> CreateFont(const SFontDesc& desc) override;
    bool DecodeFrames(const void* data, size_t size, std::vector<SImageFrame>& frames) override;
};

// Every frame of an encoded image with its delay; false (and no frames)
// when the bytes do not decode. Callable from any thread.
bool DecodeImageFrames(const void* data, size_t size, std::vector<SImageFrame>& frames);

}  // namespace kit::qt
