#include "kit/skin/skin_imglist.h"

#include <cstdio>

#include "kit/gfx/gfx_res.h"
#include "platform/utf.h"

namespace kit {

// --- SSkinImgList ---

CSize SSkinImgList::GetSkinSize() const {
    if (!m_image || m_image->IsEmpty()) return CSize();
    return ToScale(GetStateRect(0).Size());
}

CRect SSkinImgList::GetStateRect(int state) const {
    if (!m_image) return CRect();
    const CSize size = m_image->Size();
    if (m_vertical) {
        const int h = size.cy / m_states;
        return CRect(0, state * h, size.cx, (state + 1) * h);
    }
    const int w = size.cx / m_states;
    return CRect(state * w, 0, (state + 1) * w, size.cy);
}

void SSkinImgList::OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    if (!m_image || m_image->IsEmpty()) return;
    rt->DrawBitmapEx(rect, m_image, GetStateRect(state),
                     m_tile ? ExpandMode::Tile : ExpandMode::Stretch, alpha, m_filter);
}

SAutoRefPtr<SSkinObjBase> SSkinImgList::Clone() const {
    auto copy = SAutoRefPtr<SSkinImgList>::Adopt(new SSkinImgList());
    copy->CopyImgListFrom(*this);
    return SAutoRefPtr<SSkinObjBase>(copy.get());
}

void SSkinImgList::CopyImgListFrom(const SSkinImgList& other) {
    CopyBaseFrom(other);
    m_image = other.m_image;
    m_states = other.m_states;
    m_vertical = other.m_vertical;
    m_tile = other.m_tile;
    m_filter = other.m_filter;
}

HRESULT SSkinImgList::OnAttrSrc(const std::wstring& value, BOOL) {
    m_image = LoadImageResource(value);
    if (!m_image || m_image->IsEmpty()) {
        std::fprintf(stderr, "kit: skin \"%s\": image \"%s\" %s\n",
                     platform::WideToUtf8(m_name).c_str(), platform::WideToUtf8(value).c_str(),
                     m_image ? "does not decode" : "not found");
        m_image.Reset();
        return E_INVALIDARG;
    }
    return S_FALSE;
}

HRESULT SSkinImgList::OnAttrStates(const std::wstring& value, BOOL) {
    const auto states = attr::ParseInt(value);
    if (!states || *states < 1) return E_INVALIDARG;
    m_states = *states;
    return S_FALSE;
}

// --- SSkinImgFrame ---

void SSkinImgFrame::OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    if (!m_image || m_image->IsEmpty()) return;
    rt->DrawBitmap9Patch(rect, m_image, GetStateRect(state), m_margin, ToScale(m_margin),
                         m_tile ? ExpandMode::Tile : ExpandMode::Stretch, alpha, m_filter);
}

SAutoRefPtr<SSkinObjBase> SSkinImgFrame::Clone() const {
    auto copy = SAutoRefPtr<SSkinImgFrame>::Adopt(new SSkinImgFrame());
    copy->CopyImgListFrom(*this);
    copy->m_margin = m_margin;
    return SAutoRefPtr<SSkinObjBase>(copy.get());
}

HRESULT SSkinImgFrame::OnAttrMargin(const std::wstring& value, BOOL) {
    const auto margin = attr::ParseRect(value);
    if (!margin) return E_INVALIDARG;
    m_margin = *margin;
    return S_FALSE;
}

}  // namespace kit
