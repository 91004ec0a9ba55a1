/*
 * Icon control whose "src2" names an icon resource with an optional edge length after a colon.
 * OnAttrSrc2 splits the value, and LoadNamedIcon loads the icon and scales it to that length times
 * the window's scale. OnScaleChanged repeats the load while a name is kept; SetIcon from code
 * forgets the name.
 */
#include "uiext/edit/sctrl_icon_ex.h"

#include "kit/gfx/gfx_res.h"
#include "uiext/helpers/window_text.h"

namespace kit {

namespace {

// The leading decimal digits of `text`; 0 without any.
int LeadingNumber(std::wstring_view text) {
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        // Stops once the value passes 100000, so a long run of digits never overflows int.
        if (value > 100000) break;  // far beyond any icon
        value = value * 10 + (c - L'0');
    }
    return value;
}

}  // namespace

SCtrlIConEx::SCtrlIConEx() = default;

void SCtrlIConEx::SetIcon(IBitmap* icon) {
    // Setting the same icon again keeps the name, so scale changes still reload it.
    if (icon == GetIcon()) return;
    m_iconName.clear();
    // The base setter is called directly so that OnAttrSrc2 and OnScaleChanged, which also use it,
    // keep the name.
    SIconWnd::SetIcon(icon);
}

SAutoRefPtr<IBitmap> SCtrlIConEx::LoadNamedIcon(int scale) const {
    SAutoRefPtr<IBitmap> icon = LoadImageResource(L"ICON:" + m_iconName);
    // A failed or empty load comes back unchanged, and so does any icon when no size was given
    // (size 0).
    if (!icon || icon->IsEmpty() || m_iconSize <= 0) return icon;
    // Edge is the size scaled and rounded half up, for example 24 at 150 % gives 36.
    const int edge = ShareCode::ScalePercent(m_iconSize, scale);
    // A scale that rounds the edge to 0 gives no icon at all.
    if (edge <= 0) return SAutoRefPtr<IBitmap>();
    if (icon->Width() == edge && icon->Height() == edge) return icon;
    return icon->Scale(edge, edge, FilterLevel::High);
}

HRESULT SCtrlIConEx::OnAttrSrc2(const std::wstring& value, BOOL loading) {
    SIconWnd::SetIcon(nullptr);
    const size_t colon = value.find(L':');
    // With no colon the whole value is the name; "ICON_LOGO:24" gives the name "ICON_LOGO" and
    // size 24, while "ICON_LOGO:abc" gives size 0.
    m_iconName = value.substr(0, colon);
    m_iconSize =
        colon == std::wstring::npos ? 0 : LeadingNumber(std::wstring_view(value).substr(colon + 1));
    SIconWnd::SetIcon(LoadNamedIcon(GetScale()).get());
    // Relayout is asked for only on changes after loading, since the layout pass follows the load
    // anyway.
    if (!loading) RequestRelayout();
    return S_FALSE;
}

void SCtrlIConEx::OnScaleChanged(int scale) {
    if (!m_iconName.empty()) SIconWnd::SetIcon(LoadNamedIcon(scale).get());
    SIconWnd::OnScaleChanged(scale);
}

}  // namespace kit
