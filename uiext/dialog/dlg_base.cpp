/*
 * Runs the program's modal dialogs on top of the kit's dialog. DoModal registers the dialog with
 * CMgrDlgRecall and, for a visible owner, lays a mask window (an SDlgBaseWnd) over it. It then
 * runs the kit's modal loop with the mask as parent, and afterwards removes the mask and gives the
 * owner back. A repeating timer started at WM_INITDIALOG calls FollowOwner, which recomputes the
 * rectangle through GetMaskRect and moves the mask when it differs. m_inModalRun decides which
 * message loop filters the tooltip manager, and m_extras supplies theme styles, tooltip swapping,
 * part forwarding and display-change handling to ProcessWindowMessage.
 */
#include "uiext/dialog/dlg_base.h"

#include "kit/app/application.h"
#include "kit/menu/smenu_ex.h"
#include "kit/msg/modal_runs.h"
#include "kit/msg/timer_source.h"
#include "uiext/dialog/dlg_base_wnd.h"

namespace kit {

namespace {

// Pixels added on each side of a non-layered owner's rectangle when the owner gives no margins; an
// owner at (100,100)-(500,400) gets a mask at (93,93)-(507,407).
constexpr int kUnlayeredMaskGrowth = 7;

// Only kit host windows are activated; any other handle, the desktop sentinel included, is left
// alone.
void BringToFront(HWND window) {
    if (SHostWnd* host = SHostWnd::FromHwnd(window)) host->SetForegroundWindow();
}

}  // namespace

// m_extras keeps a reference to this dialog as its host for tooltip, part and display work.
SDlgBase::SDlgBase(const std::wstring& layout) : SHostDialog(layout), m_extras(*this) {}

SDlgBase::~SDlgBase() {
    // While this is still an SDlgBase, so that WM_DESTROY drops the tooltip
    // manager from the right loop.
    if (IsWindow()) DestroyWindow();
    // Mode 1 takes only this dialog out, so destroying an object that is still registered does not
    // recall the dialogs opened after it.
    CMgrDlgRecall::Instance().RemoveWithMode(this, 1);
    // Released last, after the dialog window it owned during a masked run is already gone.
    m_mask.reset();
}

SMessageLoop* SDlgBase::GetMsgLoop() {
    // During the run the kit dialog's own loop pumps messages, so the tooltip filter added at
    // WM_CREATE goes there; outside it the application's loop is used, or null without an
    // application.
    if (m_inModalRun) return SHostDialog::GetMsgLoop();
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetMsgLoop() : nullptr;
}

BOOL SDlgBase::InitFromXml(SXmlNode xmlNode) {
    // Theme styles are pushed before the kit builds the layout, so class names in the children
    // resolve against this dialog's pool.
    m_extras.ApplyTheme(xmlNode);
    return SHostDialog::InitFromXml(xmlNode);
}

INT_PTR SDlgBase::DoModal(HWND owner) {
    // After the program's end nothing opens, not even the mask.
    if (ModalRunsEnded()) return ModalRunsEndCode();
    // An open menu would stay over the mask and take the keys.
    SMenuEx::EndMenu();
    CMgrDlgRecall& registry = CMgrDlgRecall::Instance();
    // Push disables every registered window before the owner is chosen, a registered owner
    // included.
    registry.Push(this);
    // The desktop sentinel is never a window, so the run gets no parent for it.
    HWND parent = owner == GetDesktopWindow() ? nullptr : owner;
    const SHostWnd* ownerHost = SHostWnd::FromHwnd(owner);
    bool masked = false;
    // The mask needs a visible kit host as owner; when LayMask fails, the dialog keeps the owner
    // (or null) as parent.
    if (m_maskEnabled && ownerHost && ownerHost->IsWindowVisible() && LayMask(owner)) {
        masked = true;
        parent = m_mask->GetHwnd();
    }

    // The flag covers exactly the kit run, so WM_CREATE and WM_DESTROY sent inside it get the
    // dialog's own loop from GetMsgLoop.
    m_inModalRun = true;
    const INT_PTR code = SHostDialog::DoModal(parent);
    m_inModalRun = false;
    // A run that never started leaves nothing behind in the registry.
    if (registry.Contains(this)) registry.RemoveWithMode(this, 1);

    if (masked) {
        StopDelayTimer(m_hWnd, TIMER_MASK_FOLLOW);
        // The mask window may already be gone; the shared pointer is released either way.
        if (m_mask->IsWindow()) {
            m_mask->ShowWindow(SW_HIDE);
            m_mask->DestroyWindow();
        }
        m_mask.reset();
        // A registered owner stays disabled while another dialog is open.
        if (!registry.IsRegisteredWindow(owner) || registry.IsEmpty()) {
            // An unregistered owner is always enabled again here, since LayMask disabled it
            // directly.
            EnableHostWindow(owner, true);
        }
        // Activating a host also gives it back the keyboard.
        BringToFront(owner);
    }
    return code;
}

INT_PTR SDlgBase::DoModalToOwner() {
    const CMgrDlgRecall& registry = CMgrDlgRecall::Instance();
    HWND owner = registry.GetOwnerWindow();
    // The registry's last window is taken even when hidden or minimised, so the dialog still gets
    // a real owner when none is shown normally.
    if (owner == GetDesktopWindow() && !registry.GetWindows().empty()) {
        owner = registry.GetWindows().back();
    }
    return DoModal(owner);
}

void SDlgBase::EndDialog(INT_PTR code) {
    // Stops the mask timer and leaves the registry before the kit ends the run; Remove uses the
    // registry's mode, 0 as it starts, so dialogs opened after this one are recalled first with
    // 100.
    if (m_mask) StopDelayTimer(m_hWnd, TIMER_MASK_FOLLOW);
    CMgrDlgRecall::Instance().Remove(this);
    SHostDialog::EndDialog(code);
}

int SDlgBase::Recall() {
    // The registry has already taken this dialog out when it calls Recall, so the Remove inside
    // EndDialog finds nothing and changes nothing.
    EndDialog(IDRECALL);
    return IDRECALL;
}

bool SDlgBase::LayMask(HWND owner) {
    // m_owner must be set before GetMaskRect, which reads it.
    m_owner = owner;
    CRect rect;
    int radiusX = -1;
    int radiusY = -1;
    GetMaskRect(rect, radiusX, radiusY);
    m_mask = std::make_shared<SDlgBaseWnd>(L"LAYOUTGLOBAL:dlg_mask");
    if (!m_mask->CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, 0, rect.left, rect.top, rect.Width(),
                          rect.Height())) {
        m_mask.reset();
        return false;
    }
    // Radii of -1 on both axes mean no rounded corners; otherwise bg_mask gets them as "x,y", so 8
    // and -1 give "8,-1".
    if (radiusX != -1 || radiusY != -1) {
        if (SWindow* bg = m_mask->FindChildByName(L"bg_mask")) {
            bg->SetAttribute(L"round", std::to_wstring(radiusX) + L"," + std::to_wstring(radiusY),
                             FALSE);
        }
    }
    m_mask->ShowWindow(SW_SHOWNOACTIVATE);
    // The owner is disabled only once the mask exists; a failed creation returns false with m_mask
    // null and the owner untouched.
    EnableHostWindow(owner, false);
    m_mask->EnableWindow(FALSE);
    return true;
}

