/*
 * Drives the compression dialog in two modes: batch (page 1) edits only the method and level,
 * while one row (page 0) also ties the level to a target bit rate and a size estimate. The slider
 * and the bit-rate edit both feed m_param.compresslevel and m_bitrate. PlaceSlider turns a
 * position into a level and, once initialised, a rate; OnBitrateChanged turns typed kbit/s into a
 * level and moves the slider. m_editing keeps UpdateEstimate from rewriting the edit while it is
 * being typed in.
 */
#include "mainui/settings/dlg_compress_set.h"

#include <algorithm>
#include <limits>

#include "app/lang/tr.h"
#include "app/output/size_text.h"
#include "app/rows/row_estimate.h"
#include "base/text/text_format.h"
#include "kit/ctrl/stab_ctrl.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

using namespace kit;

namespace {

constexpr int kBatchPage = 1;
constexpr int kSliderMax = 90;
// The percent label's box follows the thumb across the 465 pixels it travels.
constexpr int kLabelTravel = 465;
constexpr int kLabelStart = 18;

// The leading digits of an edit's text as kbit/s; "" reads 0.
int64_t KbpsOfText(const std::wstring& text) {
    int64_t value = 0;
    for (const wchar_t ch : text) {
        if (ch < L'0' || ch > L'9') break;
        // Stops long before the top, so the later multiply by 1000 into bit/s cannot overflow;
        // "1500k" reads 1500.
        if (value > std::numeric_limits<int64_t>::max() / 10000) break;
        value = value * 10 + (ch - L'0');
    }
    return value;
}

}  // namespace

SDlgCompressSet::SDlgCompressSet(const CompressParam& param, int batch)
    : SDlgBase(L"LAYOUT:XML_COMPRESSSET"), m_param(param), m_batch(batch) {}

SDlgCompressSet::SDlgCompressSet(const CompressParam& param, int64_t sourceBps,
                                 int64_t recommendedBps, int audioBps, int64_t durationUs,
                                 int batch)
    : SDlgBase(L"LAYOUT:XML_COMPRESSSET"),
      m_param(param),
      m_bitrate(param.bitrate * 1000),
      m_recommended(recommendedBps),
      m_source(sourceBps),
      m_audio(audioBps),
      m_durationUs(durationUs),
      m_batch(batch) {}

BOOL SDlgCompressSet::InitFromXml(SXmlNode xmlNode) {
    if (m_batch == kBatchPage) {
        GetHostAttr().SetAttribute(L"height", L"408", TRUE);
        GetHostAttr().SetAttribute(L"minsize", L"554,408", TRUE);
    }
    return SDlgBase::InitFromXml(xmlNode);
}

BOOL SDlgCompressSet::OnInitDialog(HWND, LPARAM) {
    auto* tab = FindChildByName2<STabCtrl>(L"tab_compress");
    // Page 1 in batch mode, page 0 otherwise, so the slider and its labels come from the page in
    // use.
    m_page = tab ? tab->GetPage(m_batch == kBatchPage ? kBatchPage : 0) : nullptr;
    if (m_page) {
        m_sliderImg = m_page->FindChildByName(L"compresdlg_sliderimg");
        m_percent = m_page->FindChildByName(L"compresdlg_percent");
        m_slider = m_page->FindChildByName2<SSliderBar>(L"compresdlg_slider");
    }
    if (tab) tab->SetCurSel(kBatchPage);

    const wchar_t* radio = L"radio_quality";
    // cmode 0 checks the quick radio, 1 the balance radio, and any other value the quality radio.
    if (m_param.cmode == 0) {
        radio = L"radio_quick";
    } else if (m_param.cmode == 1) {
        radio = L"radio_blance";
    }
    if (SWindow* checked = FindChildByName(radio)) {
        checked->SetCheck(TRUE);
        // The first control has the keys from the start: arrows choose the
        // method, Enter stays the OK button's.
        checked->SetFocus();
    }

    if (m_batch != kBatchPage) {
        if (tab) tab->SetCurSel(0);
        if (m_page) {
            m_edit = m_page->FindChildByName2<SRichEdit>(L"edit_bitrate");
            m_dstSize = m_page->FindChildByName(L"txt_dstsize");
            if (m_recommended != 0) {
                if (SWindow* recommend = m_page->FindChildByName(L"txt_recommand")) {
                    recommend->SetWindowText(ShareCode::StringFormat(Tr(L"软件推荐比特率：%dkbps"),
                                                                     m_recommended / 1000));
                }
            }
        }
        // A record with no bit rate takes the one its level gives from the source rate.
        if (m_bitrate == 0) BitrateFromLevel();
        UpdateEstimate();
    }

    // Placing the slider must not touch the values it started from.
    const int64_t bitrate = m_bitrate;
    const int32_t level = m_param.compresslevel;
    SyncSlider();
    // PlaceSlider caps the position at 90 and rewrites the level, so a stored level of 120 would
    // come back as 100 without this restore; m_initialised is still false, so the rate was not
    // recomputed.
    m_bitrate = bitrate;
    m_param.compresslevel = level;
    m_initialised = true;

    if (SWindow* third = FindChildByName(L"radio_quality")) {
        third->SetAttribute(L"pos", L"165,[15", FALSE);
    }
    OnBaseInitDialog();
    return TRUE;
}

