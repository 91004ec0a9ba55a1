#pragma once

// Drop-down windows: a host window that pops up under (or over) a control
// and goes away as soon as the user turns elsewhere.
//
// SDropDownWnd is an owned pop-up that never takes activation or the
// keyboard (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST): the window
// with the control keeps the focus, and the drop-down watches the messages
// of the loop its owner runs in (a message filter of the owner's
// GetMsgLoop):
//   - a mouse press on any other window ends it (IDCANCEL) and is consumed,
//     as the user only meant to close it;
//   - keys for other windows are passed to it, so its focused window (a
//     list) gets the arrows while the owner's host keeps the keyboard;
//   - the wheel over other windows is passed to it too;
// and it ends on Esc (IDCANCEL), on WM_CLOSE and when the application
// loses activation (WM_ACTIVATEAPP). Like every host it asks the tooltip
// factory for a tooltip at creation.
//
// The owner (ISDropDownOwner) hears OnCreateDropDown inside WM_CREATE,
// after the kit's creation, and OnDestroyDropDown at the start of
// WM_DESTROY, before the tree goes: it takes back what it lent the
// drop-down's root there.
//
// Lifetime: a drop-down is created on the heap and deletes itself after
// its final message (EndDropDown may run inside one of its own messages);
// hand it over with Create and forget it once OnDestroyDropDown ran.

#include <memory>

#include "kit/host/shost_wnd.h"
#include "kit/msg/message_loop.h"

namespace kit {

class SDropDownWnd;

class ISDropDownOwner {
public:
    virtual ~ISDropDownOwner() = default;
    // The window the drop-down belongs to (its host owns the pop-up).
    virtual SWindow* GetDropDownOwner() = 0;
    virtual void OnCreateDropDown(SDropDownWnd* pDropDown) = 0;
    virtual void OnDestroyDropDown(SDropDownWnd* pDropDown) = 0;
};

class SDropDownWnd : public SHostWnd, public IMessageFilter {
public:
    explicit SDropDownWnd(ISDropDownOwner* pOwner);
    ~SDropDownWnd() override;

    // Creates the pop-up at `rc` (screen coordinates), shown without
    // activation. On success the window owns itself; on failure the caller
    // still owns the object.
    virtual BOOL Create(const CRect& rc, void* lParam = nullptr);
    // Closes it with `code` (IDOK, IDCANCEL); only the first call counts.
    void EndDropDown(UINT code = IDCANCEL);
    UINT GetExitCode() const { return m_exitCode; }
    ISDropDownOwner* GetDropDownOwnerObj() const { return m_pOwner; }

    // --- IMessageFilter ---
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The loop of the owner's container (a modal dialog's own loop).
    SMessageLoop* GetMsgLoop() override;

    // clang-format off
    BEGIN_MSG_MAP_EX(SDropDownWnd)
        MSG_WM_CREATE(OnCreate)
        MSG_WM_DESTROY(OnDestroy)
        MSG_WM_CLOSE(OnClose)
        MESSAGE_HANDLER_EX(WM_KEYDOWN, OnKeyDownMsg)
        MESSAGE_HANDLER_EX(WM_SYSKEYDOWN, OnKeyDownMsg)
        MESSAGE_HANDLER_EX(WM_ACTIVATEAPP, OnActivateAppMsg)
        MESSAGE_HANDLER_EX(WM_PAINT, OnPaintFrame)
        CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
    // clang-format on

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnClose();
    // Esc ends it; a derived class takes more keys by overriding. `alt`:
    // the key came with Alt (WM_SYSKEYDOWN).
    virtual BOOL OnDropDownKey(UINT vk, BOOL alt);
    LRESULT OnKeyDownMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnActivateAppMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    // The tree, then a thin frame when the root draws no border of its own.
    LRESULT OnPaintFrame(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnFinalMessage(HWND hWnd) override;

    ISDropDownOwner* m_pOwner;
    UINT m_exitCode = IDCANCEL;
    bool m_ending = false;
    bool m_ownsSelf = false;
    // The owner heard OnCreateDropDown and is still to hear OnDestroyDropDown.
    bool m_notified = false;
    // The loop whose filters hold this window.
    SMessageLoop* m_filterLoop = nullptr;
};

// The drop-down of a combo box: its root holds the combo's list while it is
// open. Enter, F4, Alt+Up and Alt+Down end it with IDOK.
class SDropDownWnd_ComboBox : public SDropDownWnd {
public:
    using SDropDownWnd::SDropDownWnd;

protected:
    BOOL OnDropDownKey(UINT vk, BOOL alt) override;
};

}  // namespace kit
