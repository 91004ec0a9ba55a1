/*
 * Runs the main window's life and its session switching: the constructor reads the settings and
 * starts the output folder check, and CreateMain creates the window and drives WM_INITDIALOG.
 * OnInitDialog adds the caption and bottom parts, builds the file list through m_jobs and shows
 * the stored session. Commands, timers, the settings dialogs and the close request end up here,
 * and questions go through AskTip or AskBusyTip. Teardown goes through OnDestroy, which drops the
 * pointers to child windows, and then EndWork, which stops walks and jobs, saves the settings and
 * empties the work folders only once.
 */
#include "mainui/main/main_dlg.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "app/formats/output_formats.h"
#include "app/lang/tr.h"
#include "app/output/app_folders.h"
#include "app/output/pending_output.h"
#include "app/startup/path_question.h"
#include "base/system/window_helpers.h"
#include "kit/combo/scombo_box.h"
#include "kit/ctrl/stab_ctrl.h"
#include "kit/msg/message_loop.h"
#include "kit/svc/platform_services.h"
#include "kit/wnd/swindow.h"
#include "mainui/bars/part_caption.h"
#include "mainui/floating/dlg_flow.h"
#include "platform/utf.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/helpers/window_text.h"
#include "uiext/list/smc_list_view_ex.h"
#include "uiext/part/sctrl_part.h"
#include "uiext/tip/dlg_tip_china.h"

using namespace kit;

namespace {

// Jobs let go at the end still hold their work files: each is removed on a
// question's thread, so that one on a share that stopped answering holds
// none of the others nor the end.
constexpr std::chrono::milliseconds kWorkFileRemoveWait{300};

// Starts one PathQuestion per live work file before waiting on any of them, then waits on them in
// order against one shared deadline. With three files, if the first takes 250 ms, the second gets
// at most 50 ms and the third none, so the total wait stays near kWorkFileRemoveWait whatever the
// count.
void RemoveWorkFilesOfHeldJobs() {
    std::vector<std::unique_ptr<PathQuestion<bool>>> removals;
    for (const std::wstring& work : LiveWorkFiles()) {
        // The UTF-8 path is captured by value, so the lambda keeps its own copy on the question's
        // thread. The answer is true only when unlink returned 0.
        removals.push_back(std::make_unique<PathQuestion<bool>>(
            [path = platform::WideToUtf8(work)] { return ::unlink(path.c_str()) == 0; }, nullptr));
    }
    const auto deadline = std::chrono::steady_clock::now() + kWorkFileRemoveWait;
    for (const std::unique_ptr<PathQuestion<bool>>& removal : removals) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, the remainder is negative, so it is clamped to a zero
        // wait.
        removal->WaitAnswered(std::max(left, std::chrono::milliseconds(0)));
    }
}

// Lays out the window's children and theirs, top down.
void RelayoutTree(SWindow* window) {
    window->UpdateChildrenPosition();
    for (SWindow* child = window->GetFirstChild(); child; child = child->GetNextSibling()) {
        RelayoutTree(child);
    }
}

}  // namespace

// The check starts before the window exists. Its news is taken in OnInitDialog through
// TakeOutputCheckNews.
CMainDlg::CMainDlg(const std::wstring& configPath, MainWindowSeams seams)
    : SDlgBaseWnd(L"LAYOUT:XML_MAINWND"), m_seams(std::move(seams)), m_settings(configPath) {
    m_settings.Load();
    StartOutputCheck();
}

// EndWork comes first and does nothing if it already ran. The drop target loses its handler so a
// late drop cannot reach this object, and the window leaves the recall registry before it is
// destroyed.
CMainDlg::~CMainDlg() {
    EndWork();
    if (m_dropTarget) m_dropTarget->ClearHandler();
    // The view lets the adapter go before the rows do.
    if (m_listView) m_listView->SetAdapter(nullptr);
    if (GetHwnd()) {
        CMgrDlgRecall::Instance().RemoveWindow(GetHwnd());
        DestroyWindow();
    }
    m_captionHandler.reset();
    m_bottomHandler.reset();
}