void SDlgBase::GetMaskRect(CRect& rect, int& radiusX, int& radiusY) const {
    // An unanswered query leaves keepRect false and info at its defaults (radii -1, no margins).
    // Owner margins take precedence; without them a layered owner or keepRect true keeps the
    // window rectangle, and any other owner gets 7 more pixels per side. Without a host for
    // m_owner the rectangle starts empty.
    const SHostWnd* owner = SHostWnd::FromHwnd(m_owner);
    const bool layered = owner && owner->GetHostAttr().IsTranslucent();
    bool keepRect = false;
    MaskFrameInfo info;
    ::kit::SendMessage(m_owner, WM_QUERY_MASK_FRAME, reinterpret_cast<WPARAM>(&keepRect),
                       reinterpret_cast<LPARAM>(&info));
    radiusX = info.radiusX;
    radiusY = info.radiusY;
    rect = owner ? owner->GetWindowRect() : CRect();
    if (info.hasMargins) {
        rect = CRect(rect.left - info.left, rect.top - info.top, rect.right + info.right,
                     rect.bottom + info.bottom);
    } else if (!layered && !keepRect) {
        rect = CRect(rect.left - kUnlayeredMaskGrowth, rect.top - kUnlayeredMaskGrowth,
                     rect.right + kUnlayeredMaskGrowth, rect.bottom + kUnlayeredMaskGrowth);
    }
}

