#include "kit/host/shost_dialog.h"

#include "kit/core/ui_thread.h"
#include "kit/msg/modal_runs.h"

namespace kit {

SHostDialog::SHostDialog(const std::wstring& layout)
    : SHostWnd(layout), m_modalLoop(std::make_unique<SMessageLoop>()) {}

SHostDialog::~SHostDialog() {
    // Destroyed here, while the dialog's loop still exists for WM_DESTROY.
    if (IsWindow()) DestroyWindow();
}

INT_PTR SHostDialog::DoModal(HWND owner) {
    KIT_ASSERT_UI_THREAD();
    // The program's end ends the run as its quit request does; after it no
    // dialog opens.
    const SModalRun run([this] { EndDialog(ModalRunsEndCode()); });
    if (run.Refused()) return ModalRunsEndCode();
    if (!IsWindow() && !CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return -1;
    const HWND hwnd = m_hWnd;
    if (!m_endRequested) m_retCode = IDCANCEL;
    m_inModalRun = true;
    CenterWindow(owner);
    SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(hwnd));

    SHostWnd* ownerHost = FromHwnd(owner);
    bool disabledOwner = false;
    if (ownerHost && ownerHost->IsWindowEnabled()) {
        ownerHost->EnableWindow(FALSE);
        disabledOwner = true;
    }
    if (::kit::IsWindow(hwnd) && !m_endRequested) {
        ShowWindow(SW_SHOWNORMAL);
        SetForegroundWindow();
    }
    const int code = m_modalLoop->Run();
    if (m_modalLoop->IsQuitByWmQuit()) {
        // The application is quitting: the loop around ours must end too.
        m_retCode = code;
        PostQuitMessage(code);
    }
    m_inModalRun = false;
    m_endRequested = false;

    // The owner is usable again before the dialog goes, so that it keeps
    // the activation.
    ownerHost = FromHwnd(owner);
    if (ownerHost && disabledOwner) ownerHost->EnableWindow(TRUE);
    if (ownerHost && ownerHost->IsWindowVisible()) ownerHost->SetForegroundWindow();
    if (::kit::IsWindow(hwnd)) {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    return m_retCode;
}

void SHostDialog::EndDialog(INT_PTR code) {
    m_retCode = code;
    m_endRequested = true;
    m_modalLoop->Quit(static_cast<int>(code));
}

BOOL SHostDialog::OnHostKey(UINT vk, WORD modifiers, UINT dlgCode) {
    if ((vk == VK_ESCAPE || vk == VK_RETURN) && modifiers == 0) {
        SWindow* button = FindChildByID(vk == VK_ESCAPE ? IDCANCEL : IDOK);
        if (button && button->IsVisible(TRUE) && !button->IsDisabled(TRUE)) {
            button->FireCommand();
            return TRUE;
        }
        // Without a cancel button Esc closes the dialog as its close box
        // would, which each dialog answers with its own cancel.
        if (vk == VK_ESCAPE) {
            SendMessage(WM_CLOSE);
            return TRUE;
        }
        return FALSE;
    }
    return SHostWnd::OnHostKey(vk, modifiers, dlgCode);
}

}  // namespace kit
