/*
 * Lets a title-bar area move or maximise its host window by sending the host system commands. Both
 * handlers reach the host through the container and do nothing when there is none.
 */
#include "kit/ctrl/scaption.h"

#include "kit/host/shost_wnd.h"
#include "kit/msg/native_window.h"

namespace kit {

SCaption::SCaption() = default;

void SCaption::OnLButtonDown(UINT, CPoint) {
    ISwndContainer* container = GetContainer();
    const HWND host = container ? container->GetHostHwnd() : nullptr;
    if (!host) return;
    if (const SHostWnd* wnd = SHostWnd::FromHwnd(host); wnd && wnd->IsZoomed()) return;
    ::kit::SendMessage(host, WM_SYSCOMMAND, SC_DRAGMOVE, 0);
}

void SCaption::OnLButtonDbClk(UINT, CPoint) {
    ISwndContainer* container = GetContainer();
    const HWND host = container ? container->GetHostHwnd() : nullptr;
    const SHostWnd* wnd = host ? SHostWnd::FromHwnd(host) : nullptr;
    // A host that is not resizable ignores the double-click; otherwise it toggles between
    // maximised and restored.
    if (!wnd || !wnd->GetHostAttr().IsResizable()) return;
    ::kit::SendMessage(host, WM_SYSCOMMAND, wnd->IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

}  // namespace kit
