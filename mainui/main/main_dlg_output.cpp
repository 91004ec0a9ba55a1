// The main window's settings pane: output format and folder, the mode
// label, the GIF level radios and the GIF size field with its spin buttons.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/formats/output_formats.h"
#include "app/lang/tr.h"
#include "app/output/app_folders.h"
#include "base/files/folder_helpers.h"
#include "kit/combo/scombo_box.h"
#include "kit/edit/srich_edit.h"
#include "kit/gfx/text_layout.h"
#include "kit/svc/platform_services.h"
#include "kit/wnd/swindow.h"
#include "mainui/main/main_dlg.h"
#include "mainui/settings/gif_level_radios.h"
#include "mainui/settings/gif_size_rule.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/helpers/window_text.h"

using namespace kit;

namespace {

// The folder shortened in its middle so that it fits `width` pixels in the
// window's font, its last part kept whole where it fits.
std::wstring EllipsizeToWidth(SWindow* window, const std::wstring& folder, int width) {
    // The measuring callback gives EllipsizePath the pixel width (cx) of each candidate text in
    // this window's font, so the cut is judged the way the combo will draw it.
    return kit::EllipsizePath(folder, width, [window](std::wstring_view text) {
        return ShareCode::MeasureWindowText(window, std::wstring(text)).cx;
    });
}

// "%d" becomes the number, "%%" a percent sign.
std::wstring FormatPercent(const std::wstring& format, int value) {
    std::wstring out;
    // Each "%" looks at the next character only. For example, "Mode %d%%" with 40 becomes "Mode
    // 40%". A "%" before any other character, or at the very end, is copied as it stands.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size()) {
            if (format[i + 1] == L'd') {
                out += std::to_wstring(value);
                ++i;
                continue;
            }
            if (format[i + 1] == L'%') {
                out += L'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// Setting the text raises no change events while muted, so writing the GIF field from code does
// not come back into OnEditNotify. The earlier muted state is restored, not forced off, so a
// caller that had already muted the set keeps it muted.
void SetTextMuted(SWindow* window, const std::wstring& text) {
    SEventSet* events = window->GetEventSet();
    const bool wasMuted = events->isMuted();
    events->setMutedState(true);
    window->SetWindowText(text);
    events->setMutedState(wasMuted);
}

}  // namespace

// nNewSel is the index being selected. Events from any other combo are ignored.
void CMainDlg::OnComboSelChanging(EventArgs* evt) {
    auto* changing = static_cast<EventCBSelChanging*>(evt);
    if (evt->NameFrom() == L"cmb_outformat") {
        OnOutputFormatChosen(changing->nNewSel);
    } else if (evt->NameFrom() == L"cbx_outdir") {
        OnOutputDirChosen(changing->nNewSel);
    }
}

void CMainDlg::OnOutputFormatChosen(int sel) {
    // An index outside kOutputFormats, such as -1, falls back to the default format rather than
    // reading past the table.
    const bool listed = sel >= 0 && static_cast<size_t>(sel) < kOutputFormats.size();
    const OutputFormat& format =
        listed ? kOutputFormats[static_cast<size_t>(sel)] : DefaultOutputFormat();
    // A format with no extension keeps each source's own format. The list is told, and the
    // "videotip" hint is shown only then.
    const bool keepSource = format.extension.empty();
    m_settings.sessions[kSessionVideo].format = format.name;
    if (FileAdapter* list = List()) list->SetKeepFormat(keepSource);
    if (SWindow* tip = FindInPage(L"videotip")) tip->SetVisible(keepSource, TRUE);
}

void CMainDlg::OnOutputDirChosen(int sel) {
    SWindow* button = FindInPage(L"btn_video_outputdir");
    // The choices are: 0 for the output folder, 1 for beside each source, and 2 for picking a
    // folder. m_outputDirChoice keeps only 0 or 1, so a cancelled pick can return to the choice
    // made before it.
    switch (sel) {
        case 0:
            m_settings.needsourcedir = false;
            m_outputDirChoice = 0;
            if (button) button->SetVisible(TRUE, TRUE);
            UpdateOutputDirText();
            break;
        case 1:
            m_settings.needsourcedir = true;
            m_outputDirChoice = 1;
            if (button) button->SetVisible(FALSE, TRUE);
            // Beside the sources there is no single folder, so the combo's tooltip is emptied.
            if (SWindow* combo = FindInPage(L"cbx_outdir")) combo->SetAttribute(L"tip", L"", FALSE);
            break;
        case 2:
            // The picker runs after the drop-down has closed.
            PostMessage(WM_PICK_OUTPUT_DIR, static_cast<WPARAM>(m_outputDirChoice));
            if (button) button->SetVisible(TRUE, TRUE);
            break;
        default:
            break;
    }
}

LRESULT CMainDlg::OnPickOutputDir(UINT /*msg*/, WPARAM wParam, LPARAM /*lParam*/) {
    // Any value other than 1 counts as 0, so only the two real choices can be restored.
    const int before = static_cast<int>(wParam) == 1 ? 1 : 0;
    // Qt's picker would ask a silent stored folder on this thread.
    const bool asked = PickerStartThen(
        m_settings.output,
        [this, before](const std::wstring& start) { PickOutputDir(before, start); });
    // Another question is out: the choice stays as it was.
    if (!asked) ShowOutputDirChoice();
    return 0;
}

void CMainDlg::PickOutputDir(int before, const std::wstring& startFolder) {
    auto* combo = static_cast<SComboBase*>(FindInPage(L"cbx_outdir"));
    const std::vector<std::wstring> folders =
        GetFileDialogs().OpenFolders(GetHwnd(), false, startFolder);
    // If the picker is cancelled or returns an empty path, the earlier choice is selected again. A
    // chosen folder always means choice 0, and the beside-source mode is turned off.
    int sel = before;
    if (!folders.empty() && !folders.front().empty()) {
        m_settings.output = folders.front();
        m_settings.needsourcedir = false;
        sel = 0;
    }
    m_outputDirChoice = sel;
    if (combo) combo->SetCurSel(sel);
    // The folder button is hidden only for the beside-source choice.
    if (SWindow* button = FindInPage(L"btn_video_outputdir")) button->SetVisible(sel != 1, TRUE);
    UpdateOutputDirText();
}

void CMainDlg::ShowOutputDirChoice() {
    // This shows the stored setting again in the combo and button, without changing the setting.
    const int sel = m_settings.needsourcedir ? 1 : 0;
    m_outputDirChoice = sel;
    if (auto* combo = static_cast<SComboBase*>(FindInPage(L"cbx_outdir"))) combo->SetCurSel(sel);
    if (SWindow* button = FindInPage(L"btn_video_outputdir")) button->SetVisible(sel != 1, TRUE);
}

void CMainDlg::UpdateOutputDirText() {
    auto* combo = static_cast<SComboBoxEx*>(FindInPage(L"cbx_outdir"));
    if (!combo) return;
    // The selection is saved first, because deleting and reinserting entry 0 can move it. Entry 0
    // is the only text rewritten.
    const int sel = combo->GetCurSel();
    // When createdir is set, the folder shown is the product sub-folder under the output folder,
    // not the output folder itself.
    const std::wstring full =
        m_settings.createdir ? GetProductOutputDir(m_settings.output, false) : m_settings.output;
    // The room before the drop button at the combo's scale.
    const int width = std::max(0, combo->GetTextRect().Width());
    combo->DeleteString(0);
    combo->InsertString(0, EllipsizeToWidth(combo, full, width));
    combo->SetCurSel(sel);
    combo->SetAttribute(L"tip", sel == 1 ? L"" : full, FALSE);
}

void CMainDlg::StartOutputCheck() {
    // The callback may run on the check's own thread. It posts only once m_outputCheckNewsTo holds
    // a window; an answer that comes earlier is collected by the post in TakeOutputCheckNews.
    m_outputCheck = std::make_unique<OutputFolderCheck>(m_settings.output, [this] {
        if (const HWND window = m_outputCheckNewsTo.load()) {
            kit::PostMessage(window, WM_OUTPUT_CHECKED);
        }
    });
}

void CMainDlg::TakeOutputCheckNews() {
    m_outputCheckNewsTo = GetHwnd();
    // An answer that came before the window.
    PostMessage(WM_OUTPUT_CHECKED);
    // OnOutputChecked kills this timer once an answer or an error has come.
    SetTimer(TIMER_OUTPUT_ANSWER, kOutputAnswerMs);
}

LRESULT CMainDlg::OnOutputChecked(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (!m_outputCheck) return 0;
    // The branches are: an answer with an error, then a plain answer, and otherwise no answer yet.
    // Both the error case and the no-answer case fall through to the notice below.
    if (const std::optional<std::wstring> folder = m_outputCheck->Answer();
        folder && m_outputCheck->Error() != 0) {
        // An error, not a folder gone (its server down for a moment): kept
        // as stored and told as one that does not answer, once.
        KillTimer(TIMER_OUTPUT_ANSWER);
        // After one notice, m_outputTold stays true, so later errors no longer set the silent
        // flag.
        m_outputSilent = !m_outputTold;
    } else if (folder) {
        KillTimer(TIMER_OUTPUT_ANSWER);
        m_outputSilent = false;
        // A folder the user chose meanwhile stays.
        if (m_settings.output == m_outputCheck->Stored() && m_settings.output != *folder) {
            m_settings.output = *folder;
            UpdateOutputDirText();
        }
        // Its removal of leftover work files goes on without the window.
        m_outputCheck.reset();
        return 0;
    }
    // Under a dialog the notice would nest in it: it waits until the dialog
    // has gone (OnEnable asks again).
    if (!m_outputSilent || !CMgrDlgRecall::Instance().IsEmpty()) return 0;
    // The flag is cleared before telling, so a second message while the tip is up does not tell
    // again.
    m_outputSilent = false;
    // Another folder chosen meanwhile: nothing to tell.
    if (m_settings.output != m_outputCheck->Stored()) return 0;
    m_outputTold = true;
    AskTip(Tr(L"提示"),
           {Tr(L"输出目录暂无响应："), m_outputCheck->Stored(), Tr(L"开始压缩时会再次检查。")},
           Tr(L"确定"), L"");
    return 0;
}

void CMainDlg::OnOpenOutputDir() {
    // Made and opened once the file system answers, off this thread.
    OpenFolderWhenItAnswers(m_settings.output, true, m_settings.createdir);
}

void CMainDlg::OpenFolderOrTell(const std::wstring& folder) {
    if (GetShellOpen().OpenFolder(folder)) return;
    // No file manager answered (no desktop launcher): say where it is instead.
    AskTip(Tr(L"提示"), {Tr(L"无法打开文件夹：没有可用的文件管理器"), folder}, Tr(L"确定"), L"");
}

void CMainDlg::UpdateEmptyButton() {
    // The clear button and its divider line are shown only while the list has rows.
    const BOOL rows = GetRowCount() > 0;
    if (SWindow* button = FindChildByName(L"btn_empty")) button->SetVisible(rows, TRUE);
    if (SWindow* line = FindChildByName(L"clear_line")) line->SetVisible(rows, TRUE);
}

void CMainDlg::UpdateModeLabel() {
    SWindow* label = FindChildByName(L"txt_showparam");
    if (!label) return;
    const CompressParam& video = m_settings.sessions[kSessionVideo];
    std::wstring text;
    // For example, cmode 1 with compresslevel 60 shows the translated balanced-mode text ending in
    // "60%". Any other cmode leaves the label empty.
    switch (video.cmode) {
        case 0:
            text = FormatPercent(Tr(L"速度优先 %d%%"), video.compresslevel);
            break;
        case 1:
            text = FormatPercent(Tr(L"平衡模式 %d%%"), video.compresslevel);
            break;
        case 2:
            text = FormatPercent(Tr(L"画质优先 %d%%"), video.compresslevel);
            break;
        default:
            break;
    }
    label->SetWindowText(text);
}

void CMainDlg::OnHover(EventArgs* evt) {
    if (evt->NameFrom() != L"videotip") return;
    SWindow* bubble = FindChildByName(L"txtvideotip");
    if (!bubble) return;
    // The bubble's skin, position and size are set again on every hover, so nothing else can leave
    // it placed differently.
    bubble->SetAttribute(L"skin", L"img_tip_en", FALSE);
    bubble->SetAttribute(L"pos", L"-242,-186", FALSE);
    bubble->SetAttribute(L"size", L"178,61", FALSE);
    bubble->SetVisible(TRUE, TRUE);
}

void CMainDlg::OnLeave(EventArgs* evt) {
    if (evt->NameFrom() != L"videotip") return;
    if (SWindow* bubble = FindChildByName(L"txtvideotip")) bubble->SetVisible(FALSE, TRUE);
}

void CMainDlg::SetGifLevel(int level) {
    m_settings.sessions[kSessionGif].compresslevel = level;
    // The new level is also handed to the list.
    if (FileAdapter* list = List()) list->SetLevel(level);
}

void CMainDlg::ShowGifLevel() {
    // The radio is matched by name: the one whose name equals GifLevelRadioOf's result is checked,
    // and all the others are unchecked.
    const wchar_t* checked = GifLevelRadioOf(m_settings.sessions[kSessionGif].compresslevel);
    for (const GifLevelRadio& step : kGifLevelRadios) {
        if (SWindow* radio = FindInPage(step.name)) {
            radio->SetCheck(std::wstring(step.name) == checked);
        }
    }
}

void CMainDlg::OnGifScaleUp() {
    StepGifScale(+1);
}

void CMainDlg::OnGifScaleDown() {
    StepGifScale(-1);
}

void CMainDlg::StepGifScale(int delta) {
    // From what the field shows, which may be a half-typed value.
    SWindow* edit = FindInPage(L"edit_gif");
    const int32_t shown =
        edit ? GifSizeValue(edit->GetWindowText()) : m_settings.sessions[kSessionGif].pixscale;
    // GifSizeSpin gives the next value from the shown one. SetGifScale then clamps it, so a spin
    // can never store a value out of range.
    SetGifScale(GifSizeSpin(shown, delta));
}

void CMainDlg::SetGifScale(int32_t value) {
    // For example, if kGifSizeMax were 100, a spin to 101 would store and show 100.
    value = std::clamp(value, kGifSizeMin, kGifSizeMax);
    m_settings.sessions[kSessionGif].pixscale = value;
    if (FileAdapter* list = List()) list->SetScale(value);
    // The text remembered here is what GifSizeRule compares the field against when the next edit
    // event comes.
    m_gifLastText = std::to_wstring(value);
    if (SWindow* edit = FindInPage(L"edit_gif")) SetTextMuted(edit, m_gifLastText);
    UpdateGifSpin(value);
}

void CMainDlg::UpdateGifSpin(int32_t shown) {
    if (SWindow* add = FindInPage(L"btn_gif_add")) add->EnableWindow(GifSpinCanGrow(shown), TRUE);
    if (SWindow* cut = FindInPage(L"btn_gif_cut")) cut->EnableWindow(GifSpinCanShrink(shown), TRUE);
}

void CMainDlg::OnEditNotify(EventArgs* evt) {
    if (evt->NameFrom() != L"edit_gif") return;
    const DWORD code = static_cast<EventRENotify*>(evt)->iNotify;
    if (code != EN_CHANGE && code != EN_KILLFOCUS) return;
    auto* edit = static_cast<SWindow*>(evt->Sender());
    // Only typing and leaving the field reach GifSizeRule. The rule decides the text to restore,
    // the caret, and whether a value is committed.
    const GifSizeEvent event = code == EN_CHANGE ? GifSizeEvent::Change : GifSizeEvent::FocusLoss;
    const GifSizeStep step = GifSizeRule(event, edit->GetWindowText(), m_gifLastText);
    // The remembered text is updated on every event, committed or not, so the next event compares
    // against it.
    m_gifLastText = step.remembered;
    if (step.text) SetTextMuted(edit, *step.text);
    if (step.caretToEnd) {
        // Start and end are set to the same position, which puts the caret after the last
        // character without selecting anything.
        const auto end = static_cast<WPARAM>(edit->GetWindowText().size());
        edit->SendSwndMessage(EM_SETSEL, end, static_cast<LPARAM>(end));
    }
    // A half-typed value gives no pixscale, so neither the setting nor the list changes until the
    // rule commits a value.
    if (step.pixscale) {
        m_settings.sessions[kSessionGif].pixscale = *step.pixscale;
        if (FileAdapter* list = List()) list->SetScale(*step.pixscale);
    }
    // The spin buttons follow the value shown in the field, even when that value has not been
    // committed.
    UpdateGifSpin(step.shown);
    // Focus is dropped last, after the setting and the list have been updated.
    if (step.killFocus) edit->KillFocus();
}
