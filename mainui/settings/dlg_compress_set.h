#pragma once

// SDlgCompressSet ("LAYOUT:XML_COMPRESSSET"): the video compression
// settings, the method (cmode) and the level (% of the source bit rate),
// for the whole video session (batch mode, page 1, 554 x 408) or for one
// row (page 0, 554 x 444) with its target bit rate, the recommended bit
// rate and a live estimate of the output size.
//
//   SDlgCompressSet dlg(session, 1);                      // batch mode
//   SDlgCompressSet dlg(rowParam, sourceBps, recommendedBps, audioBps,
//                       durationUs);                       // one row
//   if (dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow()) == 1) {
//       dlg.GetParam().cmode, dlg.GetParam().compresslevel
//       per row also dlg.GetBitrate() (bit/s) and dlg.GetEstimate() (bytes)
//   }
//
// Results: 1 "btn_certain" (per row only with 0 < bit rate <= source, or
// an unknown source), 7 "btn_no", "btn_outset_close" and WM_CLOSE.
// UI thread only.

#include <cstdint>

#include "app/settings/compress_param.h"
#include "kit/ctrl/sslider_bar.h"
#include "kit/edit/srich_edit.h"
#include "mainui/settings/settings_result.h"
#include "uiext/dialog/dlg_base.h"

class SDlgCompressSet : public kit::SDlgBase {
public:
    // Batch mode (`batch` 1): no bit rate, no source.
    SDlgCompressSet(const CompressParam& param, int batch);
    // One row: the bit rate starts from the record's kbit/s.
    SDlgCompressSet(const CompressParam& param, int64_t sourceBps, int64_t recommendedBps,
                    int audioBps, int64_t durationUs, int batch = 0);

    const CompressParam& GetParam() const { return m_param; }
    int64_t GetBitrate() const { return m_bitrate; }    // bit/s
    int64_t GetEstimate() const { return m_estimate; }  // bytes

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_HANDLER(L"compresdlg_slider", kit::EVT_SLIDER_POS, OnSliderPos)
        EVENT_NAME_COMMAND(L"wnd_apply", OnApplyRecommended)
        EVENT_NAME_HANDLER(L"edit_bitrate", kit::EVT_RE_NOTIFY, OnBitrateNotify)
        EVENT_NAME_COMMAND(L"radio_quick", OnModeQuick)
        EVENT_NAME_COMMAND(L"radio_blance", OnModeBalance)
        EVENT_NAME_COMMAND(L"radio_quality", OnModeQuality)
        EVENT_NAME_COMMAND(L"btn_outset_close", OnCancel)
        EVENT_NAME_COMMAND(L"btn_no", OnCancel)
        EVENT_NAME_COMMAND(L"btn_certain", OnOK)
        CHAIN_EVENT_MAP(kit::SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgCompressSet)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_CLOSE(OnCancel)
        CHAIN_MSG_MAP(kit::SDlgBase)
    END_MSG_MAP()
    // clang-format on

protected:
    // Batch mode is 408 high.
    kit::BOOL InitFromXml(kit::SXmlNode xmlNode) override;

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnSliderPos(kit::EventArgs* evt);
    void PlaceSlider(int pos);
    void SyncSlider();
    void OnApplyRecommended();
    // The edit's notifications: its focus, then its text.
    void OnBitrateNotify(kit::EventArgs* evt);
    void OnBitrateFocus(bool gained);
    void OnBitrateChanged(kit::DWORD code);
    void OnModeQuick() { m_param.cmode = 0; }
    void OnModeBalance() { m_param.cmode = 1; }
    void OnModeQuality() { m_param.cmode = 2; }
    void OnCancel();
    void OnOK();
    void UpdateEstimate();
    void BitrateFromLevel();

    CompressParam m_param;
    int64_t m_bitrate = 0;      // bit/s
    int64_t m_recommended = 0;  // bit/s
    int64_t m_source = 0;       // bit/s
    int m_audio = 0;            // bit/s
    int64_t m_durationUs = 0;
    int64_t m_estimate = 0;  // bytes
    int m_batch = 0;         // also the page in use
    bool m_editing = false;
    bool m_initialised = false;

    kit::SWindow* m_page = nullptr;
    kit::SWindow* m_sliderImg = nullptr;
    kit::SWindow* m_percent = nullptr;
    kit::SSliderBar* m_slider = nullptr;
    kit::SRichEdit* m_edit = nullptr;
    kit::SWindow* m_dstSize = nullptr;
};
