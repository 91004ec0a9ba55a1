/*
 * Creates, hidden, the shared STooltipCmn popup and registers it under key 0, then routes the
 * kit's tooltip calls through a map from control key to tooltip. UpdateTip goes to the control's
 * own entry or, failing that, to key 0. Message filtering, clearing and relaying go to every
 * registered entry. The factory hands the manager out as a raw pointer and takes ownership back in
 * DestroyToolTip.
 */
#include "uiext/tooltip/mgr_tooltip.h"

#include <vector>

#include "kit/host/shost_wnd.h"
#include "uiext/tooltip/tooltip_cmn.h"

namespace kit {

SMgrTooltip::SMgrTooltip(HWND host) : m_common(std::make_unique<STooltipCmn>(host)) {
    constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN | 0x3;
    constexpr DWORD kExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    // When the window cannot be created, the popup is still registered and its methods return
    // early through their IsWindow checks. WM_INITDIALOG is sent by hand so the popup finds its
    // text window.
    if (m_common->CreateEx(nullptr, kStyle, kExStyle, 0, 0, 0, 0)) {
        m_common->SendMessage(WM_INITDIALOG);
        m_common->ShowWindow(SW_HIDE);
    }
    m_tips[0] = m_common.get();
}

SMgrTooltip::~SMgrTooltip() {
    // The map is emptied before the popup window is destroyed, so no entry points at it during
    // destruction.
    m_tips.clear();
    if (m_common->IsWindow()) m_common->DestroyWindow();
}

STooltipCmn* SMgrTooltip::GetCommonTip() const {
    return m_common->IsWindow() ? m_common.get() : nullptr;
}

BOOL SMgrTooltip::PreTranslateMessage(MSG* pMsg) {
    // Iterates over a copy, so a tooltip that registers or removes keys while handling the call
    // cannot invalidate the loop.
    const auto tips = m_tips;
    for (const auto& [key, tip] : tips) {
        if (tip && tip->PreTranslateMessage(pMsg)) return TRUE;
    }
    return FALSE;
}

void SMgrTooltip::UpdateTip(const TIPID& id, const CRect& rect, LPCWSTR text, int scale) {
    auto found = m_tips.find(id.dwHi);
    // A control with no entry of its own falls back to the shared popup. If key 0 was removed, the
    // update is dropped.
    if (found == m_tips.end()) found = m_tips.find(0);
    if (found != m_tips.end() && found->second) found->second->UpdateTip(id, rect, text, scale);
}

void SMgrTooltip::ClearTip() {
    const auto tips = m_tips;
    for (const auto& [key, tip] : tips) {
        if (tip) tip->ClearTip();
    }
}

void SMgrTooltip::RelayEvent(const MSG* msg) {
    const auto tips = m_tips;
    for (const auto& [key, tip] : tips) {
        if (tip) tip->RelayEvent(msg);
    }
}

void SMgrTooltip::SetTooltipFor(SWindow* control, IToolTip* tip, bool recursive) {
    if (!control) return;
    if (recursive) {
        // Children that have children recurse, and the recursion registers them too at its end;
        // leaf children are registered directly.
        for (SWindow* child = control->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (child->GetFirstChild()) {
                SetTooltipFor(child, tip, true);
            } else {
                m_tips[child->GetSwnd()] = tip;
            }
        }
    }
    m_tips[control->GetSwnd()] = tip;
}

IToolTip* SMgrTooltip::SetTooltipForKey(SWND key, IToolTip* tip) {
    // operator[] inserts an empty slot for a new key, so the returned previous tooltip is null
    // then.
    IToolTip*& slot = m_tips[key];
    IToolTip* previous = slot;
    slot = tip;
    return previous;
}

void SMgrTooltip::RemoveKey(SWND key) {
    m_tips.erase(key);
}

IToolTip* ToolTipFactory::CreateToolTip(HWND host) {
    const SHostWnd* window = SHostWnd::FromHwnd(host);
    if (window && window->GetWindowText() == kTooltipTemplateTitle) return nullptr;
    // The kit hands it back through DestroyToolTip.
    return std::make_unique<SMgrTooltip>(host).release();
}

void ToolTipFactory::DestroyToolTip(IToolTip* tip) {
    if (auto* mgr = dynamic_cast<SMgrTooltip*>(tip)) {
        // The unique_ptr deletes the manager at the end of this block; any other IToolTip fails
        // the cast and is not touched.
        const std::unique_ptr<SMgrTooltip> owned(mgr);
    }
}

}  // namespace kit
