#pragma once

// SDlgCommonSet ("LAYOUT:XML_COMMONSET"): the preferences, how many jobs run
// at once (1..3), hardware encoding (only when the hardware-encoder check
// found an encoder) and the product sub-folder in the output folder.
//
//   SDlgCommonSet dlg(settings);   // copies the four values it shows
//   if (dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow()) == 1) {
//       dlg.GetCreateDir(), dlg.GetHwConfig(), dlg.GetMissionNum()
//   }
//
// EditCommonSet (edit_common_set.h) runs it and stores the result.
// Results: 1 "btn_ok" (Enter), 2 "btn_cancel" (N), 8 "btn_outset_close"
// (Esc). UI thread only.

#include <cstdint>

#include "app/settings/out_param_manager.h"
#include "uiext/dialog/dlg_base.h"

class SDlgCommonSet : public kit::SDlgBase {
public:
    explicit SDlgCommonSet(const OutParamManager& settings);

    int32_t GetMissionNum() const { return m_missionnum; }  // 1..3
    bool GetHwConfig() const { return m_hwconfig; }
    bool GetCreateDir() const { return m_createdir; }

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_ok", OnOK)
        EVENT_NAME_COMMAND(L"btn_cancel", OnCancel)
        EVENT_NAME_COMMAND(L"btn_outset_close", OnClose)
        CHAIN_EVENT_MAP(kit::SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgCommonSet)
        MSG_WM_INITDIALOG(OnInitDialog)
        CHAIN_MSG_MAP(kit::SDlgBase)
    END_MSG_MAP()
    // clang-format on

protected:
    virtual void OnClose();

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnOK();
    void OnCancel();

    int32_t m_missionnum;
    bool m_hwconfig;
    bool m_createdir;
    bool m_encoderAvailable;
};
