/*
 * Shows one image of a skin, chosen by m_index, from either a named pool skin or a skin object
 * given to SetSkin; setting one source clears the other. GetSkin returns the skin at the window's
 * scale. PictureRect places it by the tile mode: natural size centred, stretched with or without
 * its proportions, or tiled from the top-left corner.
 */
#include "kit/ctrl/simage_wnd.h"

#include <algorithm>

#include "kit/skin/skin_pool.h"

namespace kit {

void SImageWnd::SetSkin(ISkinObj* skin, int index) {
    m_skin = skin;
    m_scaledSkin.Reset();
    m_skinName.clear();
    // A negative index keeps the current image index.
    if (index >= 0) m_index = index;
    Invalidate();
}

ISkinObj* SImageWnd::GetSkin() {
    if (!m_skinName.empty()) return GETSKIN(m_skinName, GetScale());
    if (!m_skin) return nullptr;
    if (m_skin->GetScale() == GetScale()) return m_skin.get();
    // A skin object made at another scale is scaled once and cached, and is remade only when the
    // window's scale changes.
    if (!m_scaledSkin || m_scaledSkin->GetScale() != GetScale()) {
        m_scaledSkin = m_skin->Scale(GetScale());
    }
    return m_scaledSkin.get();
}

void SImageWnd::SetIcon(int index) {
    if (index == m_index) return;
    m_index = index;
    Invalidate();
}

HRESULT SImageWnd::OnAttrSkin(const std::wstring& value, BOOL loading) {
    m_skin.Reset();
    m_scaledSkin.Reset();
    m_skinName = value;
    // A new picture may change the wrap-content size.
    if (!loading) RequestRelayout();
    return S_OK;
}

CRect SImageWnd::PictureRect(const CRect& box, CSize size) const {
    // Natural size and stretch with kept proportions both centre a computed size. Other modes fill
    // the whole box, as does a skin without a size.
    if (m_tile == kNatural || (m_tile == kStretch && m_keepAspect)) {
        if (size.cx <= 0 || size.cy <= 0) return box;
        int w = size.cx;
        int h = size.cy;
        if (m_tile == kStretch) {
            // The largest rectangle of the picture's proportions that fits.
            if (static_cast<long long>(box.Width()) * size.cy <=
                static_cast<long long>(box.Height()) * size.cx) {
                w = box.Width();
                h = static_cast<int>(static_cast<long long>(w) * size.cy / size.cx);
            } else {
                h = box.Height();
                w = static_cast<int>(static_cast<long long>(h) * size.cx / size.cy);
            }
        }
        const int left = box.left + (box.Width() - w) / 2;
        const int top = box.top + (box.Height() - h) / 2;
        return CRect(left, top, left + w, top + h);
    }
    return box;
}

void SImageWnd::OnPaint(IRenderTarget* rt) {
    ISkinObj* skin = GetSkin();
    if (!skin) return;
    CRect box = GetClientRect();
    box.DeflateRect(GetStyle().GetPadding(GetScale()));
    if (box.IsRectEmpty()) return;
    const BYTE alpha = GetStyle().GetAlpha();
    const CSize size = skin->GetSkinSize();
    // Cells start at the box's top-left corner, and the clip cuts off whatever of the last row and
    // column lies past the box.
    if (m_tile == kTile && size.cx > 0 && size.cy > 0) {
        SClipGuard clip(rt, box);
        for (int y = box.top; y < box.bottom; y += size.cy) {
            for (int x = box.left; x < box.right; x += size.cx) {
                skin->DrawByIndex(rt, CRect(x, y, x + size.cx, y + size.cy), m_index, alpha);
            }
        }
        return;
    }
    const CRect dst = PictureRect(box, size);
    if (m_tile == kNatural) {
        // A natural-size picture larger than the box is centred and cut off at the box's edges.
        SClipGuard clip(rt, box);
        skin->DrawByIndex(rt, dst, m_index, alpha);
    } else {
        skin->DrawByIndex(rt, dst, m_index, alpha);
    }
}

CSize SImageWnd::GetDesiredSize(int widthHint, int heightHint) {
    ISkinObj* skin = GetSkin();
    const CSize size = skin ? skin->GetSkinSize() : CSize();
    if (size.cx <= 0 && size.cy <= 0) return SWindow::GetDesiredSize(widthHint, heightHint);
    const CRect margin = GetStyle().GetMargin(GetScale());
    const CRect padding = GetStyle().GetPadding(GetScale());
    return CSize(size.cx + margin.left + margin.right + padding.left + padding.right,
                 size.cy + margin.top + margin.bottom + padding.top + padding.bottom);
}

}  // namespace kit
