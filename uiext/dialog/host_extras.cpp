/*
 * Implements SHostExtras, the helper each window base owns. It holds a style pool made at
 * construction and popped from the application's pools on destruction. It also keeps part handles
 * that are looked up again for each message, and a tooltip manager swapped in after the kit's
 * WM_CREATE and dropped at WM_DESTROY. ReflectNotifications sends native child notifications back
 * to the child.
 */
#include "uiext/dialog/host_extras.h"

#include <algorithm>

#include "kit/app/style_pool_mgr.h"
#include "kit/app/theme_style.h"
#include "kit/msg/screen_service.h"
#include "uiext/helpers/window_text.h"
#include "uiext/tooltip/mgr_tooltip.h"

namespace kit {

SHostExtras::SHostExtras(SHostWnd& host)
    : m_host(host), m_pool(SAutoRefPtr<SStylePool>::Adopt(new SStylePool())) {}

SHostExtras::~SHostExtras() {
    // Popped unconditionally, so a pool pushed by ApplyTheme does not stay in the application's
    // list after this object.
    SStylePoolMgr::Instance().PopStylePool(m_pool.get());
    m_parts.clear();
}

void SHostExtras::AddPart(SWindow* part) {
    // Duplicates are not checked, so a part added twice is offered an unhandled message twice.
    if (part) m_parts.push_back(part->GetSwnd());
}

void SHostExtras::RemovePart(SWindow* part) {
    if (!part) return;
    const auto found = std::find(m_parts.begin(), m_parts.end(), part->GetSwnd());
    if (found != m_parts.end()) m_parts.erase(found);
}

bool SHostExtras::OfferToParts(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Messages below WM_USER stay with the host unless they are copy data, commands or timers;
    // WM_TIMER goes to the parts, WM_PAINT does not.
    if (msg != WM_COPYDATA && msg != WM_COMMAND && msg != WM_TIMER && msg < WM_USER) return false;
    LRESULT answer = 0;
    if (!ForwardToParts(msg, wParam, lParam, answer)) return false;
    // The part's own answer is dropped: 1 for copy data tells the sender it arrived, 0 for
    // everything else.
    result = msg == WM_COPYDATA ? 1 : 0;
    return true;
}

bool SHostExtras::ForwardToParts(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // A part may add or remove parts while it handles the message.
    const std::vector<SWND> parts = m_parts;
    for (const SWND swnd : parts) {
        // A part destroyed since it was added no longer resolves and is skipped; keep holds a
        // reference so the part survives its own handling.
        SWindow* part = SWindowMgr::GetWindow(swnd);
        if (!part) continue;
        SAutoRefPtr<SWindow> keep(part);
        BOOL handled = FALSE;
        const LRESULT answer = part->SendSwndMessage(msg, wParam, lParam, &handled);
        if (handled) {
            result = answer;
            return true;
        }
    }
    return false;
}

void SHostExtras::ApplyTheme(SXmlNode layoutTop) {
    SStylePoolMgr& pools = SStylePoolMgr::Instance();
    // A repeated call first empties and pops the pool, so classes from an earlier layout do not
    // linger.
    if (m_pool->Count() > 0) {
        m_pool->Clear();
        pools.PopStylePool(m_pool.get());
    }
    // A null node leaves the pool empty and out of the application's list.
    if (!layoutTop) return;
    ApplyThemeStyle(layoutTop.Child(L"themeStyle"), m_pool.get());
    // Only a pool holding classes is pushed.
    if (m_pool->Count() > 0) pools.PushStylePool(m_pool.get());
}

void SHostExtras::SwapToolTip(SMessageLoop* loop) {
    // After SetOwnToolTip(false) the kit's tooltip stays.
    if (!m_ownToolTip) return;
    IToolTip* made = m_host.GetToolTip();
    if (!made) return;
    // The kit's tooltip leaves the loop's filters before the factory destroys it, and the new
    // manager enters them only once the host uses it.
    if (loop) loop->RemoveMessageFilter(made);
    m_host.SetToolTip(nullptr);
    if (IToolTipFactory* factory = GetToolTipFactory()) factory->DestroyToolTip(made);
    m_tooltip = std::make_unique<SMgrTooltip>(m_host.GetHwnd());
    m_host.SetToolTip(m_tooltip.get());
    if (loop) loop->AddMessageFilter(m_tooltip.get());
}

void SHostExtras::DropToolTip(SMessageLoop* loop) {
    // Does nothing unless the host still uses the manager made here.
    if (!m_tooltip || m_host.GetToolTip() != m_tooltip.get()) return;
    if (loop) loop->RemoveMessageFilter(m_tooltip.get());
    m_host.SetToolTip(nullptr);
    m_tooltip.reset();
}

void SHostExtras::OnDisplayChange(int screenWidth, int screenHeight) {
    CRect rect = m_host.GetWindowRect();
    const CSize minSize = m_host.GetHostAttr().GetMinSize(m_host.GetScale());
    if (minSize.cx > 0 && minSize.cy > 0 && rect.Height() < minSize.cy) {
        if (rect.Width() < minSize.cx) {
            rect.right = rect.left + std::min(minSize.cx, screenWidth);
        }
        rect.bottom = rect.top + std::min(minSize.cy, screenHeight);
    }
    // A window left off a screen that went away or shrank comes back.
    if (IScreenService* screens = GetScreenService()) {
        ScreenInfo screen;
        // A screen with an empty work area is ignored. When FitRectInto gives false, the rectangle
        // is clamped: with work (0,0)-(1920,1040), a 400-wide window at left 1800 moves to left
        // 1520.
        if (NearestScreen(screens->GetScreens(), rect, screen) && !screen.workArea.IsRectEmpty()) {
            const CRect work = screen.workArea;
            if (!ShareCode::FitRectInto(&rect, &work)) {
                rect.MoveToXY(std::max(work.left, std::min(rect.left, work.right - rect.Width())),
                              std::max(work.top, std::min(rect.top, work.bottom - rect.Height())));
            }
        }
    }
    // MoveWindow only when something changed.
    if (rect != m_host.GetWindowRect()) {
        m_host.MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
    }
}

bool ReflectNotifications(HWND self, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The WM_CTLCOLOR messages form one contiguous range from message box to static.
    const bool ctlColor = msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC;
    if (!ctlColor && msg != WM_COMMAND && msg != WM_HSCROLL && msg != WM_VSCROLL &&
        msg != WM_VKEYTOITEM && msg != WM_CHARTOITEM) {
        return false;
    }
    // Menus and accelerators send WM_COMMAND with lParam 0: that goes on.
    const HWND child = reinterpret_cast<HWND>(lParam);
    // The host itself and handles that are no window are not reflected.
    if (!child || child == self || !IsWindow(child)) return false;
    const LRESULT answer = SendMessage(child, OCM_BASE + msg, wParam, lParam);
    // A colour message counts only when the child answers with a brush.
    if (ctlColor && answer == 0) return false;
    result = answer;
    return true;
}

}  // namespace kit
