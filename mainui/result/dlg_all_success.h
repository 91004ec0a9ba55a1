#pragma once

// SDlgAllSuccess ("LAYOUT:XML_ALLSUCCESS"): every job of the finished batch
// succeeded; offers the output folder.
//
//   SDlgAllSuccess dlg;
//   if (dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow()) == 1) {
//       ... the caller opens the output folder
//   }
//
// Results: 1 "btn_tooutdir" ("Go to the output folder"; it has the focus,
// so Space presses it, and Enter does as the dialog's OK), 8 the caption's
// "btn_close" (id 8, Esc) and "btn_outset_close", 2 WM_CLOSE. No taskbar
// button. UI thread only.

#include "uiext/dialog/dlg_base.h"

class SDlgAllSuccess : public kit::SDlgBase {
public:
    SDlgAllSuccess();

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_tooutdir", OnToOutputDir)
        EVENT_NAME_COMMAND(L"btn_outset_close", OnClose)
        CHAIN_EVENT_MAP(kit::SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgAllSuccess)
        MSG_WM_INITDIALOG(OnInitDialog)
        CHAIN_MSG_MAP(kit::SDlgBase)
    END_MSG_MAP()
    // clang-format on

protected:
    virtual void OnClose();

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnToOutputDir();
};
