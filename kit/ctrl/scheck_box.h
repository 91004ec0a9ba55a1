#pragma once

// Check boxes and radio boxes: a box drawn at the left, vertically
// centred, and the text to its right.
//
// The box comes from "skin" (the window's background is drawn as usual and
// is not this skin). A skin with 8 states has the unchecked looks
// (normal, hover, pushed, disabled) followed by the checked ones; a skin
// with fewer states shows "checked" as its pushed state. Without a skin
// the control draws a plain box itself.
//
// SCheckBox ("check"): a tab stop; a click, Space or Enter toggles the
// check, then the command event fires (in a dialog Enter goes to the
// default button first). The state-changed event (check bit) comes first.

#include <string>

#include "kit/ctrl/sbutton.h"
#include "kit/skin/skin_obj.h"

namespace kit {

class SCheckBoxBase : public SButtonBase {
    SOUI_CLASS_NAME(SButtonBase, L"checkbase")

public:
    SCheckBoxBase();

    // The skin state the box shows for the window's current state.
    int GetBoxState() const;
    // The box's skin at the window's scale, or null.
    ISkinObj* GetBoxSkin() const;
    // Where the box goes in the client area.
    CRect GetBoxRect() const;

    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"skin", OnAttrSkin)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    // Space toggles it; Enter stays the dialog's.
    UINT OnGetDlgCode() const override { return DLGC_BUTTON; }
    void OnPaint(IRenderTarget* rt) override;
    // The look without a skin.
    virtual void DrawPlainBox(IRenderTarget* rt, const CRect& box) = 0;
    CSize BoxSize() const;
    int TextGap() const;
    HRESULT OnAttrSkin(const std::wstring& value, BOOL loading);

    std::wstring m_skinName;
};

class SCheckBox : public SCheckBoxBase {
    SOUI_CLASS_NAME(SCheckBoxBase, L"check")

public:
    void OnClick() override;
    BOOL IsTabStop() const override { return TRUE; }

protected:
    void DrawPlainBox(IRenderTarget* rt, const CRect& box) override;
};

}  // namespace kit
