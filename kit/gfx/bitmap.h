#pragma once

// Bitmaps: 32-bit pixels in memory. A pixel is one 32-bit word 0xAARRGGBB
// with the colour premultiplied by alpha; rows run top to bottom with no
// padding (width * 4 bytes each). Bitmaps are made by the render factory
// (IRenderFactory::CreateBitmap) and may be made, loaded and scaled on any
// thread; one bitmap is used by one thread at a time.
//
// A backend provides: Init, decoding (LoadFromMemory, LoadFromFile: at least
// PNG, JPEG, BMP and GIF's first frame), pixel access and Scale.

#include <string>
#include <vector>

#include "kit/core/geometry.h"
#include "kit/core/obj_ref.h"

namespace kit {

// How smoothly a bitmap is scaled: 0 none (nearest pixel) ... 3 high.
enum class FilterLevel { None = 0, Low = 1, Medium = 2, High = 3 };

class IBitmap : public IObjRef {
public:
    // Replaces the content with width x height pixels copied from `pixels`
    // (transparent when null). A size of 0 makes the bitmap empty.
    virtual HRESULT Init(int width, int height, const void* pixels) = 0;
    // Decodes an encoded image. On failure (E_FAIL) the bitmap is empty.
    virtual HRESULT LoadFromMemory(const void* data, size_t size) = 0;
    virtual HRESULT LoadFromFile(const std::wstring& path) = 0;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    CSize Size() const { return CSize(Width(), Height()); }
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }

    // The pixels (see above); null for an empty bitmap. Valid until the
    // bitmap changes.
    virtual const void* GetPixelBits() const = 0;
    // Writable pixels; every Lock is followed by one Unlock.
    virtual void* LockPixelBits() = 0;
    virtual void UnlockPixelBits(void* bits) = 0;

    // A new bitmap of the given size with this one drawn into it; an empty
    // result for an empty source or a size below 1.
    virtual SAutoRefPtr<IBitmap> Scale(int width, int height, FilterLevel filter) const = 0;
    // True when the picture comes from a vector source: Scale then draws the
    // source afresh at the new size instead of resampling pixels, and the
    // result is scalable again. Skins use it for a sharp copy per scale.
    virtual bool IsScalable() const { return false; }
};

// One picture of an animation and how long it shows.
struct SImageFrame {
    SAutoRefPtr<IBitmap> bitmap;
    int delayMs = 0;
};

}  // namespace kit