void SDlgBase::FollowOwner() {
    CRect rect;
    int radiusX = -1;
    int radiusY = -1;
    GetMaskRect(rect, radiusX, radiusY);
    // Moved only when the rectangle changed, without activation or z-order change; the radii are
    // not applied again.
    if (rect != m_mask->GetWindowRect()) {
        m_mask->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void SDlgBase::OnBaseInitDialog() {
    StartDelayTimer(m_hWnd, TIMER_MASK_FOLLOW, kMaskFollowMs);
    if (IsDpiScalingOn()) {
        // The handler never reports handled, so its result is dropped.
        LRESULT ignored = 0;
        SDpiHandler<SDlgBase>::ProcessWindowMessage(m_hWnd, WM_INITDIALOG, 0, 0, ignored);
    }
}

BOOL SDlgBase::OnHostKey(UINT vk, WORD modifiers, UINT dlgCode) {
    // The kit's key handling comes first; only an unhandled Esc with no modifiers sends WM_CLOSE.
    if (SHostDialog::OnHostKey(vk, modifiers, dlgCode)) return TRUE;
    if (vk == VK_ESCAPE && modifiers == 0) {
        SendMessage(WM_CLOSE);
        return TRUE;
    }
    return FALSE;
}

BOOL SDlgBase::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& lResult, DWORD dwMsgMapID) {
    // Alternate message maps go straight to the kit. Otherwise the order is reflection to native
    // children, this class's cases, the parts, the kit's dialog, and last the DPI handler.
    if (dwMsgMapID != 0) {
        return SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
    if (ReflectNotifications(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
    switch (uMsg) {
        case WM_CREATE:
            // The kit makes its tooltip during its WM_CREATE, so the swap must follow it; a result
            // of -1 means creation is refused, and no swap happens.
            if (!SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) {
                lResult = 0;
            }
            if (lResult != -1) m_extras.SwapToolTip(GetMsgLoop());
            return TRUE;
        case WM_DESTROY:
            // Breaks after dropping the tooltip so the kit still handles WM_DESTROY.
            m_extras.DropToolTip(GetMsgLoop());
            break;
        case WM_INITDIALOG:
            // Breaks rather than returning, so the kit and then the DPI handler still see
            // WM_INITDIALOG.
            StartDelayTimer(m_hWnd, TIMER_MASK_FOLLOW, kMaskFollowMs);
            break;
        case WM_DISPLAYCHANGE:
            // The new screen width is in the low word of lParam and the height in the high word.
            m_extras.OnDisplayChange(LOWORD(lParam), HIWORD(lParam));
            lResult = 0;
            return TRUE;
        case WM_TIMER:
            // Other timers, and this one without a mask, go on to the parts and the kit.
            if (wParam == TIMER_MASK_FOLLOW && m_mask) {
                FollowOwner();
                lResult = 0;
                return TRUE;
            }
            break;
        default:
            break;
    }
    if (m_extras.OfferToParts(uMsg, wParam, lParam, lResult)) return TRUE;
    if (SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
    if (IsDpiScalingOn()) {
        return SDpiHandler<SDlgBase>::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult);
    }
    return FALSE;
}

}  // namespace kit
