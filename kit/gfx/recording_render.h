#pragma once

// A render backend without a window system, for tests: render targets that
// record what is drawn instead of drawing it, bitmaps that hold their pixels
// in memory, and fonts with fixed advances so that text measures the same on
// every machine:
//   - a character is `size / 2` pixels wide (rounded up), a CJK character
//     `size` pixels;
//   - a line is `size + 4` pixels high.
// Bitmaps decode the portable pixmap formats "P3" (text) and "P6" (binary);
// anything else does not decode.

#include <string>
#include <vector>

#include "kit/gfx/render_factory.h"
#include "kit/gfx/render_target_base.h"

namespace kit {

class SMemBitmap : public TObjRefImpl<IBitmap> {
public:
    HRESULT Init(int width, int height, const void* pixels) override;
    HRESULT LoadFromMemory(const void* data, size_t size) override;
    HRESULT LoadFromFile(const std::wstring& path) override;
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    const void* GetPixelBits() const override;
    void* LockPixelBits() override;
    void UnlockPixelBits(void*) override {}
    // Nearest pixel whatever the filter.
    SAutoRefPtr<IBitmap> Scale(int width, int height, FilterLevel filter) const override;

    // 0xAARRGGBB, premultiplied; 0 outside the bitmap.
    std::uint32_t Pixel(int x, int y) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

class SFakeFont : public TObjRefImpl<IFont> {
public:
    explicit SFakeFont(SFontDesc desc) : m_desc(std::move(desc)) {}
    const SFontDesc& GetDesc() const override { return m_desc; }

    int Advance(wchar_t c) const;
    int LineHeight() const { return m_desc.size + 4; }

private:
    SFontDesc m_desc;
};

// One recorded call. Rectangles are in surface pixels; `clip` is the clip
// box in force when the call was made.
struct SDrawOp {
    enum class Kind {
        FillRect,
        ClearRect,
        FillRoundRect,
        FillEllipse,
        Rectangle,
        RoundRect,
        Ellipse,
        Line,      // rect = from (left, top) to (right, bottom)
        Text,      // one line: rect is its line box
        DrawText,  // a formatted text call (its lines follow as Text)
        Bitmap,    // rect = destination, src = source part
        PushClip,
        PopClip,
    };
    Kind kind = Kind::FillRect;
    CRect rect;
    CRect src;
    COLORREF color = 0;
    std::wstring text;
    UINT format = 0;
    BYTE alpha = 0xFF;
    const IBitmap* bitmap = nullptr;
    SFontDesc font;
    CRect clip;
};

class SRecordingRenderTarget : public SRenderTargetBase {
public:
    explicit SRecordingRenderTarget(CSize size) : m_size(size) {}

    const std::vector<SDrawOp>& Ops() const { return m_ops; }
    // The recorded calls of one kind, in order.
    std::vector<SDrawOp> OpsOf(SDrawOp::Kind kind) const;
    // Texts of the Text calls, in order.
    std::vector<std::wstring> Texts() const;
    void ClearOps() { m_ops.clear(); }
    size_t ClipDepth() const { return m_clips.size(); }

    CSize GetSize() const override { return m_size; }
    bool Resize(CSize size) override;
    IBitmap* GetBitmap() override { return nullptr; }

    void PushClipRect(const CRect& rect) override;
    void PushClipRoundRect(const CRect& rect, CSize radius) override;
    void PopClip() override;
    CRect GetClipBox() const override;

    void FillSolidRect(const CRect& rect, COLORREF color) override;
    void ClearRect(const CRect& rect, COLORREF color) override;
    void FillRoundRect(const CRect& rect, CSize radius, COLORREF color) override;
    void FillEllipse(const CRect& rect, COLORREF color) override;
    void DrawRectangle(const CRect& rect, COLORREF color, int width = 1,
                       PenStyle style = PenStyle::Solid) override;
    void DrawRoundRect(const CRect& rect, CSize radius, COLORREF color, int width = 1) override;
    void DrawEllipse(const CRect& rect, COLORREF color, int width = 1) override;
    void DrawLine(CPoint from, CPoint to, COLORREF color, int width = 1,
                  PenStyle style = PenStyle::Solid) override;

    void TextOut(int x, int y, std::wstring_view text) override;
    CSize MeasureText(std::wstring_view text) override;
    int DrawText(std::wstring_view text, CRect& rect, UINT format) override;

    void DrawBitmap(const CRect& dst, IBitmap* bitmap, const CRect& src, BYTE alpha = 0xFF,
                    FilterLevel filter = FilterLevel::Low) override;

private:
    SDrawOp& Record(SDrawOp::Kind kind, const CRect& rect, COLORREF color = 0);
    const SFakeFont* Font() const;

    CSize m_size;
    std::vector<CRect> m_clips;
    std::vector<SDrawOp> m_ops;
};

class SFakeRenderFactory : public TObjRefImpl<IRenderFactory> {
public:
    SAutoRefPtr<IRenderTarget> CreateRenderTarget(int width, int height) override;
    SAutoRefPtr<IBitmap> CreateBitmap() override;
    SAutoRefPtr<IFont> CreateFont(const SFontDesc& desc) override;
    bool DecodeFrames(const void* data, size_t size, std::vector<SImageFrame>& frames) override;
};

// Encodes pixels as a "P6" pixmap (alpha is dropped), for test images.
std::string EncodePixmap(int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace kit
