/*
 * Runs the settings of one GIF row. The level radios set m_compresslevel directly, while the size
 * edit and its spin buttons go through the shared rule functions. m_previousText carries the last
 * accepted text between notifications. Text set by the code goes through SetEditText with the
 * edit's events muted, so only typing reaches OnEditNotify. OnOK checks the edit's text once more
 * before ending with IDOK.
 */
#include "mainui/settings/dlg_gif_compress.h"

#include "app/lang/tr.h"
#include "mainui/settings/gif_level_radios.h"
#include "mainui/settings/gif_size_rule.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

using namespace kit;

SDlgGifCompress::SDlgGifCompress(int32_t compresslevel, int32_t pixscale)
    : SDlgBase(L"LAYOUT:XML_GIFCOMPRESS"),
      m_compresslevel(compresslevel),
      m_pixscale(pixscale),
      m_previousText(std::to_wstring(pixscale)) {}

BOOL SDlgGifCompress::OnInitDialog(HWND, LPARAM) {
    m_starting = false;
    if (SWindow* checked = FindChildByName(GifLevelRadioOf(m_compresslevel))) {
        checked->SetCheck(TRUE);
        // The first control has the keys from the start: arrows choose the
        // level, Enter stays the OK button's.
        checked->SetFocus();
    }

    m_edit = FindChildByName2<SRichEdit>(L"edit_gif");
    // The edit opens with the stored size, which is also the first previous text the rule falls
    // back to.
    SetEditText(m_previousText);
    UpdateSpinButtons(m_pixscale);

    // The fourth radio and the rows below it move down a line.
    const std::pair<const wchar_t*, const wchar_t*> places[] = {
        {L"set_keep", L"145,[15"},
        {L"second_row", L"0,[18"},
        {L"third_row", L"26,[21"},
        {L"btn_no", L"214,[22"},
    };
    for (const auto& [name, pos] : places) {
        if (SWindow* window = FindChildByName(name)) window->SetAttribute(L"pos", pos, FALSE);
    }
    OnBaseInitDialog();
    return TRUE;
}

void SDlgGifCompress::OnCancel() {
    EndDialog(kSettingsDlgClosed);
}

void SDlgGifCompress::OnOK() {
    const std::wstring text = m_edit ? m_edit->GetWindowText() : std::to_wstring(m_pixscale);
    const int32_t value = GifSizeValue(text);
    // A half-typed value such as "5" is never stored by the rule, so it is caught here; after the
    // tip the dialog stays open with the caret at the end.
    if (value < kGifSizeMin || value > kGifSizeMax) {
        SDlgTipChina tip(Tr(L"提示"), Tr(L"确定"), L"");
        tip.AddLine(Tr(L"请输入正确的宽高同比，范围10%-100%"));
        tip.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
        if (m_edit) {
            const LONG end = m_edit->GetWindowTextLength();
            m_edit->SetSel(end, end);
        }
        return;
    }
    m_pixscale = value;
    EndDialog(IDOK);
}

void SDlgGifCompress::Spin(int delta) {
    // The base is the shown value, not m_pixscale, because typed text may not be stored yet: with
    // "5" in the edit, up gives GifSizeSpin(5, 1), held to 10.
    const int32_t shown = m_edit ? GifSizeValue(m_edit->GetWindowText()) : m_pixscale;
    m_pixscale = GifSizeSpin(shown, delta);
    m_previousText = std::to_wstring(m_pixscale);
    SetEditText(m_previousText);
    UpdateSpinButtons(m_pixscale);
}

void SDlgGifCompress::OnEditNotify(EventArgs* evt) {
    const DWORD code = static_cast<EventRENotify*>(evt)->iNotify;
    if (m_starting || !m_edit || (code != EN_CHANGE && code != EN_KILLFOCUS)) return;
    const GifSizeEvent event = code == EN_CHANGE ? GifSizeEvent::Change : GifSizeEvent::FocusLoss;
    const GifSizeStep step = GifSizeRule(event, m_edit->GetWindowText(), m_previousText);
    m_previousText = step.remembered;
    if (step.text) SetEditText(*step.text);
    if (step.caretToEnd) {
        const LONG end = m_edit->GetWindowTextLength();
        m_edit->SetSel(end, end);
    }
    if (step.pixscale) m_pixscale = *step.pixscale;
    UpdateSpinButtons(step.shown);
    // Done last, so the focus-loss notification it leads to sees the new text and remembered text.
    if (step.killFocus) m_edit->KillFocus();
}

void SDlgGifCompress::UpdateSpinButtons(int32_t shown) {
    SWindow* add = FindChildByName(L"btn_gif_add");
    SWindow* cut = FindChildByName(L"btn_gif_cut");
    // Both buttons are needed; with either missing, neither changes.
    if (!add || !cut) return;
    add->EnableWindow(GifSpinCanGrow(shown) ? TRUE : FALSE, TRUE);
    cut->EnableWindow(GifSpinCanShrink(shown) ? TRUE : FALSE, TRUE);
}

void SDlgGifCompress::SetEditText(const std::wstring& text) {
    if (!m_edit) return;
    // The text the rule chose needs no second look.
    SEventSet* events = m_edit->GetEventSet();
    events->setMutedState(true);
    m_edit->SetWindowText(text);
    events->setMutedState(false);
}
