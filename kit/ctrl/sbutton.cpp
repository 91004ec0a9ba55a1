#include "kit/ctrl/sbutton.h"

namespace kit {

void SButtonBase::OnClick() {
    FireCommand();
}

bool SButtonBase::OnAcceleratorPressed(const SAccelerator&) {
    if (!IsVisible(TRUE) || IsDisabled(TRUE)) return false;
    OnClick();
    return true;
}

void SButtonBase::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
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

SButton::SButton() {
    GetStyle().SetTextAlign(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace kit
