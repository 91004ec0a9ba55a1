/*
 * Turns a row's fields into a RowView, then writes that view into a bound row panel. MakeRowView
 * fills the texts of the session's info block, clamps the progress and runs the state table in
 * ApplyState. That table picks the bar, skins, texts and button states from the row's state bits
 * in a fixed priority. ApplyRowView then looks up each child by its rowpanel name and skips any
 * that are missing, so a view can be built and checked without a window.
 */
#include "mainui/filelist/row_view.h"

#include "app/lang/tr.h"
#include "app/output/path_pieces.h"
#include "app/settings/out_param_manager.h"
#include "base/text/text_format.h"
#include "kit/wnd/swindow.h"

using namespace kit;

namespace {

// Text classes of the progress value for idle or running, failed and done rows. kPosSkin and
// kFailSkin are the bar's position skins.
constexpr const wchar_t* kGreyClass = L"ft-wryh-12--ct-8A8F8D";
constexpr const wchar_t* kFailClass = L"ft-wryh-12--ct-FE5656";
constexpr const wchar_t* kDoneClass = L"ft-wryh-12--ct-009BFF";
constexpr const wchar_t* kPosSkin = L"skin_progress_pos";
constexpr const wchar_t* kFailSkin = L"progress_fail";

// Idle rows: the "Pending" text instead of the bar.
void ShowIdle(RowView& view, const wchar_t* statusSkin, const wchar_t* statusTip) {
    view.progressShown = false;
    view.posSkin = kPosSkin;
    view.progressClass = kGreyClass;
    // A null skin leaves statusSkin empty, and ApplyRowView then keeps the start/stop button's
    // current skin and tip.
    if (statusSkin) {
        view.statusSkin = statusSkin;
        view.statusTip = Tr(statusTip);
    }
}

// A stop was asked of a started job that has not ended yet: the bar stays
// where it was, with the words instead of its value, and the stop button
// is greyed until the job ends.
void ShowStopping(RowView& view) {
    view.progressShown = true;
    view.posSkin = kPosSkin;
    view.progressText = Tr(L"正在停止…");
    view.progressClass = kGreyClass;
    view.statusSkin = L"skin_btn_end";
    view.statusTip = Tr(L"停止");
}

// True when either stop bit is set but neither done nor failed is. RUNNING|STOP_REQUESTED is
// stopping; STOP_REQUESTED|DONE is not.
bool IsStopping(int32_t state) {
    constexpr int32_t kAsked = ItemFileList::ROW_STOPPING | ItemFileList::ROW_STOP_REQUESTED;
    constexpr int32_t kEnded = ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED;
    return (state & kAsked) != 0 && (state & kEnded) == 0;
}

// The order of the checks is the priority: cancelled beats everything, a pending stop beats failed
// and done, failed beats done, and ready beats running. A state with none of these bits shows
// Pending and leaves the button's skin alone.
void ApplyState(RowView& view, const ItemFileList& row) {
    const int32_t state = row.State();
    if (state & ItemFileList::ROW_CANCELLED) {
        ShowIdle(view, L"skin_btn_start", L"开始");
    } else if (IsStopping(state)) {
        ShowStopping(view);
    } else if (state & ItemFileList::ROW_FAILED) {
        view.progressShown = true;
        view.posSkin = kFailSkin;
        // A failed row shows a full bar in the fail skin, the retry skin on the start/stop button
        // and the row's error text as a tip.
        view.progress = 100;
        view.progressText = Tr(L"失败");
        view.progressClass = kFailClass;
        view.statusSkin = L"skin_btn_recover";
        view.statusTip = Tr(L"重试");
        view.errorShown = true;
        view.errorTip = row.ErrorText();
    } else if (state & ItemFileList::ROW_DONE) {
        view.progressShown = true;
        view.posSkin = kPosSkin;
        view.progress = 100;
        view.progressText = Tr(L"成功");
        view.progressClass = kDoneClass;
        view.statusSkin = L"skin_btn_recover";
        view.statusTip = Tr(L"重试");
        // Only a done row enables the open-folder button; every other branch leaves the default
        // false.
        view.openEnabled = true;
    } else if (state & ItemFileList::ROW_READY) {
        ShowIdle(view, L"skin_btn_start", L"开始");
    } else if (state & ItemFileList::ROW_RUNNING) {
        view.progressShown = true;
        view.posSkin = kPosSkin;
        view.progressClass = kGreyClass;
        view.statusSkin = L"skin_btn_end";
        view.statusTip = Tr(L"停止");
    } else {
        ShowIdle(view, nullptr, nullptr);
    }
    // Set after the table, so it holds for every branch: the button stays greyed while the
    // stop-requested bit is set, even on a row that has ended.
    view.statusEnabled = (state & ItemFileList::ROW_STOP_REQUESTED) == 0;
}

void SetText(SWindow* panel, const wchar_t* name, const std::wstring& text) {
    if (SWindow* w = panel->FindChildByName(name)) w->SetWindowText(text);
}

void SetShown(SWindow* panel, const wchar_t* name, bool shown) {
    if (SWindow* w = panel->FindChildByName(name)) w->SetVisible(shown ? TRUE : FALSE, TRUE);
}

void SetEnabled(SWindow* panel, const wchar_t* name, bool enabled) {
    if (SWindow* w = panel->FindChildByName(name)) w->EnableWindow(enabled ? TRUE : FALSE, TRUE);
}

void SetAttr(SWindow* w, const wchar_t* attr, const std::wstring& value) {
    if (w) w->SetAttribute(attr, value, FALSE);
}

}  // namespace

