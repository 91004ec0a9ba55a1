/*
 * Replaces the drop-down's tooltip, once the base creation has succeeded, with one made by the
 * installed tooltip factory for this window, moving the loop's message filter from the old tooltip
 * to the new one.
 */
#include "uiext/combo/sdropdown_wnd_ex.h"

namespace kit {

SDropDownWndEx_ComboBox::SDropDownWndEx_ComboBox(ISDropDownOwner* pOwner)
    : SDropDownWnd_ComboBox(pOwner) {}

int SDropDownWndEx_ComboBox::OnCreate(LPCREATESTRUCT cs) {
    const int result = SDropDownWnd::OnCreate(cs);
    // Nothing changes when creation failed, when replacing is off or when there is no tooltip to
    // replace.
    if (result != 0 || !m_replaceToolTip || !GetToolTip()) return result;
    IToolTipFactory* factory = GetToolTipFactory();
    if (!factory) return result;
    SMessageLoop* loop = GetMsgLoop();
    IToolTip* old = GetToolTip();
    // The old tooltip is unhooked from the loop and from the window before it is destroyed, so
    // neither keeps a destroyed tooltip.
    if (loop) loop->RemoveMessageFilter(old);
    SetToolTip(nullptr);
    factory->DestroyToolTip(old);
    // When the factory makes no tooltip, the window is left without one.
    if (IToolTip* tip = factory->CreateToolTip(m_hWnd)) {
        SetToolTip(tip);
        if (loop) loop->AddMessageFilter(tip);
    }
    return result;
}

}  // namespace kit