// The list's jobs are stopped before the pool is released. A nonzero count of held jobs means work
// files may remain, and those are removed within the shared deadline. The settings are saved
// before the temp and cache folders are emptied.
void CMainDlg::EndWork() {
    if (m_workEnded) return;
    m_workEnded = true;
    StopWalks();
    // A question still held by a share is let go.
    m_pathAsk.reset();
    if (FileAdapter* list = List()) list->StopAll();
    // The jobs may still write into the work folders.
    if (m_jobs.ReleasePool() > 0) RemoveWorkFilesOfHeldJobs();
    m_settings.Save();
    DeleteFolderFiles(GetTempDirPath());
    DeleteFolderFiles(GetCacheDirPath());
}

// Returns null when Create fails. WM_INITDIALOG is sent by hand so the parts and list exist before
// centring. When the caption handler is missing or is not an SPartCaption, dynamic_cast gives null
// and the window is shown here.
HWND CMainDlg::CreateMain() {
    if (!Create(nullptr)) return nullptr;
    SendMessage(WM_INITDIALOG);
    CenterWindow(nullptr);
    auto* caption = dynamic_cast<mainui::SPartCaption*>(m_captionHandler.get());
    if (!caption || !caption->ShowsMainWindow()) ShowWindow(SW_SHOWNORMAL);
    return GetHwnd();
}

BOOL CMainDlg::OnInitDialog(HWND /*focus*/, LPARAM /*param*/) {
    // Left unhandled so the base class also runs its own WM_INITDIALOG handling.
    SetMsgHandled(FALSE);
    CMgrDlgRecall::Instance().AddWindow(GetHwnd(), true);
    InitPart(L"part_caption", L"LAYOUTGLOBAL:part_main_caption_ovs", m_seams.captionHandler,
             m_captionHandler);
    InitPart(L"part_bottom", L"LAYOUTGLOBAL:part_main_bottom_ovs", m_seams.bottomHandler,
             m_bottomHandler);
    m_tabInfo = FindChildByName(L"tab_info");
    CreateFileList();
    // Any stored value other than kSessionGif shows the video session, so an out-of-range value
    // falls back to video.
    ShowSession(m_settings.sessiontype == kSessionGif ? kSessionGif : kSessionVideo);
    m_jobs.SetMissionLimit(m_settings.missionnum);
    TakeOutputCheckNews();
    return TRUE;
}

// The output check may still hold the window handle. Clearing the atomic target before resetting
// the check keeps its news from going to a destroyed window.
void CMainDlg::OnDestroy() {
    StopWalks();
    m_outputCheckNewsTo = nullptr;
    m_outputCheck.reset();
    m_pathAsk.reset();
    // The pages go with the window (the list lets its rows go itself); the
    // object may outlive them.
    m_tabInfo = nullptr;
    m_listView = nullptr;
    SetMsgHandled(FALSE);
}

void CMainDlg::CreateFileList() {
    m_listView = FindChildByName2<SMCListViewEx>(L"lv_convert");
    // A row's folder button asks the output's folder off this thread first.
    FileListServices services = m_seams.list;
    // Uses the seam's reveal if one is set, else the shell's.
    std::function<bool(const std::wstring&)> reveal = services.revealFile;
    if (!reveal) reveal = [](const std::wstring& path) { return GetShellOpen().RevealFile(path); };
    // The list's call returns true at once, whatever happens later. The reveal itself runs only
    // after the folder answers, off this thread.
    services.revealFile = [this, reveal = std::move(reveal)](const std::wstring& path) {
        RevealWhenItAnswers(path, reveal);
        return true;
    };
    // The list is created even when "lv_convert" is missing. Only the adapter hookup is skipped
    // then.
    FileAdapter& list = m_jobs.Create(m_listView, this, services, this, m_seams.batch);
    if (m_listView) m_listView->SetAdapter(&list);
    // Files dropped anywhere on the pages come in.
    m_dropTarget = SAutoRefPtr<CDropTarget>::Adopt(new CDropTarget(this));
    ShareCode::AttachDropTargetTree(FindChildByName(L"tab_main"), m_dropTarget);
}

