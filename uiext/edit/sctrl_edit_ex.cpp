/*
 * The edit's editing state follows its focus: SetEditing flips the checked state, hooks or unhooks
 * the host's message loop, fires the change event and registers or drops the end key. While
 * hooked, PreTranslateMessage ends editing on a left press outside the control, and
 * OnAcceleratorPressed ends it on the end key. OnAttrAccel swaps the key without leaving the old
 * one registered. OnDestroy and the destructor unhook the loop, so no filter pointer outlives the
 * control.
 */
#include "uiext/edit/sctrl_edit_ex.h"

#include "kit/host/shost_wnd.h"

namespace kit {

namespace {

// A host's client point in screen coordinates; false without the host.
bool ToScreen(HWND hwnd, CPoint& pt) {
    // Fails when the window belongs to no host, and the callers then leave the message alone.
    const SHostWnd* host = SHostWnd::FromHwnd(hwnd);
    if (!host) return false;
    pt = host->ClientToScreen(pt);
    return true;
}

}  // namespace

SCtrlEditEx::SCtrlEditEx() {
    AddEvent(SEvtEditStateChanged::EventID, SEvtEditStateChanged::EventName());
}

SCtrlEditEx::~SCtrlEditEx() {
    // Unhooks here too, so the loop never keeps a filter pointer to a destroyed control when
    // OnDestroy did not run.
    WatchLoop(false);
}

IAcceleratorMgr* SCtrlEditEx::AccelMgr() const {
    ISwndContainer* container = GetContainer();
    return container ? container->GetAcceleratorMgr() : nullptr;
}

void SCtrlEditEx::WatchLoop(bool watch) {
    // Always drops the current hook first, so calling with true twice leaves one filter, not two.
    if (m_watchedLoop) {
        m_watchedLoop->RemoveMessageFilter(this);
        m_watchedLoop = nullptr;
    }
    if (!watch) return;
    ISwndContainer* container = GetContainer();
    m_watchedLoop = container ? container->GetMsgLoop() : nullptr;
    if (m_watchedLoop) m_watchedLoop->AddMessageFilter(this);
}

void SCtrlEditEx::SetEditing(bool editing) {
    m_editing = editing;
    // Sets or clears WndState_Check and repaints, so skins can draw the editing look.
    ModifyState(editing ? WndState_Check : 0, editing ? 0 : WndState_Check, TRUE);
    WatchLoop(editing);
    SEvtEditStateChanged evt(this);
    evt.nEditing = editing ? 1 : 0;
    FireEvent(evt);
    // Without an end key only the state and the event change.
    if (m_endKey.IsEmpty()) return;
    if (IAcceleratorMgr* mgr = AccelMgr()) {
        if (editing) {
            mgr->RegisterAccelerator(m_endKey, this);
        } else {
            mgr->UnregisterAccelerator(m_endKey, this);
        }
    }
}

void SCtrlEditEx::OnSetFocus(SWND oldFocus) {
    SEdit::OnSetFocus(oldFocus);
    SetEditing(true);
}

void SCtrlEditEx::OnKillFocus(SWND newFocus) {
    SEdit::OnKillFocus(newFocus);
    SetEditing(false);
}

void SCtrlEditEx::OnDestroy() {
    WatchLoop(false);
    // Drops the key unconditionally; when not editing it was never registered.
    if (IAcceleratorMgr* mgr = AccelMgr(); mgr && !m_endKey.IsEmpty()) {
        mgr->UnregisterAccelerator(m_endKey, this);
    }
    SEdit::OnDestroy();
}

BOOL SCtrlEditEx::PreTranslateMessage(MSG* pMsg) {
    // Only left presses while editing matter; every path returns FALSE, so the press still reaches
    // its window.
    if (!m_editing || !pMsg || pMsg->message != WM_LBUTTONDOWN) return FALSE;
    ISwndContainer* container = GetContainer();
    if (!container) return FALSE;
    // The press comes in the client coordinates of the window it was sent to, while the control's
    // rectangle is in its host's client coordinates, so both go to screen coordinates before the
    // hit test.
    CPoint press(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
    CPoint corner = GetWindowRect().TopLeft();
    if (!ToScreen(pMsg->hwnd, press) || !ToScreen(container->GetHostHwnd(), corner)) return FALSE;
    const CRect screenRect(corner, GetWindowRect().Size());
    // A press inside the control, or in another host window that misses the rectangle in screen
    // terms, is judged only by screen position.
    if (!screenRect.PtInRect(press)) KillFocus();
    return FALSE;
}

bool SCtrlEditEx::OnAcceleratorPressed(const SAccelerator& accel) {
    // Returns true for the end key even when not editing, so it never reaches anything else.
    if (accel != m_endKey) return SEdit::OnAcceleratorPressed(accel);
    if (m_editing) KillFocus();
    return true;
}

HRESULT SCtrlEditEx::OnAttrAccel(const std::wstring& value, BOOL) {
    // Unregisters the old key while still editing, before it is replaced, so the manager keeps no
    // stale key.
    if (IAcceleratorMgr* mgr = AccelMgr(); mgr && m_editing && !m_endKey.IsEmpty()) {
        mgr->UnregisterAccelerator(m_endKey, this);
    }
    // Longer text is no key.
    const auto parsed = value.size() < 100 ? SAccelerator::Parse(value) : std::nullopt;
    // A value that does not parse, or one of 100 characters or more, leaves an empty key, which
    // nothing registers.
    m_endKey = parsed.value_or(SAccelerator());
    if (IAcceleratorMgr* mgr = AccelMgr(); mgr && m_editing && !m_endKey.IsEmpty()) {
        mgr->RegisterAccelerator(m_endKey, this);
    }
    return S_FALSE;
}

HRESULT SCtrlEditEx::OnAttrAlign(const std::wstring& value, BOOL loading) {
    const HRESULT style = GetStyle().SetAttribute(L"align", value, loading);
    const HRESULT para = SEdit::SetAttribute(L"align", value, loading);
    // Both setters run even when the style's fails; its failure is reported first, otherwise the
    // paragraph result.
    return FAILED(style) ? style : para;
}

HRESULT SCtrlEditEx::OnAttrColorTextDisable(const std::wstring& value, BOOL loading) {
    const HRESULT hr = GetStyle().SetAttribute(L"colorTextDisable", value, loading);
    if (FAILED(hr)) return hr;
    // Takes effect at once only while disabled; otherwise OnEnableMsg applies it on the next
    // WM_ENABLE.
    if (IsDisabled(TRUE)) SetDefaultTextColor(GetStyle().GetTextColor(3));
    return S_OK;
}

LRESULT SCtrlEditEx::OnEnableMsg(UINT, WPARAM wParam, LPARAM) {
    // Text colour index 0 is used when enabled and 3 when disabled, the same index
    // colorTextDisable fills.
    SetDefaultTextColor(GetStyle().GetTextColor(wParam ? 0 : 3));
    // The kit goes on with it.
    SetMsgHandled(FALSE);
    return 0;
}

void SCtrlEditEx::OnPaint(IRenderTarget* rt) {
    const COLORREF own = GetStyle().GetTextColor(3);
    // Without a disabled colour, or when enabled, painting is left to the edit.
    if (!IsDisabled(TRUE) || own == CR_INVALID) {
        SEdit::OnPaint(rt);
        return;
    }
    // Keeps 70 % of the colour's top byte as alpha, for example 0xFF gives 255 * 7 / 10 = 178
    // (0xB2), with the RGB bytes unchanged.
    const auto alpha = static_cast<COLORREF>(((own >> 24) & 0xFF) * 7 / 10);
    const COLORREF saved = SetDefaultTextColor((own & 0x00FFFFFFu) | (alpha << 24));
    SEdit::OnPaint(rt);
    // Restores the undimmed colour so repeated paints never dim it further.
    SetDefaultTextColor(saved);
}

}  // namespace kit
