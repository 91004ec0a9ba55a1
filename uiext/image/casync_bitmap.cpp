/*
 * Stores decoded pictures into a CASyncBitmap and cuts them to a disc when the shape is circle.
 * Each load drops the old picture under the mutex, then decodes and cuts without holding it. Store
 * then takes the lock again to swap the result in, unless SetValid(false) came meanwhile. The
 * loaded state bit is set in that same locked step as the picture.
 */
#include "uiext/image/casync_bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "platform/utf.h"

namespace kit {

namespace {

// Sub-samples per pixel edge for the disc's anti-aliased rim.
constexpr int kSamples = 4;

// Scales all four 8-bit channels, alpha included, by covered/total, which fades a premultiplied
// pixel evenly: a channel of 200 with 8 of 16 samples covered becomes 100. Full coverage returns
// the pixel untouched.
std::uint32_t ScalePremultiplied(std::uint32_t pixel, int covered, int total) {
    if (covered == total) return pixel;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t channel = (pixel >> shift) & 0xFF;
        out |= (channel * static_cast<std::uint32_t>(covered) / static_cast<std::uint32_t>(total))
               << shift;
    }
    return out;
}

}  // namespace

SAutoRefPtr<IBitmap> CutCircle(IRenderFactory* factory, const IBitmap& source) {
    const int w = source.Width();
    const int h = source.Height();
    const auto* in = static_cast<const std::uint32_t*>(source.GetPixelBits());
    if (!factory || w <= 0 || h <= 0 || !in) return SAutoRefPtr<IBitmap>();
    std::vector<std::uint32_t> out(static_cast<size_t>(w) * h, 0);
    // Inside when ((x - cx) / rx)^2 + ((y - cy) / ry)^2 <= 1, sampled at
    // sub-pixel centres.
    const double rx = w / 2.0;
    const double ry = h / 2.0;
    // Each pixel counts how many of its 4x4 sub-sample centres lie in the ellipse. On a
    // 4-pixel-wide bitmap rx is 2, so the first sub-sample of column 0 sits at dx = (0.125 - 2) /
    // 2 = -0.9375. Pixels with no sample inside stay 0, fully transparent.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                const double dy = (y + (sy + 0.5) / kSamples - ry) / ry;
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double dx = (x + (sx + 0.5) / kSamples - rx) / rx;
                    if (dx * dx + dy * dy <= 1.0) ++covered;
                }
            }
            const size_t at = static_cast<size_t>(y) * w + x;
            if (covered > 0) out[at] = ScalePremultiplied(in[at], covered, kSamples * kSamples);
        }
    }
    SAutoRefPtr<IBitmap> disc = factory->CreateBitmap();
    // Any failure to make the bitmap yields null, which Store then treats as undecodable.
    if (!disc || disc->Init(w, h, out.data()) != S_OK) return SAutoRefPtr<IBitmap>();
    return disc;
}

CASyncBitmap::CASyncBitmap(IRenderFactory* factory) : m_factory(factory) {}

ImageLoadResult CASyncBitmap::Store(SAutoRefPtr<IBitmap> decoded) {
    // The shape is read under the lock, but the cut itself runs unlocked on the calling thread.
    if (decoded && !decoded->IsEmpty() && GetShape() == ImageShape::kCircle) {
        decoded = CutCircle(m_factory, *decoded);
    }
    const bool usable = decoded && !decoded->IsEmpty();
    std::lock_guard lock(m_mutex);
    // The URL may have been cleared while this one decoded.
    if (!m_valid) return ImageLoadResult::kFailed;
    // An unusable result still replaces the old picture with null, so the window falls back to its
    // skin.
    m_image = usable ? decoded : SAutoRefPtr<IBitmap>();
    if (!usable) return ImageLoadResult::kUndecodable;
    m_bits |= kLoadedBit;
    return ImageLoadResult::kLoaded;
}

ImageLoadResult CASyncBitmap::LoadFromMemory(const void* data, size_t size) {
    if (!m_valid) return ImageLoadResult::kFailed;
    {
        std::lock_guard lock(m_mutex);
        // Dropping the old picture first means GetImage returns null while the new one decodes.
        m_image.Reset();
    }
    if (!data || size == 0 || !m_factory) return ImageLoadResult::kFailed;
    return Store(BitmapFromMemory(m_factory, data, size));
}

ImageLoadResult CASyncBitmap::LoadFromFile(const std::wstring& path) {
    if (!m_valid || !m_factory) return ImageLoadResult::kFailed;
    {
        std::lock_guard lock(m_mutex);
        m_image.Reset();
    }
    // The URL comes from a page or a service: it may name a FIFO or a device.
    std::string bytes;
    // A non-zero return from ReadRegularFile, or an empty file, fails this try.
    if (platform::ReadRegularFile(platform::WideToUtf8(path), kMaxFileBytes, bytes) != 0 ||
        bytes.empty()) {
        return ImageLoadResult::kFailed;
    }
    // A local file that is no image is a failure, not an empty picture.
    const ImageLoadResult result = Store(BitmapFromMemory(m_factory, bytes.data(), bytes.size()));
    // Mapped to kFailed, so Run tries the file again instead of ending the job as it does for
    // undecodable downloads.
    return result == ImageLoadResult::kUndecodable ? ImageLoadResult::kFailed : result;
}

void CASyncBitmap::SetShape(ImageShape shape) {
    std::lock_guard lock(m_mutex);
    m_shape = shape;
}

ImageShape CASyncBitmap::GetShape() const {
    std::lock_guard lock(m_mutex);
    return m_shape;
}

void CASyncBitmap::SetValid(bool valid) {
    std::lock_guard lock(m_mutex);
    m_valid = valid;
    if (!valid) m_image.Reset();
}

SAutoRefPtr<IBitmap> CASyncBitmap::GetImage() const {
    std::lock_guard lock(m_mutex);
    return m_image;
}

void CASyncBitmap::Set(int32_t bits) {
    std::lock_guard lock(m_mutex);
    m_bits = bits;
}

void CASyncBitmap::Add(int32_t bits) {
    std::lock_guard lock(m_mutex);
    m_bits |= bits;
}

int32_t CASyncBitmap::Remove(int32_t bits) {
    std::lock_guard lock(m_mutex);
    // Returns the bits left after clearing.
    return m_bits &= ~bits;
}

bool CASyncBitmap::Test(int32_t bits) const {
    std::lock_guard lock(m_mutex);
    // True only when every requested bit is set, so Test(0) is always true.
    return (m_bits & bits) == bits;
}

}  // namespace kit
