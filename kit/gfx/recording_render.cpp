/*
 * Implements the test backend. SMemBitmap keeps 0xAARRGGBB pixels decoded from P3/P6 pixmaps, and
 * SFakeFont gives fixed per-character advances. SRecordingRenderTarget appends an SDrawOp for each
 * drawing call and keeps its own clip stack. SFakeRenderFactory hands out these types. Record
 * stamps each op with the clip box in force at that moment, so a clip push must come before the
 * drawing it should affect. EncodePixmap writes the P6 form that DecodePixmap reads back.
 */
#include "kit/gfx/recording_render.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/utf.h"

namespace kit {

namespace {

// Reads the header numbers and samples of a "P3"/"P6" pixmap.
class PixmapReader {
public:
    PixmapReader(const std::uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Skips blanks and '#' comments, then reads decimal digits; fails when no digit follows or the
    // value exceeds 1 << 24 (16777216).
    bool Number(int& out) {
        SkipBlanksAndComments();
        if (m_pos >= m_size || !std::isdigit(m_data[m_pos])) return false;
        long value = 0;
        while (m_pos < m_size && std::isdigit(m_data[m_pos])) {
            value = value * 10 + (m_data[m_pos++] - '0');
            // Checking inside the loop stops an arbitrarily long digit run from overflowing
            // `value`.
            if (value > 1 << 24) return false;
        }
        out = static_cast<int>(value);
        return true;
    }
    // The single blank after a binary header.
    bool SkipOneBlank() {
        // P6 samples begin right after this blank, and a sample byte may itself be a whitespace
        // code, so exactly one is consumed.
        if (m_pos >= m_size || !std::isspace(m_data[m_pos])) return false;
        ++m_pos;
        return true;
    }
    bool Byte(int& out) {
        if (m_pos >= m_size) return false;
        out = m_data[m_pos++];
        return true;
    }

private:
    // A comment is skipped up to its newline, which the next pass then eats as a blank.
    void SkipBlanksAndComments() {
        while (m_pos < m_size) {
            if (std::isspace(m_data[m_pos])) {
                ++m_pos;
            } else if (m_data[m_pos] == '#') {
                while (m_pos < m_size && m_data[m_pos] != '\n') ++m_pos;
            } else {
                break;
            }
        }
    }

    const std::uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

bool DecodePixmap(const void* data, size_t size, int& width, int& height,
                  std::vector<std::uint32_t>& pixels) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // At least the two magic bytes plus one more are required; only "P3" and "P6" pass.
    if (!bytes || size < 3 || bytes[0] != 'P' || (bytes[1] != '3' && bytes[1] != '6')) {
        return false;
    }
    const bool binary = bytes[1] == '6';
    PixmapReader reader(bytes + 2, size - 2);
    int maxValue = 0;
    // Width, height and maxValue must all be positive, maxValue at most 255, and the pixel count
    // at most 1 << 24; the product is taken in long long so it cannot overflow.
    if (!reader.Number(width) || !reader.Number(height) || !reader.Number(maxValue) || width <= 0 ||
        height <= 0 || maxValue <= 0 || maxValue > 255 ||
        static_cast<long long>(width) * height > (1 << 24)) {
        return false;
    }
    if (binary && !reader.SkipOneBlank()) return false;
    pixels.assign(static_cast<size_t>(width) * height, 0);
    for (auto& pixel : pixels) {
        int rgb[3];
        for (int& c : rgb) {
            // Data that ends early, or a sample above maxValue, fails the whole decode.
            if (!(binary ? reader.Byte(c) : reader.Number(c)) || c > maxValue) return false;
            // Scales samples to 0..255: with maxValue 15, sample 15 gives 255 and sample 7 gives
            // 1785 / 15 = 119.
            c = c * 255 / maxValue;
        }
        // Pixels are always opaque, red in bits 16..23, green in 8..15, blue in 0..7.
        pixel = 0xFF000000u | (static_cast<std::uint32_t>(rgb[0]) << 16) |
                (static_cast<std::uint32_t>(rgb[1]) << 8) | static_cast<std::uint32_t>(rgb[2]);
    }
    return true;
}

bool IsWideChar(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    // Code points in these ranges advance a full em; the last range can only match where wchar_t
    // is wider than 16 bits.
    return (u >= 0x1100 && u <= 0x11FF) || (u >= 0x2E80 && u <= 0x9FFF) ||
           (u >= 0xAC00 && u <= 0xD7FF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x20000 && u <= 0x2FFFF);
}

}  // namespace

// --- SMemBitmap ---

HRESULT SMemBitmap::Init(int width, int height, const void* pixels) {
    // A non-positive size empties the bitmap and still reports success.
    if (width <= 0 || height <= 0) {
        m_width = m_height = 0;
        m_pixels.clear();
        return S_OK;
    }
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * height, 0);
    // With `pixels` given, exactly width * height 32-bit values are read from it; without, the
    // bitmap is all zeros.
    if (pixels) std::memcpy(m_pixels.data(), pixels, m_pixels.size() * sizeof(std::uint32_t));
    return S_OK;
}

HRESULT SMemBitmap::LoadFromMemory(const void* data, size_t size) {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // A failed decode leaves the bitmap empty, not holding its earlier content.
    if (!DecodePixmap(data, size, width, height, pixels)) {
        Init(0, 0, nullptr);
        return E_FAIL;
    }
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
    return S_OK;
}

HRESULT SMemBitmap::LoadFromFile(const std::wstring& path) {
    // The wide path is converted to UTF-8 to open it; an unopenable file also empties the bitmap.
    std::ifstream in(platform::WideToUtf8(path), std::ios::binary);
    if (!in) {
        Init(0, 0, nullptr);
        return E_FAIL;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    return LoadFromMemory(bytes.data(), bytes.size());
}

const void* SMemBitmap::GetPixelBits() const {
    // An empty bitmap exposes a null pointer rather than an empty buffer.
    return m_pixels.empty() ? nullptr : m_pixels.data();
}

void* SMemBitmap::LockPixelBits() {
    return m_pixels.empty() ? nullptr : m_pixels.data();
}

SAutoRefPtr<IBitmap> SMemBitmap::Scale(int width, int height, FilterLevel) const {
    auto scaled = SAutoRefPtr<SMemBitmap>::Adopt(new SMemBitmap());
    // An empty source or a non-positive target size gives an empty bitmap, never null.
    if (m_pixels.empty() || width <= 0 || height <= 0) return SAutoRefPtr<IBitmap>(scaled.get());
    scaled->Init(width, height, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Nearest pixel by integer division: shrinking 4 to 2 wide maps x = 1 to source 2;
            // growing 2 to 4 maps x = 3 to source 1.
            scaled->m_pixels[static_cast<size_t>(y) * width + x] =
                Pixel(x * m_width / width, y * m_height / height);
        }
    }
    return SAutoRefPtr<IBitmap>(scaled.get());
}

std::uint32_t SMemBitmap::Pixel(int x, int y) const {
    // Coordinates outside the bitmap read as 0.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return m_pixels[static_cast<size_t>(y) * m_width + x];
}

// --- SFakeFont ---

int SFakeFont::Advance(wchar_t c) const {
    // Odd sizes round up: size 15 gives 8 per narrow character and 15 per wide one.
    return IsWideChar(c) ? m_desc.size : (m_desc.size + 1) / 2;
}

// --- SRecordingRenderTarget ---

std::vector<SDrawOp> SRecordingRenderTarget::OpsOf(SDrawOp::Kind kind) const {
    std::vector<SDrawOp> out;
    std::copy_if(m_ops.begin(), m_ops.end(), std::back_inserter(out),
                 [kind](const SDrawOp& op) { return op.kind == kind; });
    return out;
}

std::vector<std::wstring> SRecordingRenderTarget::Texts() const {
    std::vector<std::wstring> out;
    for (const SDrawOp& op : m_ops) {
        if (op.kind == SDrawOp::Kind::Text) out.push_back(op.text);
    }
    return out;
}

bool SRecordingRenderTarget::Resize(CSize size) {
    m_size = size;
    return true;
}

// Returns the op just appended so callers can fill the kind-specific fields; the reference is used
// at once because a later push may move the vector.
SDrawOp& SRecordingRenderTarget::Record(SDrawOp::Kind kind, const CRect& rect, COLORREF color) {
    SDrawOp op;
    op.kind = kind;
    op.rect = rect;
    op.color = color;
    op.clip = GetClipBox();
    m_ops.push_back(std::move(op));
    return m_ops.back();
}

const SFakeFont* SRecordingRenderTarget::Font() const {
    return static_cast<const SFakeFont*>(GetFont());
}

void SRecordingRenderTarget::PushClipRect(const CRect& rect) {
    // Each push is intersected with the current clip, so nested clips only narrow.
    m_clips.push_back(GetClipBox() & rect);
    Record(SDrawOp::Kind::PushClip, rect);
}

void SRecordingRenderTarget::PushClipRoundRect(const CRect& rect, CSize radius) {
    m_clips.push_back(GetClipBox() & rect);
    // The corner radii are stored in `src` as its right and bottom.
    Record(SDrawOp::Kind::PushClip, rect).src = CRect(0, 0, radius.cx, radius.cy);
}

void SRecordingRenderTarget::PopClip() {
    // Popping an empty stack is ignored and records nothing.
    if (m_clips.empty()) return;
    m_clips.pop_back();
    Record(SDrawOp::Kind::PopClip, CRect());
}

CRect SRecordingRenderTarget::GetClipBox() const {
    // With no clip pushed, the box is the whole surface from the origin.
    return m_clips.empty() ? CRect(CPoint(0, 0), m_size) : m_clips.back();
}

void SRecordingRenderTarget::FillSolidRect(const CRect& rect, COLORREF color) {
    Record(SDrawOp::Kind::FillRect, rect, color);
}

void SRecordingRenderTarget::ClearRect(const CRect& rect, COLORREF color) {
    Record(SDrawOp::Kind::ClearRect, rect, color);
}

void SRecordingRenderTarget::FillRoundRect(const CRect& rect, CSize radius, COLORREF color) {
    Record(SDrawOp::Kind::FillRoundRect, rect, color).src = CRect(0, 0, radius.cx, radius.cy);
}

void SRecordingRenderTarget::FillEllipse(const CRect& rect, COLORREF color) {
    Record(SDrawOp::Kind::FillEllipse, rect, color);
}

void SRecordingRenderTarget::DrawRectangle(const CRect& rect, COLORREF color, int width, PenStyle) {
    // The pen width is stored in `format`; the pen style is not recorded.
    Record(SDrawOp::Kind::Rectangle, rect, color).format = static_cast<UINT>(width);
}

void SRecordingRenderTarget::DrawRoundRect(const CRect& rect, CSize radius, COLORREF color,
                                           int width) {
    SDrawOp& op = Record(SDrawOp::Kind::RoundRect, rect, color);
    op.src = CRect(0, 0, radius.cx, radius.cy);
    op.format = static_cast<UINT>(width);
}

void SRecordingRenderTarget::DrawEllipse(const CRect& rect, COLORREF color, int width) {
    Record(SDrawOp::Kind::Ellipse, rect, color).format = static_cast<UINT>(width);
}

void SRecordingRenderTarget::DrawLine(CPoint from, CPoint to, COLORREF color, int width, PenStyle) {
    // Both end points are stored in `rect`, `from` as left/top and `to` as right/bottom.
    Record(SDrawOp::Kind::Line, CRect(from.x, from.y, to.x, to.y), color).format =
        static_cast<UINT>(width);
}

void SRecordingRenderTarget::TextOut(int x, int y, std::wstring_view text) {
    const CSize size = MeasureText(text);
    // The line box is the measured size placed at (x, y).
    SDrawOp& op = Record(SDrawOp::Kind::Text, CRect(CPoint(x, y), size), GetTextColor());
    op.text = std::wstring(text);
    if (const SFakeFont* font = Font()) op.font = font->GetDesc();
}

CSize SRecordingRenderTarget::MeasureText(std::wstring_view text) {
    const SFakeFont* font = Font();
    if (!font) {
        // Without a font: 7 x 18 per character, the fake font's size 14.
        return CSize(static_cast<int>(text.size()) * 7, 18);
    }
    int width = 0;
    // Example at size 14: L"中a" measures 14 + 7 = 21 wide and 18 high.
    for (wchar_t c : text) width += font->Advance(c);
    return CSize(width, font->LineHeight());
}

int SRecordingRenderTarget::DrawText(std::wstring_view text, CRect& rect, UINT format) {
    // A DT_CALCRECT call only measures, so no DrawText op is recorded for it; layout is still
    // delegated to the base.
    if (!(format & DT_CALCRECT)) {
        SDrawOp& op = Record(SDrawOp::Kind::DrawText, rect, GetTextColor());
        op.text = std::wstring(text);
        op.format = format;
        if (const SFakeFont* font = Font()) op.font = font->GetDesc();
    }
    return SRenderTargetBase::DrawText(text, rect, format);
}

void SRecordingRenderTarget::DrawBitmap(const CRect& dst, IBitmap* bitmap, const CRect& src,
                                        BYTE alpha, FilterLevel) {
    // A null bitmap records nothing.
    if (!bitmap) return;
    SDrawOp& op = Record(SDrawOp::Kind::Bitmap, dst);
    op.src = src;
    op.alpha = alpha;
    // A plain pointer is stored and no reference is taken, so the op refers to the bitmap only
    // while the caller keeps it alive.
    op.bitmap = bitmap;
}

// --- SFakeRenderFactory ---

SAutoRefPtr<IRenderTarget> SFakeRenderFactory::CreateRenderTarget(int width, int height) {
    // Negative sizes are clamped to 0.
    return SAutoRefPtr<IRenderTarget>::Adopt(
        new SRecordingRenderTarget(CSize(std::max(0, width), std::max(0, height))));
}

SAutoRefPtr<IBitmap> SFakeRenderFactory::CreateBitmap() {
    return SAutoRefPtr<IBitmap>::Adopt(new SMemBitmap());
}

SAutoRefPtr<IFont> SFakeRenderFactory::CreateFont(const SFontDesc& desc) {
    return SAutoRefPtr<IFont>::Adopt(new SFakeFont(desc));
}

bool SFakeRenderFactory::DecodeFrames(const void* data, size_t size,
                                      std::vector<SImageFrame>& frames) {
    // Frames are cleared first, so a failed decode leaves none.
    frames.clear();
    SAutoRefPtr<IBitmap> bitmap = CreateBitmap();
    if (FAILED(bitmap->LoadFromMemory(data, size))) return false;
    // A pixmap always gives one still frame with a delay of 0.
    frames.push_back(SImageFrame{bitmap, 0});
    return true;
}

std::string EncodePixmap(int width, int height, const std::vector<std::uint32_t>& pixels) {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // Stops at the shorter of width * height and the vector's length; each pixel writes R, G and B
    // bytes and drops alpha.
    for (size_t i = 0; i < static_cast<size_t>(width) * height && i < pixels.size(); ++i) {
        out.push_back(static_cast<char>((pixels[i] >> 16) & 0xFF));
        out.push_back(static_cast<char>((pixels[i] >> 8) & 0xFF));
        out.push_back(static_cast<char>(pixels[i] & 0xFF));
    }
    return out;
}

}  // namespace kit