// The shown name is the title plus the source path's extension. The estimate is shown only in the
// video session and only with a record. It is the record's sizetext, or the source size when that
// text is empty.
RowView MakeRowView(const ItemFileList& row, const CompressParam* param, int32_t session) {
    RowView view;
    const ItemFileList::Facts facts = row.GetFacts();
    const std::wstring ext = GetFileExt(row.Text(ItemFileList::SourcePath));
    view.gif = session == kSessionGif;
    view.name = row.Text(ItemFileList::Title) + L"." + ext;
    view.size = row.Text(ItemFileList::SizeText);
    view.format = Tr(L"格式：") + ext;
    view.time = Tr(L"时长：") + row.Text(ItemFileList::DurationText);
    if (view.gif) {
        view.frames = Tr(L"帧数：") + ShareCode::StringFormat(L"%llu", facts.frameCount);
        view.width = Tr(L"宽度：") + ShareCode::StringFormat(L"%d", facts.width);
        view.height = Tr(L"高度：") + ShareCode::StringFormat(L"%d", facts.height);
    } else {
        view.channels = Tr(L"声道：") + row.Text(ItemFileList::ChannelsText);
        view.resolution = Tr(L"分辨率：") + row.Text(ItemFileList::ResolutionText);
        view.bitrate =
            Tr(L"比特率：") + ShareCode::StringFormat(L"%lld", facts.videoBitRate) + L"kbps";
        if (param) {
            view.toSize =
                Tr(L"预估大小：") + (param->sizetext.empty() ? view.size : param->sizetext);
        }
    }
    const int64_t progress = row.Progress();
    // Clamped to 0..100 before the text is made, so -5 shows 0% and 140 shows 100%. ApplyState may
    // then overwrite both the value and the text.
    view.progress = static_cast<int>(progress < 0 ? 0 : (progress > 100 ? 100 : progress));
    view.progressText = ShareCode::StringFormat(L"%d", view.progress) + L"%";
    ApplyState(view, row);
    return view;
}

// Both info blocks use the same child names for format and time, so those two are set inside the
// block in use. The other children are looked up from the whole panel.
void ApplyRowView(SWindow* panel, const RowView& view) {
    using namespace rowpanel;
    SetShown(panel, kGifInfo, view.gif);
    SetShown(panel, kVideoInfo, !view.gif);
    // The format and duration of the block in use.
    if (SWindow* block = panel->FindChildByName(view.gif ? kGifInfo : kVideoInfo)) {
        SetText(block, kFormat, view.format);
        SetText(block, kTime, view.time);
    }
    SetText(panel, kName, view.name);
    SetText(panel, kSize, view.size);
    if (view.gif) {
        SetText(panel, kFrames, view.frames);
        SetText(panel, kWidth, view.width);
        SetText(panel, kHeight, view.height);
    } else {
        SetText(panel, kChannels, view.channels);
        SetText(panel, kResolution, view.resolution);
        SetText(panel, kBitrate, view.bitrate);
        SetText(panel, kToSize, view.toSize);
    }
    SetShown(panel, kArrow, !view.gif);
    SetShown(panel, kToSize, !view.gif);

    SetShown(panel, kProgressWin, view.progressShown);
    SetShown(panel, kWait, !view.progressShown);
    if (SWindow* bar = panel->FindChildByName(kProgress)) {
        SetAttr(bar, L"posSkin", view.posSkin);
        SetAttr(bar, L"value", std::to_wstring(view.progress));
    }
    if (SWindow* value = panel->FindChildByName(kProgressValue)) {
        SetAttr(value, L"class", view.progressClass);
        value->SetWindowText(view.progressText);
    }
    // The button is enabled or disabled on every call, even when its skin is left as it is.
    if (SWindow* status = panel->FindChildByName(kStartStop)) {
        if (!view.statusSkin.empty()) {
            SetAttr(status, L"skin", view.statusSkin);
            SetAttr(status, L"tip", view.statusTip);
        }
        status->EnableWindow(view.statusEnabled ? TRUE : FALSE, TRUE);
    }
    SetEnabled(panel, kOpenFolder, view.openEnabled);
    SetShown(panel, kErrorTip, view.errorShown);
    // The tip is written even while hidden, so an old error text is replaced by the view's, which
    // is empty unless the row failed.
    if (SWindow* error = panel->FindChildByName(kErrorTip)) SetAttr(error, L"tip", view.errorTip);
}
