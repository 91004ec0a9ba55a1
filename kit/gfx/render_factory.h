#pragma once

// The render factory: where the kit gets its surfaces, bitmaps and fonts.
// Start-up creates the backend's factory and hands it to the application
// (SApplication::GetRenderFactory). CreateBitmap and DecodeFrames may be
// called from any thread; the rest only from the UI thread.

#include <vector>

#include "kit/core/obj_ref.h"
#include "kit/gfx/bitmap.h"
#include "kit/gfx/font.h"
#include "kit/gfx/render_target.h"

namespace kit {

class IRenderFactory : public IObjRef {
public:
    // An offscreen surface of the size, transparent, with GetBitmap.
    virtual SAutoRefPtr<IRenderTarget> CreateRenderTarget(int width, int height) = 0;
    // A new empty bitmap.
    virtual SAutoRefPtr<IBitmap> CreateBitmap() = 0;
    virtual SAutoRefPtr<IFont> CreateFont(const SFontDesc& desc) = 0;
    // Every frame of an encoded image with its delay (animated GIF); a still
    // image gives one frame. False, and no frames, when it does not decode.
    virtual bool DecodeFrames(const void* data, size_t size, std::vector<SImageFrame>& frames) = 0;
};

// A bitmap decoded from bytes through the factory; an empty bitmap when the
// bytes do not decode, null only without a factory.
SAutoRefPtr<IBitmap> BitmapFromMemory(IRenderFactory* factory, const void* data, size_t size);

}  // namespace kit