// A missing part is skipped entirely. A part without a maker, or whose maker returns null, still
// gets its layout but no handler.
void CMainDlg::InitPart(const wchar_t* name, const wchar_t* source, const PartHandlerMaker& maker,
                        std::unique_ptr<ISCtrlPartHandler>& handler) {
    auto* part = FindChildByName2<SCtrlPart>(name);
    if (!part) return;
    AddPart(part);
    part->SetAttribute(L"src", source, FALSE);
    if (!maker) return;
    handler = maker(this, part);
    if (!handler) return;
    part->SetPartHandler(handler.get());
    // The handler has filled in texts whose size the layout has not seen.
    RelayoutTree(part);
}

void CMainDlg::SwitchSession(int type) {
    // Any value other than kSessionVideo becomes GIF, for example 5 becomes GIF. The early return
    // compares the normalized value.
    type = type == kSessionVideo ? kSessionVideo : kSessionGif;
    if (m_settings.sessiontype == type) return;
    if (IsBusy()) {
        AskBusyTip(Tr(L"提示"), {Tr(L"当前正在处理中！"), Tr(L"请在处理完成过后再执行此操作。")},
                   Tr(L"确定"), Tr(L"取消"));
        return;
    }
    // Declining the question keeps both the rows and the current session.
    if (GetRowCount() > 0) {
        const std::wstring question = type == kSessionVideo
                                          ? Tr(L"是否清空当前列表，切换至视频压缩？")
                                          : Tr(L"是否清空当前列表，切换至GIF压缩？");
        if (AskTip(Tr(L"删除提醒"), {question}, Tr(L"确定"), Tr(L"取消")) != IDOK) return;
        RemoveAllRows();
    }
    ShowSession(type);
}

void CMainDlg::ShowSession(int type) {
    m_settings.sessiontype = type;
    // Also kept in the atomic m_sessionShown, which ReportJobResult reads through load().
    m_sessionShown = type;
    if (auto* tabs = static_cast<STabCtrl*>(m_tabInfo))
        tabs->SetCurSel(type == kSessionVideo ? 0 : 1);
    if (type == kSessionGif) {
        ShowGifLevel();
        SetGifScale(m_settings.sessions[kSessionGif].pixscale);
    } else {
        const std::wstring& format = m_settings.sessions[kSessionVideo].format;
        if (auto* combo = static_cast<SComboBase*>(FindInPage(L"cmb_outformat"))) {
            combo->SetCurSel(static_cast<int>(OutputFormatIndex(format)));
        }
        // Some sources cannot keep their container: the tip says so.
        const bool keepSource = OutputFormatOf(format).extension.empty();
        if (SWindow* tip = FindInPage(L"videotip")) tip->SetVisible(keepSource, TRUE);
        UpdateModeLabel();
    }
    ShowOutputDirChoice();
    UpdateOutputDirText();
    UpdateEmptyButton();
    if (SWindow* tag = FindChildByName(L"tag_video")) tag->SetCheck(type == kSessionVideo);
    if (SWindow* tag = FindChildByName(L"tag_gif")) tag->SetCheck(type == kSessionGif);
}

void CMainDlg::RequestClose() {
    if (IsBusy()) {
        AskBusyTip(Tr(L"提示"),
                   {Tr(L"正在执行转换操作中！"), Tr(L"请在转换完成后再次执行此操作。")},
                   Tr(L"确认"), Tr(L"取消"));
        return;
    }
    // Once AcceptUpdate has run, the exit question is skipped. EndWork is not called here and runs
    // later, from the destructor or the caller.
    if (!m_updateAccepted &&
        AskTip(Tr(L"提示"), {Tr(L"是否关闭客户端？")}, Tr(L"确认"), Tr(L"取消")) != IDOK) {
        return;
    }
    if (FileAdapter* list = List()) list->StopAll();
    PostQuitMessage(0);
}

