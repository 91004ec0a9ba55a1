#pragma once

// SDlgGifCompress ("LAYOUT:XML_GIFCOMPRESS"): the settings of one GIF row,
// the compression level in four steps and the size in % (10..100).
//
//   SDlgGifCompress dlg(param.compresslevel, param.pixscale);
//   if (dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow()) == 1) {
//       param.compresslevel = dlg.GetCompressLevel();
//       param.pixscale = dlg.GetPixscale();
//   }
//
// Results: 1 "btn_ok" (only with a size of 10..100 in the edit), 7
// "btn_no", "btn_outset_close" and WM_CLOSE. The size edit follows
// GifSizeRule. UI thread only.

#include <cstdint>
#include <string>

#include "app/gif/gif_levels.h"
#include "kit/edit/srich_edit.h"
#include "mainui/settings/settings_result.h"
#include "uiext/dialog/dlg_base.h"

class SDlgGifCompress : public kit::SDlgBase {
public:
    SDlgGifCompress(int32_t compresslevel, int32_t pixscale);

    // One of the steps of app/gif/gif_levels.h.
    int32_t GetCompressLevel() const { return m_compresslevel; }
    int32_t GetPixscale() const { return m_pixscale; }

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_outset_close", OnCancel)
        EVENT_NAME_COMMAND(L"btn_no", OnCancel)
        EVENT_NAME_COMMAND(L"btn_ok", OnOK)
        EVENT_NAME_COMMAND(L"btn_gif_add", OnSpinUp)
        EVENT_NAME_COMMAND(L"btn_gif_cut", OnSpinDown)
        EVENT_NAME_HANDLER(L"edit_gif", kit::EVT_RE_NOTIFY, OnEditNotify)
        EVENT_NAME_COMMAND(L"set_high", OnLevelHigh)
        EVENT_NAME_COMMAND(L"set_middle", OnLevelMiddle)
        EVENT_NAME_COMMAND(L"set_low", OnLevelLow)
        EVENT_NAME_COMMAND(L"set_keep", OnLevelKeep)
        CHAIN_EVENT_MAP(kit::SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgGifCompress)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_CLOSE(OnCancel)
        CHAIN_MSG_MAP(kit::SDlgBase)
    END_MSG_MAP()
    // clang-format on

protected:
    virtual void OnCancel();

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnOK();
    void OnSpinUp() { Spin(1); }
    void OnSpinDown() { Spin(-1); }
    void Spin(int delta);
    void OnEditNotify(kit::EventArgs* evt);
    void OnLevelHigh() { m_compresslevel = kGifLevelHigh; }
    void OnLevelMiddle() { m_compresslevel = kGifLevelMiddle; }
    void OnLevelLow() { m_compresslevel = kGifLevelLow; }
    void OnLevelKeep() { m_compresslevel = kGifLevelKeep; }
    void UpdateSpinButtons(int32_t shown);
    void SetEditText(const std::wstring& text);

    int32_t m_compresslevel;
    int32_t m_pixscale;
    // Edit notifications wait until the dialog is initialised.
    bool m_starting = true;
    std::wstring m_previousText;
    kit::SRichEdit* m_edit = nullptr;
};
