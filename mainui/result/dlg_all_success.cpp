#include "mainui/result/dlg_all_success.h"

using namespace kit;

SDlgAllSuccess::SDlgAllSuccess() : SDlgBase(L"LAYOUT:XML_ALLSUCCESS") {}

BOOL SDlgAllSuccess::OnInitDialog(HWND, LPARAM) {
    if (SWindow* button = FindChildByName(L"btn_tooutdir")) {
        // The English caption needs the wider button.
        button->SetAttribute(L"size", L"182,32", FALSE);
        button->SetAttribute(L"skin", L"btn_tooutdir_en", FALSE);
        // The dialog's one action: the keyboard is on it from the start.
        button->SetFocus();
    }
    OnBaseInitDialog();
    return TRUE;
}

void SDlgAllSuccess::OnToOutputDir() {
    EndDialog(IDOK);
}

void SDlgAllSuccess::OnClose() {
    EndDialog(IDCLOSE);
}