void SDlgCompressSet::BitrateFromLevel() {
    // The edit shows whole kbit/s.
    m_bitrate = LevelVideoBps(m_source, m_param.compresslevel) / 1000 * 1000;
}

void SDlgCompressSet::SyncSlider() {
    const int pos = m_param.compresslevel - 10;
    if (m_slider) m_slider->SetValue(pos);
    PlaceSlider(pos);
}

void SDlgCompressSet::OnSliderPos(EventArgs* evt) {
    PlaceSlider(static_cast<EventSliderPos*>(evt)->nPos);
}

void SDlgCompressSet::PlaceSlider(int pos) {
    pos = std::min(pos, kSliderMax);
    // Position 45 gives 45 * 465 / 90 = 232, so the image sits at x 250 and the label reads 55%; a
    // negative position puts the image at the start.
    const int x = std::max(0, pos * kLabelTravel / kSliderMax);
    if (m_sliderImg) {
        m_sliderImg->SetAttribute(L"pos", ShareCode::StringFormat(L"%d,0", x + kLabelStart), FALSE);
    }
    m_param.compresslevel = pos + 10;
    if (m_percent) {
        m_percent->SetWindowText(ShareCode::StringFormat(L"%d%%", m_param.compresslevel));
    }
    // Before initialisation only the controls move; the rate and estimate stay as OnInitDialog set
    // them.
    if (m_initialised) {
        BitrateFromLevel();
        UpdateEstimate();
    }
}

void SDlgCompressSet::UpdateEstimate() {
    m_estimate = EstimateOutputBytes(m_bitrate, m_audio, m_durationUs);
    if (m_dstSize) {
        std::wstring size;
        FormatFileSize(m_estimate, size);
        m_dstSize->SetWindowText(ShareCode::StringFormat(Tr(L"预估文件大小：%s"), size));
    }
    // While OnBitrateChanged runs, the edit keeps what was typed instead of the recomputed value.
    if (!m_editing && m_edit) m_edit->SetWindowText(std::to_wstring(m_bitrate / 1000));
}

void SDlgCompressSet::OnBitrateNotify(EventArgs* evt) {
    const DWORD code = static_cast<EventRENotify*>(evt)->iNotify;
    if (code == EN_SETFOCUS || code == EN_KILLFOCUS) OnBitrateFocus(code == EN_SETFOCUS);
    OnBitrateChanged(code);
}

void SDlgCompressSet::OnBitrateChanged(DWORD code) {
    // Only text changes and focus loss count, and only on an initialised per-row dialog with a
    // known source rate, since the level divides by it.
    if ((code != EN_CHANGE && code != EN_KILLFOCUS) || m_source == 0 || !m_initialised || !m_edit) {
        return;
    }
    const int64_t typed = KbpsOfText(m_edit->GetWindowText()) * 1000;
    if (code == EN_KILLFOCUS && typed > m_source) {
        // The change this makes does the rest.
        m_edit->SetWindowText(std::to_wstring(m_source / 1000));
        return;
    }
    if (typed == m_bitrate) return;
    m_editing = true;
    m_bitrate = typed;
    // The level is the percentage of the source: 2,000,000 typed of a 4,000,000 source gives 50;
    // above the source the slider ends up holding the level at 100.
    const int64_t level = typed * 100 / m_source;
    m_param.compresslevel =
        static_cast<int32_t>(std::min<int64_t>(level, std::numeric_limits<int32_t>::max()));
    SyncSlider();
    // SyncSlider's PlaceSlider has just replaced the rate with the one the level gives, so the
    // typed rate is put back before the estimate.
    m_bitrate = typed;
    UpdateEstimate();
    m_editing = false;
}

void SDlgCompressSet::OnApplyRecommended() {
    if (m_edit) m_edit->SetWindowText(std::to_wstring(m_recommended / 1000));
}

void SDlgCompressSet::OnBitrateFocus(bool gained) {
    // The frame skin shows the checked state.
    if (m_edit) m_edit->SetCheck(gained ? TRUE : FALSE);
}

void SDlgCompressSet::OnCancel() {
    EndDialog(kSettingsDlgClosed);
}

void SDlgCompressSet::OnOK() {
    // Batch mode and an unknown source close at once. A per-row rate must be above 0 and at most
    // the source; otherwise an error tip shows and the dialog stays open.
    if (m_batch == kBatchPage || m_source == 0 || (m_bitrate > 0 && m_bitrate <= m_source)) {
        EndDialog(IDOK);
        return;
    }
    SDlgTipChina tip(Tr(L"错误"), Tr(L"确认"), L"");
    tip.AddLine(Tr(L"比特率参数异常，请重新输入！"));
    tip.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
}
