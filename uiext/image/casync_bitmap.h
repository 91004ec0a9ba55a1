#pragma once

// CASyncBitmap: the picture of an image window, shared between the UI
// thread (which paints it) and the download jobs of that window (which
// decode into it on a worker thread). The mutex guards the picture and the
// shape; the valid flag is atomic. An invalid picture (the window's URL is
// empty) takes no new image until it is made valid again.
//
// Loading decodes first and swaps under the lock, so the UI thread never
// waits for a decode. With the shape "circle" the decoded picture becomes a
// disc: transparent outside the ellipse inscribed in its size, with
// anti-aliased edges. State bit 1 is added after each image stored.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "base/threads/task_manager.h"
#include "kit/gfx/render_factory.h"

namespace kit {

// ImageShape values ("shape"): 1 none, 0 circle.
enum class ImageShape : int { kCircle = 0, kNone = 1 };

// How a load ended.
enum class ImageLoadResult {
    kFailed,       // nothing usable; another try may help
    kUndecodable,  // bytes arrived but are no image: the picture is empty
    kLoaded,       // a picture is stored
};

class CASyncBitmap : public ShareCode::CStateUtil {
public:
    static constexpr int32_t kLoadedBit = 1;

    // `factory` makes the bitmaps (any thread may use it); it must outlive
    // this object.
    explicit CASyncBitmap(IRenderFactory* factory);

    ImageLoadResult LoadFromMemory(const void* data, size_t size);
    // A picture file is never larger than this.
    static constexpr size_t kMaxFileBytes = 64u << 20;

    // An absolute local path; a file that does not decode leaves no picture,
    // and so does anything but a regular file of at most kMaxFileBytes.
    ImageLoadResult LoadFromFile(const std::wstring& path);

    void SetShape(ImageShape shape);
    ImageShape GetShape() const;
    // Invalidating drops the picture.
    void SetValid(bool valid);
    bool IsValid() const { return m_valid; }
    // A new reference to the picture, or null.
    SAutoRefPtr<IBitmap> GetImage() const;

    // The state bits are read and written under the picture's mutex.
    void Set(int32_t bits) override;
    void Add(int32_t bits) override;
    int32_t Remove(int32_t bits) override;
    bool Test(int32_t bits) const override;

private:
    ImageLoadResult Store(SAutoRefPtr<IBitmap> decoded);

    IRenderFactory* const m_factory;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_valid{true};
    ImageShape m_shape = ImageShape::kNone;
    SAutoRefPtr<IBitmap> m_image;
};

// A copy of `source` cut to the ellipse inscribed in its size (transparent
// outside, edge pixels by their covered share); null for an empty source.
SAutoRefPtr<IBitmap> CutCircle(IRenderFactory* factory, const IBitmap& source);

}  // namespace kit
