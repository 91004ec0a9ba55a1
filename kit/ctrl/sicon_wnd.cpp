/*
 * Holds one reference-counted bitmap, set by code or by the "src" attribute. OnPaint draws it at
 * its own size, centred and shrunk to fit the padded client area, and GetDesiredSize asks for that
 * size plus margin and padding.
 */
#include "kit/ctrl/sicon_wnd.h"

#include "kit/gfx/gfx_res.h"

namespace kit {

void SIconWnd::SetIcon(IBitmap* icon) {
    if (icon == m_icon.get()) return;
    m_icon = icon;
    Invalidate();
}

HRESULT SIconWnd::OnAttrSrc(const std::wstring& value, BOOL loading) {
    SAutoRefPtr<IBitmap> icon = LoadImageResource(value);
    // An image that fails to load or is empty leaves the current icon unchanged.
    if (!icon || icon->IsEmpty()) return E_INVALIDARG;
    m_icon = icon;
    if (!loading) RequestRelayout();
    return S_OK;
}

void SIconWnd::OnPaint(IRenderTarget* rt) {
    if (!m_icon || m_icon->IsEmpty()) return;
    CRect box = GetClientRect();
    box.DeflateRect(GetStyle().GetPadding(GetScale()));
    if (box.IsRectEmpty()) return;
    int w = m_icon->Width();
    int h = m_icon->Height();
    // Shrink to fit, keeping the proportions.
    if (w > box.Width() || h > box.Height()) {
        // The 64-bit products prevent overflow. Example: a 64×32 icon in a 40×40 box is bound by
        // width, so it is drawn at 40×20 and 10 px below the box's top.
        if (static_cast<long long>(box.Width()) * h <= static_cast<long long>(box.Height()) * w) {
            h = static_cast<int>(static_cast<long long>(h) * box.Width() / w);
            w = box.Width();
        } else {
            w = static_cast<int>(static_cast<long long>(w) * box.Height() / h);
            h = box.Height();
        }
    }
    const int left = box.left + (box.Width() - w) / 2;
    const int top = box.top + (box.Height() - h) / 2;
    // The whole bitmap is the source, and an icon smaller than the box is not enlarged.
    rt->DrawBitmap(CRect(left, top, left + w, top + h), m_icon.get(),
                   CRect(0, 0, m_icon->Width(), m_icon->Height()), GetStyle().GetAlpha(),
                   FilterLevel::High);
}

CSize SIconWnd::GetDesiredSize(int widthHint, int heightHint) {
    if (!m_icon || m_icon->IsEmpty()) return SWindow::GetDesiredSize(widthHint, heightHint);
    const CRect margin = GetStyle().GetMargin(GetScale());
    const CRect padding = GetStyle().GetPadding(GetScale());
    return CSize(m_icon->Width() + margin.left + margin.right + padding.left + padding.right,
                 m_icon->Height() + margin.top + margin.bottom + padding.top + padding.bottom);
}

}  // namespace kit