void CMainDlg::ReportJobResult(const BatchResult& record) {
    if (m_seams.reportJob) m_seams.reportJob(record, m_sessionShown.load());
}

void CMainDlg::OnSize(UINT type, CSize /*size*/) {
    SetMsgHandled(FALSE);
    SWindow* restore = FindChildByName(L"btn_restore");
    SWindow* maximize = FindChildByName(L"btn_max");
    // Minimized and other size types leave both buttons as they were.
    if (type == SIZE_MAXIMIZED) {
        if (restore) restore->SetVisible(TRUE, TRUE);
        if (maximize) maximize->SetVisible(FALSE, TRUE);
    } else if (type == SIZE_RESTORED) {
        if (restore) restore->SetVisible(FALSE, TRUE);
        if (maximize) maximize->SetVisible(TRUE, TRUE);
    }
}

void CMainDlg::OnCommand(UINT notifyCode, int id, HWND /*control*/) {
    // The parts see every command too.
    SetMsgHandled(FALSE);
    // A nonzero notification code comes from a control, not a menu, and is left to the parts.
    if (notifyCode != 0) return;
    switch (id) {
        case kCmdPreferences:
            OnPreferences();
            break;
        case kCmdHideMain:
            ShowWindow(SW_HIDE);
            break;
        case kCmdShowMain:
            // Acts as a toggle: a visible window is hidden, a hidden one is raised.
            if (IsWindowVisible()) {
                ShowWindow(SW_HIDE);
            } else {
                ShareCode::RaiseWindow(GetHwnd());
            }
            break;
        case kCmdExit:
            RequestClose();
            break;
        case kCmdShowFlow:
            // Only a floating window that exists; none is made here.
            if (SDlgFlow* flow = FindFlowDlg()) flow->Show(1);
            break;
        default:
            break;
    }
}

void CMainDlg::OnTimer(UINT_PTR id) {
    if (id == TIMER_TOTAL_PROGRESS) {
        UpdateTotalProgress();
        return;
    }
    if (id == TIMER_PATH_ANSWER) {
        GiveUpPathAsk();
        return;
    }
    if (id == TIMER_OUTPUT_ANSWER) {
        // One-shot: killed before it is read. m_outputSilent stays false when no check exists, so
        // no notice is posted then.
        KillTimer(TIMER_OUTPUT_ANSWER);
        m_outputSilent = m_outputCheck && !m_outputCheck->Answer();
        if (m_outputSilent) PostMessage(WM_OUTPUT_CHECKED);
        return;
    }
    if (id != TIMER_LIST_REFRESH) {
        // The parts' timers.
        SetMsgHandled(FALSE);
        return;
    }
    FileAdapter* list = List();
    // The refresh timer stops itself when there is no list or RefreshChangedRows returns false.
    // ShowListPage restarts it.
    if (!list || !list->RefreshChangedRows()) KillTimer(TIMER_LIST_REFRESH);
}

void CMainDlg::ShowListPage(bool list) {
    if (auto* tabs = FindChildByName2<STabCtrl>(L"tab_main")) tabs->SetCurSel(list ? 1 : 0);
    // Only the list page (tab 1) starts the refresh. Leaving that page does not stop the timer
    // here.
    if (list) SetTimer(TIMER_LIST_REFRESH, kListRefreshMs);
}

void CMainDlg::EnableStartButton(bool enable) {
    if (SWindow* button = StartButton()) button->EnableWindow(enable, TRUE);
}

void CMainDlg::RemoveAllRows() {
    if (FileAdapter* list = List()) list->RemoveAll();
}

