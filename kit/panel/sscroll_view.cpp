/*
 * SScrollView places its children in a virtual view, fixed or measured from the children, and
 * scrolls it with the SPanel bars. UpdateChildrenPosition measures the view, picks which bars to
 * show, and sets each bar's range to the view size and its page to the client size. LayoutView
 * then lays the children out in the view, offset by the scroll positions. OnScroll, the keys and
 * the viewSize/viewOrigin attributes all lead back to these two methods, through m_viewPx, the
 * last measured view.
 */
#include "kit/panel/sscroll_view.h"

#include <algorithm>

#include "kit/layout/layout.h"

namespace kit {

// Both sides start as wrap content, so the view takes the size the children measure.
SScrollView::SScrollView()
    : m_viewW(SLayoutSize::kWrapContent, LayoutUnit::px),
      m_viewH(SLayoutSize::kWrapContent, LayoutUnit::px) {}

// Negative sizes become 0. A px size stops MeasureView from measuring the children for that side.
void SScrollView::SetViewSize(CSize size) {
    m_viewW =
        SLayoutSize(static_cast<float>(std::max(0, static_cast<int>(size.cx))), LayoutUnit::px);
    m_viewH =
        SLayoutSize(static_cast<float>(std::max(0, static_cast<int>(size.cy))), LayoutUnit::px);
    UpdateChildrenPosition();
    Invalidate();
}

CPoint SScrollView::GetViewOrigin() const {
    return CPoint(GetScrollPos(FALSE), GetScrollPos(TRUE));
}

void SScrollView::SetViewOrigin(CPoint origin) {
    // Kept as asked; the next layout clamps it to what the view allows.
    m_siHoz.nPos = m_siHoz.nTrackPos = origin.x;
    m_siVer.nPos = m_siVer.nTrackPos = origin.y;
    // Writing the positions directly skips OnScroll, so no EventScroll fires.
    UpdateChildrenPosition();
    Invalidate();
}

// Per side: match parent takes the client size, wrap content measures the children plus padding,
// anything else is the fixed size at the scale. Example: content 300x900 with 10 px padding on
// each side gives 320x920.
CSize SScrollView::MeasureView(CSize client) const {
    const CRect padding = GetStyle().GetPadding(GetScale());
    const int padW = padding.left + padding.right;
    const int padH = padding.top + padding.bottom;
    const int scale = GetScale();
    CSize view;
    CSize content(-1, -1);
    if (m_viewW.IsMatchParent()) {
        view.cx = client.cx;
    } else if (m_viewW.IsWrapContent()) {
        content = GetLayout()->MeasureChildren(this, -1, -1);
        view.cx = content.cx + padW;
    } else {
        view.cx = m_viewW.ToPixel(scale);
    }
    if (m_viewH.IsMatchParent()) {
        view.cy = client.cy;
    } else if (m_viewH.IsWrapContent()) {
        // As tall as the content laid out at the view's width.
        content =
            GetLayout()->MeasureChildren(this, std::max(0, static_cast<int>(view.cx) - padW), -1);
        view.cy = content.cy + padH;
    } else {
        view.cy = m_viewH.ToPixel(scale);
    }
    view.cx = std::max(0, static_cast<int>(view.cx));
    view.cy = std::max(0, static_cast<int>(view.cy));
    return view;
}

void SScrollView::UpdateChildrenPosition() {
    // Guards against re-entry, since ShowScrollBar lays the children out again.
    if (m_inLayout) return;
    m_inLayout = true;
    CRect full;
    SWindow::GetClientRect(&full);
    const int width = GetSbWidth();
    bool needV = HasScrollBar(TRUE) != FALSE;
    bool needH = HasScrollBar(FALSE) != FALSE;
    CSize view;
    // A shown bar narrows the client, which may call for the other bar;
    // settles within a few rounds.
    for (int round = 0; round < 3; ++round) {
        const CSize client(std::max(0, full.Width() - (needV ? width : 0)),
                           std::max(0, full.Height() - (needH ? width : 0)));
        view = MeasureView(client);
        const bool v = view.cy > client.cy;
        const bool h = view.cx > client.cx;
        if (v == needV && h == needH) break;
        needV = v;
        needH = h;
    }
    ShowScrollBar(SB_VERT, needV);
    ShowScrollBar(SB_HORZ, needH);
    const CRect client = GetClientRect();
    m_viewPx = view;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    // Range 0..view-1 with page = client gives positions 0..view-client. Example: view 500, client
    // 288 gives 0..212.
    si.nMax = static_cast<int>(view.cy) - 1;
    si.nPage = static_cast<UINT>(std::max(0, static_cast<int>(client.Height())));
    SetScrollInfo(si, TRUE);
    si.nMax = static_cast<int>(view.cx) - 1;
    si.nPage = static_cast<UINT>(std::max(0, static_cast<int>(client.Width())));
    SetScrollInfo(si, FALSE);
    LayoutView();
    m_inLayout = false;
}

void SScrollView::LayoutView() {
    if (!GetFirstChild()) return;
    const CRect client = GetClientRect();
    // Subtracting the positions moves the children up and left as the view scrolls. Clamping right
    // and bottom keeps the rect empty rather than inverted when the padding exceeds the view.
    CRect view(CPoint(client.left - GetScrollPos(FALSE), client.top - GetScrollPos(TRUE)),
               m_viewPx);
    view.DeflateRect(GetStyle().GetPadding(GetScale()));
    view.right = std::max(view.right, view.left);
    view.bottom = std::max(view.bottom, view.top);
    GetLayout()->LayoutChildren(this, view);
}

// Lays out again only when the position moved, for example not for SB_ENDSCROLL.
BOOL SScrollView::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    const BOOL moved = SPanel::OnScroll(bVertical, uCode, nPos);
    if (moved) LayoutView();
    return moved;
}

