#pragma once

// "icon": shows an icon (a bitmap the control holds a reference to) at its
// own size, centred in the client area and scaled down when the area is
// smaller. "src" names an image resource ("TYPE:name").

#include <string>

#include "kit/gfx/bitmap.h"
#include "kit/wnd/swindow.h"

namespace kit {

class SIconWnd : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"icon")

public:
    // Null clears it; the same icon again changes nothing.
    void SetIcon(IBitmap* icon);
    IBitmap* GetIcon() const { return m_icon.get(); }

    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src", OnAttrSrc)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    HRESULT OnAttrSrc(const std::wstring& value, BOOL loading);

    SAutoRefPtr<IBitmap> m_icon;
};

}  // namespace kit
