/*
 * Holds the frames of an animated image as skin states, loaded by decoding the "src" resource
 * through the render factory. When the skin's scale differs from the source scale, OnScaleSet
 * builds a resized copy of every frame once. Size and drawing then use those copies if they exist
 * and fall back to the decoded frames otherwise.
 */
#include "kit/skin/skin_gif.h"

#include <algorithm>
#include <cstdio>

#include "kit/app/application.h"
#include "kit/gfx/render_factory.h"
#include "platform/utf.h"

namespace kit {

int SSkinGif::GetFrameDelay(int frame) const {
    // Out-of-range frames give 0 instead of touching the vector.
    if (frame < 0 || frame >= GetStates()) return 0;
    return m_frames[static_cast<size_t>(frame)].delayMs;
}

void SSkinGif::SetFrames(std::vector<SImageFrame> frames) {
    m_frames = std::move(frames);
    // Rebuilds the scaled copies for the new frames.
    OnScaleSet();
}

CSize SSkinGif::GetSkinSize() const {
    if (m_frames.empty() || !m_frames.front().bitmap) return CSize();
    // The scaled copies report their real pixel size, so no second scaling is applied.
    if (!m_scaled.empty()) return m_scaled.front()->Size();
    return ToScale(m_frames.front().bitmap->Size());
}

IBitmap* SSkinGif::FramePixels(size_t frame) const {
    return m_scaled.empty() ? m_frames[frame].bitmap.get() : m_scaled[frame].get();
}

void SSkinGif::OnScaleSet() {
    m_scaled.clear();
    // At the source scale the decoded frames are drawn as they are, and nothing is copied.
    if (m_scale == m_srcScale || m_frames.empty()) return;
    std::vector<SAutoRefPtr<IBitmap>> scaled;
    for (const SImageFrame& frame : m_frames) {
        const IBitmap* source = frame.bitmap.get();
        // Any unusable frame stops the whole build and leaves m_scaled empty, so every frame is
        // then drawn from its source; there is never a partial set.
        if (!source || source->IsEmpty()) return;
        // Enlarging is only done for scalable frames; other frames fall back to the source frames.
        if (m_scale > m_srcScale && !source->IsScalable()) return;
        SAutoRefPtr<IBitmap> copy =
            source->Scale(std::max(1, ToScale(source->Width())),
                          std::max(1, ToScale(source->Height())), FilterLevel::High);
        if (!copy || copy->IsEmpty()) return;
        scaled.push_back(copy);
    }
    m_scaled = std::move(scaled);
}

void SSkinGif::OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    if (m_frames.empty()) return;
    IBitmap* frame = FramePixels(static_cast<size_t>(state));
    if (!frame || frame->IsEmpty()) return;
    // Draws the whole picture into rect; the low filter is used at drawing time, and any shrinking
    // has already been done by OnScaleSet.
    rt->DrawBitmap(rect, frame, CRect(CPoint(0, 0), frame->Size()), alpha, FilterLevel::Low);
}

SAutoRefPtr<SSkinObjBase> SSkinGif::Clone() const {
    auto copy = SAutoRefPtr<SSkinGif>::Adopt(new SSkinGif());
    copy->CopyBaseFrom(*this);
    copy->m_frames = m_frames;
    // The clone holds the same scaled bitmap objects rather than new copies.
    copy->m_scaled = m_scaled;
    return SAutoRefPtr<SSkinObjBase>(copy.get());
}

HRESULT SSkinGif::OnAttrSrc(const std::wstring& value, BOOL) {
    // Cleared first, so a failed load leaves the skin with no frames at all.
    m_frames.clear();
    m_scaled.clear();
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    std::vector<std::uint8_t> bytes;
    if (!factory || !app->GetRawBuffer(value, bytes) ||
        !factory->DecodeFrames(bytes.data(), bytes.size(), m_frames)) {
        // Failure is logged to stderr with the skin's name and the resource text.
        std::fprintf(stderr, "kit: gif skin \"%s\": \"%s\" not loaded\n",
                     platform::WideToUtf8(m_name).c_str(), platform::WideToUtf8(value).c_str());
        // Drops any frames the decoder produced before failing.
        m_frames.clear();
        return E_INVALIDARG;
    }
    return S_FALSE;
}

}  // namespace kit
