#pragma once

// A modal dialog: a host window with its own message loop.
//
//   CMyDlg dlg;                       // a SHostDialog with a layout
//   const INT_PTR answer = dlg.DoModal(owner);
//
// DoModal creates the window owned by `owner` (unless it exists), centres it
// on the owner, sends WM_INITDIALOG, disables the owner, shows the dialog and
// runs the dialog's loop until EndDialog; then it enables the owner again
// (when it disabled it), brings it to the front, hides and destroys the
// dialog and returns the code given to EndDialog. Dialogs nest: a dialog
// opened from a dialog runs its loop inside the outer one's.
//
// The dialog's own handling, reached when a derived class leaves a message or
// event alone: command events from windows with the ids IDOK (1), IDCANCEL
// (2) and IDCLOSE (8) end the dialog with that id; WM_CLOSE ends it with
// IDCANCEL; Esc and Enter that no accelerator took click the visible,
// enabled window with id IDCANCEL or IDOK, when there is one (unless the
// focused window wants every key, as a multi-line edit does Enter, or is a
// button, which Enter presses itself: see SHostWnd); Esc
// without such a window sends WM_CLOSE. A quit request
// (PostQuitMessage) during the run ends the dialog with the quit code and is
// passed on to the loop around it; so does the program's end
// (EndModalRuns, kit/msg/modal_runs.h), after which DoModal opens nothing
// and returns the end's code at once.

#include <memory>

#include "kit/host/shost_wnd.h"

namespace kit {

class SHostDialog : public SHostWnd {
public:
    explicit SHostDialog(const std::wstring& layout = L"");
    ~SHostDialog() override;

    // -1 when the window cannot be created.
    virtual INT_PTR DoModal(HWND owner = nullptr);
    // Ends the modal run with `code`; before the run starts, the run returns
    // at once. A later call replaces the code of an earlier one that has not
    // ended the run yet.
    virtual void EndDialog(INT_PTR code);
    // The dialog's own loop.
    SMessageLoop* GetMsgLoop() override { return m_modalLoop.get(); }
    BOOL IsInModalRun() const { return m_inModalRun; }

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_ID_COMMAND(IDOK, OnOK)
        EVENT_ID_COMMAND(IDCANCEL, OnCancel)
        EVENT_ID_COMMAND(IDCLOSE, OnCloseButton)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SHostDialog)
        MSG_WM_CLOSE(OnCancel)
        CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
    // clang-format on

protected:
    void OnOK() { EndDialog(IDOK); }
    void OnCancel() { EndDialog(IDCANCEL); }
    void OnCloseButton() { EndDialog(IDCLOSE); }
    BOOL OnHostKey(UINT vk, WORD modifiers, UINT dlgCode) override;

private:
    std::unique_ptr<SMessageLoop> m_modalLoop;
    INT_PTR m_retCode = IDCANCEL;
    bool m_inModalRun = false;
    bool m_endRequested = false;
};

}  // namespace kit
