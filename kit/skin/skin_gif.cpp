#include "kit/skin/skin_gif.h"

#include <cstdio>

#include "kit/app/application.h"
#include "kit/gfx/render_factory.h"
#include "platform/utf.h"

namespace kit {

int SSkinGif::GetFrameDelay(int frame) const {
    if (frame < 0 || frame >= GetStates()) return 0;
    return m_frames[static_cast<size_t>(frame)].delayMs;
}

CSize SSkinGif::GetSkinSize() const {
    if (m_frames.empty() || !m_frames.front().bitmap) return CSize();
    return ToScale(m_frames.front().bitmap->Size());
}

void SSkinGif::OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    if (m_frames.empty()) return;
    IBitmap* frame = m_frames[static_cast<size_t>(state)].bitmap.get();
    if (!frame || frame->IsEmpty()) return;
    rt->DrawBitmap(rect, frame, CRect(CPoint(0, 0), frame->Size()), alpha, FilterLevel::Low);
}

SAutoRefPtr<SSkinObjBase> SSkinGif::Clone() const {
    auto copy = SAutoRefPtr<SSkinGif>::Adopt(new SSkinGif());
    copy->CopyBaseFrom(*this);
    copy->m_frames = m_frames;
    return SAutoRefPtr<SSkinObjBase>(copy.get());
}

HRESULT SSkinGif::OnAttrSrc(const std::wstring& value, BOOL) {
    m_frames.clear();
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    std::vector<std::uint8_t> bytes;
    if (!factory || !app->GetRawBuffer(value, bytes) ||
        !factory->DecodeFrames(bytes.data(), bytes.size(), m_frames)) {
        std::fprintf(stderr, "kit: gif skin \"%s\": \"%s\" not loaded\n",
                     platform::WideToUtf8(m_name).c_str(), platform::WideToUtf8(value).c_str());
        m_frames.clear();
        return E_INVALIDARG;
    }
    return S_FALSE;
}

}  // namespace kit
