/*
 * Maps the caption's size-button names to system commands, and swaps "btn_max" and "btn_restore"
 * after a size change.
 */
#include "mainui/bars/window_buttons.h"

#include "kit/host/shost_wnd.h"
#include "kit/wnd/swindow.h"

namespace mainui {

using namespace kit;

bool RunSizeButton(SHostWnd& host, const std::wstring& name) {
    WPARAM command = 0;
    if (name == L"btn_min") {
        command = SC_MINIMIZE;
    } else if (name == L"btn_max") {
        command = SC_MAXIMIZE;
    } else if (name == L"btn_restore") {
        command = SC_RESTORE;
    } else {
        // Any other name, "btn_close" included, sends nothing and returns false.
        return false;
    }
    host.SendMessage(WM_SYSCOMMAND, command, 0);
    return true;
}

void SyncSizeButtons(SWindow* scope, WPARAM sizeKind) {
    if (!scope || (sizeKind != SIZE_MAXIMIZED && sizeKind != SIZE_RESTORED)) return;
    // Only maximised and restored reach this line, so the flag fully decides which button shows.
    const BOOL maximised = sizeKind == SIZE_MAXIMIZED ? TRUE : FALSE;
    if (SWindow* restore = scope->FindChildByName(L"btn_restore")) {
        restore->SetVisible(maximised, TRUE);
    }
    if (SWindow* max = scope->FindChildByName(L"btn_max")) max->SetVisible(!maximised, TRUE);
}

}  // namespace mainui