void CMainDlg::OnMinimize() {
    ShowWindow(SW_MINIMIZE);
}
void CMainDlg::OnMaximize() {
    ShowWindow(SW_MAXIMIZE);
}
void CMainDlg::OnRestore() {
    ShowWindow(SW_RESTORE);
}

void CMainDlg::OnClearAll() {
    // An empty list asks nothing.
    if (GetRowCount() <= 0) return;
    if (AskTip(Tr(L"删除提醒"), {Tr(L"是否清空列表中所有文件？")}, Tr(L"确定"), Tr(L"取消")) !=
        IDOK) {
        return;
    }
    RemoveAllRows();
    UpdateEmptyButton();
}

void CMainDlg::OnAllSettings() {
    if (!m_seams.dialogs) return;
    CompressParam& video = m_settings.sessions[kSessionVideo];
    // Works on copies, so Cancel leaves the stored method and level untouched.
    int32_t cmode = video.cmode;
    int32_t level = video.compresslevel;
    if (m_seams.dialogs->RunCompressSettings(GetHwnd(), cmode, level) != IDOK) return;
    video.cmode = cmode;
    video.compresslevel = level;
    if (FileAdapter* list = List()) {
        // Each row's rate follows from the level and its own source rate.
        list->SetLevel(level);
        list->SetMethod(cmode);
        list->SetBitrateByLevel();
        list->UpdateEstimates(0, -1);
    }
    UpdateModeLabel();
}

void CMainDlg::OnListRowKey(kit::EventArgs* evt) {
    auto* key = static_cast<kit::EventMcRowKey*>(evt);
    if (FileAdapter* list = List()) key->bHandled = list->OnRowKey(key->iItem, key->vk);
}

void CMainDlg::OnPreferences() {
    if (m_seams.dialogs) {
        // The stored values are copied in and saved only on IDOK. SaveCommonSet writes them at
        // once, and the new mission limit is applied to m_jobs.
        CommonSetValues values{m_settings.missionnum, m_settings.hwconfig, m_settings.createdir,
                               m_settings.HwEncoderFlag};
        if (m_seams.dialogs->RunPreferences(GetHwnd(), values) == IDOK) {
            m_settings.SaveCommonSet(values.createdir, values.hwconfig, values.missionnum);
            m_jobs.SetMissionLimit(m_settings.missionnum);
        }
    }
    // Runs even on Cancel or when no dialog seam is set.
    UpdateOutputDirText();
}

SWindow* CMainDlg::FindInPage(const wchar_t* name) const {
    auto* tabs = static_cast<STabCtrl*>(m_tabInfo);
    SWindow* page = tabs ? tabs->GetCurPage() : nullptr;
    // Without a tab control or a current page, the search covers the whole window.
    return page ? page->FindChildByName(name) : FindChildByName(name);
}

int CMainDlg::AskTip(const std::wstring& title, std::initializer_list<std::wstring> lines,
                     const std::wstring& okText, const std::wstring& noText) {
    SDlgTipChina tip(title, okText, noText);
    for (const std::wstring& line : lines) tip.AddLine(line);
    // Modal over the recall registry's current owner window, not necessarily this one.
    return static_cast<int>(tip.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow()));
}

int CMainDlg::AskBusyTip(const std::wstring& title, std::initializer_list<std::wstring> lines,
                         const std::wstring& okText, const std::wstring& noText) {
    SDlgTipChina tip(title, okText, noText);
    for (const std::wstring& line : lines) tip.AddLine(line);
    // Points to a stack object, so it is valid only while DoModal runs and is cleared right after.
    m_busyTip = &tip;
    const INT_PTR answer = tip.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
    m_busyTip = nullptr;
    // The batch ended while the tip was open: its report comes now, with
    // the tip gone.
    if (m_reportAfterTip) {
        // The held report is moved out and the slot emptied before the dialog shows, so the slot
        // is clear while the report runs.
        const BatchResult record = std::move(*m_reportAfterTip);
        m_reportAfterTip.reset();
        ShowBatchReport(record);
    }
    return static_cast<int>(answer);
}
