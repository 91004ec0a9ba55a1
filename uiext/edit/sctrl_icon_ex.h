#pragma once

// SCtrlIConEx ("iconex"): the kit's icon control with "src2", an icon
// resource and its edge length in 100 % units ("ICON_LOGO:24"). The icon is
// loaded at that size times the window's scale, and again whenever the
// scale changes, so it stays sharp on high-DPI screens. Without a size part
// the icon keeps its own size. An icon set by code (SetIcon) is kept as it
// is across scale changes.

#include <string>

#include "kit/ctrl/sicon_wnd.h"

namespace kit {

class SCtrlIConEx : public SIconWnd {
    SOUI_CLASS_NAME(SIconWnd, L"iconex")

public:
    SCtrlIConEx();

    // Forgets the resource name, so scale changes no longer reload.
    void SetIcon(IBitmap* icon);
    const std::wstring& GetIconName() const { return m_iconName; }
    // In 100 % units; 0 when the icon keeps its own size.
    int GetIconSize() const { return m_iconSize; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src2", OnAttrSrc2)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnScaleChanged(int scale) override;
    HRESULT OnAttrSrc2(const std::wstring& value, BOOL loading);
    // The named icon at the size for `scale`; null when it does not load.
    SAutoRefPtr<IBitmap> LoadNamedIcon(int scale) const;

    std::wstring m_iconName;
    int m_iconSize = 0;
};

}  // namespace kit
