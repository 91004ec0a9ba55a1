/*
 * Turns mouse, keyboard and accelerator input into one OnClick, which by default fires the command
 * event, and draws the plain button face. Space works in two steps: OnKeyDown sets m_spaceDown and
 * the pushed state, then OnKeyUp or OnKillFocus clears both. Only the key-up clicks, so losing the
 * focus in between cancels the press. The pushed look and the mouse-up check share the same
 * WndState_PushDown bit.
 */
#include "kit/ctrl/sbutton.h"

#include "kit/ctrl/plain_look.h"
#include "kit/gfx/render_target.h"

namespace kit {

void SButtonBase::OnClick() {
    FireCommand();
}

bool SButtonBase::OnAcceleratorPressed(const SAccelerator&) {
    // A hidden or disabled control declines the accelerator by returning false.
    if (!IsVisible(TRUE) || IsDisabled(TRUE)) return false;
    OnClick();
    return true;
}

void SButtonBase::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
    // Only a release that follows a press on this control counts. The pushed bit is cleared first,
    // and the click also needs the pointer still inside the window.
    if (!(GetState() & WndState_PushDown)) return;
    ModifyState(0, WndState_PushDown, TRUE);
    if (GetWindowRect().PtInRect(pt) && !IsDisabled(TRUE)) OnClick();
}

void SButtonBase::OnKillFocus(SWND newFocus) {
    // A Space held while the focus leaves is no click.
    if (m_spaceDown) {
        m_spaceDown = false;
        ModifyState(0, WndState_PushDown, TRUE);
    }
    SWindow::OnKillFocus(newFocus);
}

void SButtonBase::OnKeyDown(UINT vk, UINT, UINT) {
    if (IsDisabled(TRUE)) {
        SetMsgHandled(FALSE);
        return;
    }
    if (vk == VK_SPACE) {
        // Auto-repeat keeps it pressed; the release clicks.
        m_spaceDown = true;
        ModifyState(WndState_PushDown, 0, TRUE);
    } else if (vk == VK_RETURN) {
        OnClick();
    } else {
        SetMsgHandled(FALSE);
    }
}

void SButtonBase::OnKeyUp(UINT vk, UINT, UINT) {
    if (vk != VK_SPACE || !m_spaceDown) {
        SetMsgHandled(FALSE);
        return;
    }
    m_spaceDown = false;
    ModifyState(0, WndState_PushDown, TRUE);
    if (!IsDisabled(TRUE)) OnClick();
}

void SButtonBase::BeforePaint(IRenderTarget* rt, SPainter& painter) {
    SWindow::BeforePaint(rt, painter);
    // The plain grey applies only when the style leaves the text colour for state 3 (disabled)
    // unset.
    if (IsDisabled(TRUE) && GetStyle().GetTextColor(3) == CR_INVALID) {
        rt->SetTextColor(plain::kDisabledText);
    }
}

SButton::SButton() {
    GetStyle().SetTextAlign(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

BOOL SButton::OnEraseBkgnd(IRenderTarget* rt) {
    if (GetBkgndSkin() || GetStyle().GetBkgndColor() != CR_INVALID) {
        return SButtonBase::OnEraseBkgnd(rt);
    }
    const int scale = GetScale();
    const CSize radius(plain::Scaled(4, scale), plain::Scaled(4, scale));
    CRect face = GetClientRect();
    COLORREF fill = plain::kWhite;
    COLORREF border = plain::kBorderLight;
    // State index 1 is hover, 2 is pushed and 3 is disabled; anything else gets the white normal
    // face. At scale 150 the radius is 6 px and the pen 2 px.
    switch (GetStateIndex()) {
        case 1:
            fill = plain::kHoverFill;
            border = plain::kAccent;
            break;
        case 2:
            fill = plain::kPressedFill;
            border = plain::kAccentDark;
            break;
        case 3:
            fill = plain::kDisabledFill;
            border = plain::kDisabled;
            break;
        default:
            break;
    }
    if (IsFocused() && !IsDisabled(TRUE)) border = plain::kAccent;
    rt->FillRoundRect(face, radius, fill);
    rt->DrawRoundRect(face, radius, border, plain::Pen(scale));
    return TRUE;
}

}  // namespace kit