// Each key sends its code and then SB_ENDSCROLL, like a released arrow. A key whose bar is hidden,
// or an unlisted key, stays unhandled for the parent.
void SScrollView::OnKeyDown(UINT vk, UINT, UINT) {
    struct Key {
        UINT vk;
        BOOL vertical;
        UINT code;
    };
    static constexpr Key kKeys[] = {
        {VK_UP, TRUE, SB_LINEUP},     {VK_DOWN, TRUE, SB_LINEDOWN},   {VK_PRIOR, TRUE, SB_PAGEUP},
        {VK_NEXT, TRUE, SB_PAGEDOWN}, {VK_HOME, TRUE, SB_TOP},        {VK_END, TRUE, SB_BOTTOM},
        {VK_LEFT, FALSE, SB_LINEUP},  {VK_RIGHT, FALSE, SB_LINEDOWN},
    };
    for (const Key& key : kKeys) {
        if (key.vk != vk) continue;
        if (!HasScrollBar(key.vertical)) break;
        OnScroll(key.vertical, key.code, 0);
        OnScroll(key.vertical, SB_ENDSCROLL, 0);
        return;
    }
    SetMsgHandled(FALSE);
}

UINT SScrollView::OnGetDlgCode() const {
    // Asks for the arrow keys so they reach OnKeyDown.
    return DLGC_WANTARROWS;
}

CSize SScrollView::GetDesiredSize(int widthHint, int heightHint) {
    CSize size = SPanel::GetDesiredSize(widthHint, heightHint);
    const CRect margin = GetStyle().GetMargin(GetScale());
    // A side that is not special uses the view size plus the margin; special sides keep SPanel's
    // size.
    if (!m_viewW.IsSpecial()) size.cx = m_viewW.ToPixel(GetScale()) + margin.left + margin.right;
    if (!m_viewH.IsSpecial()) size.cy = m_viewH.ToPixel(GetScale()) + margin.top + margin.bottom;
    return size;
}

HRESULT SScrollView::OnAttrViewSize(const std::wstring& value, BOOL loading) {
    // Expects "w,h". If either part fails to parse, both sizes stay unchanged.
    const size_t comma = value.find(L',');
    if (comma == std::wstring::npos) return E_INVALIDARG;
    const auto w = SLayoutSize::Parse(attr::Trim(std::wstring_view(value).substr(0, comma)));
    const auto h = SLayoutSize::Parse(attr::Trim(std::wstring_view(value).substr(comma + 1)));
    if (!w || !h) return E_INVALIDARG;
    m_viewW = *w;
    m_viewH = *h;
    // While loading, the sizes are only stored until the first layout.
    if (!loading) {
        RequestRelayout();
        UpdateChildrenPosition();
    }
    return S_OK;
}

HRESULT SScrollView::OnAttrViewOrigin(const std::wstring& value, BOOL loading) {
    const auto pt = attr::ParsePoint(value);
    if (!pt) return E_INVALIDARG;
    m_siHoz.nPos = m_siHoz.nTrackPos = pt->x;
    m_siVer.nPos = m_siVer.nTrackPos = pt->y;
    // While loading, the origin waits for the first layout, which clamps it.
    if (!loading) UpdateChildrenPosition();
    return S_OK;
}

}  // namespace kit
