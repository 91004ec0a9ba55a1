#pragma once

// Push buttons and what every clickable control shares.
//
// SButtonBase: a left click (press and release inside) calls OnClick, as
// do Space (pressed look while held) and Enter when the control has the
// focus, and its accelerator. OnClick fires the command event
// (EVT_CMD, which a host turns into WM_COMMAND by id). It answers
// WM_GETDLGCODE as a push button, so that the host gives it Enter and Space
// before any accelerator or dialog default (a check box takes Space alone).
//
// SButton ("button"): text centred on one line; a tab stop, so Tab reaches
// it and Space or Enter presses it, in a dialog too (Enter is the default
// button's only while no button has the focus); a click focuses it only
// with "focusable". The state look (normal, hover, pushed, disabled) from its
// "skin" drawn by state.
// SImageButton ("imgbtn"): a button drawn by a 4-state skin; the checked
// state (set by code or the "checked" attribute) draws as pushed, which
// tab-like rows of image buttons use to mark the current one. Icon buttons
// (close boxes, spin arrows) are no tab stops unless "focusable".

#include "kit/wnd/swindow.h"

namespace kit {

class SButtonBase : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"buttonbase")

public:
    // What a click does; fires the command event by default.
    virtual void OnClick();
    bool OnAcceleratorPressed(const SAccelerator& accel) override;

    // clang-format off
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_GETDLGCODE(OnGetDlgCode)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_KEYUP(OnKeyUp)
    SOUI_MSG_MAP_END()
    // clang-format on

    // A disabled control whose style has no disabled text colour writes in
    // grey.
    void BeforePaint(IRenderTarget* rt, SPainter& painter) override;

protected:
    virtual UINT OnGetDlgCode() const { return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON; }
    void OnLButtonUp(UINT flags, CPoint pt) override;
    void OnKillFocus(SWND newFocus) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    void OnKeyUp(UINT vk, UINT repeat, UINT flags);

private:
    bool m_spaceDown = false;
};

class SButton : public SButtonBase {
    SOUI_CLASS_NAME(SButtonBase, L"button")

public:
    SButton();

    BOOL IsTabStop() const override { return TRUE; }

protected:
    // Without a skin or a background colour: a flat rounded face with a
    // border, lighter when hovered, darker when pushed, grey when disabled,
    // in the accent colour when focused.
    BOOL OnEraseBkgnd(IRenderTarget* rt) override;
};

class SImageButton : public SButton {
    SOUI_CLASS_NAME(SButton, L"imgbtn")

public:
    BOOL IsTabStop() const override { return IsFocusable(); }
};

}  // namespace kit
