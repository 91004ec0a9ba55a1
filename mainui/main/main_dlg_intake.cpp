// File intake of the main window: drops on the pages, "Add Files" and "Add
// Folder" fill the pending paths; WM_ADD_FILES runs the add dialog on them
// and lists the new rows with their settings. Files from outside the window
// (OpenFiles) wait in batches until the window is free, then pick their
// page and fill the pending paths too.

#include <functional>
#include <utility>

#include "app/formats/supported_formats.h"
#include "app/intake/background_walk.h"
#include "app/intake/page_choice.h"
#include "app/lang/tr.h"
#include "app/output/path_pieces.h"
#include "app/rows/row_estimate.h"
#include "base/text/text_format.h"
#include "kit/svc/platform_services.h"
#include "mainui/analysis/dlg_analy_file.h"
#include "mainui/bars/part_bottom.h"
#include "mainui/main/main_dlg.h"
#include "mainui/result/dlg_filter_result.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"
#include "uiext/tip/tip_request.h"

using namespace kit;

namespace {

// The folders a walk could not read and the entries past the longest path,
// as "reason\npath" for the report of the add run.
void AppendRefused(const std::vector<RefusedFolder>& refused, std::vector<std::wstring>& to) {
    for (const RefusedFolder& folder : refused) to.push_back(folder.Reason() + L"\n" + folder.path);
}

// The folder a path sits in, with its trailing "/".
std::wstring ParentFolder(std::wstring path) {
    if (path.size() > 1 && path.back() == L'/') path.pop_back();
    return GetDirOfPath(path);
}

}  // namespace

void CMainDlg::OnDropFiles(const std::vector<std::wstring>& paths) {
    // An add run under a dialog would nest in it.
    if (!CMgrDlgRecall::Instance().IsEmpty()) return;
    QueueFiles(paths);
}

void CMainDlg::OnBtnAddFile() {
    // The last folder is asked off this thread first: Qt's picker would ask
    // a silent one on it.
    PickerStartThen(m_settings.openfile, [this](const std::wstring& start) {
        OpenFilterList filters;
        size_t count = 0;
        if (m_settings.sessiontype == kSessionVideo) {
            GetVideoOpenFilters(filters, count);
        } else {
            GetGifOpenFilters(filters, count);
        }
        std::vector<std::wstring> files =
            GetFileDialogs().OpenFiles(GetHwnd(), TranslatedOpenFilters(filters), true, start);
        if (files.empty()) return;
        m_settings.openfile = ParentFolder(files.front());
        QueueFiles(std::move(files));
    });
}

void CMainDlg::OnBtnAddFolder() {
    PickerStartThen(m_settings.openfile, [this](const std::wstring& start) {
        const std::vector<std::wstring> folders =
            GetFileDialogs().OpenFolders(GetHwnd(), true, start);
        if (folders.empty()) return;
        WalkThen(folders, [this, first = folders.front()](BackgroundWalk::Result walked) {
            if (walked.stopped) return;
            if (walked.files.empty() && walked.refused.empty()) {
                ShowNotice(Tr(L"提示"), Tr(L"无法导入空文件夹，请检查文件夹内容！"), Tr(L"确认"));
                return;
            }
            m_settings.openfile = ParentFolder(first);
            AppendRefused(walked.refused, m_pendingRefused);
            QueueFiles(std::move(walked.files));
        });
    });
}

void CMainDlg::OpenFiles(std::vector<std::wstring> paths) {
    m_handed.push_back(std::move(paths));
    PostMessage(WM_TAKE_HANDED_FILES);
}

void CMainDlg::OnEnable(BOOL enabled) {
    if (enabled && !m_handed.empty()) PostMessage(WM_TAKE_HANDED_FILES);
    if (enabled && m_walk) PostMessage(WM_WALK_NEWS);
    if (enabled && m_outputSilent) PostMessage(WM_OUTPUT_CHECKED);
    SetMsgHandled(FALSE);
}

bool CMainDlg::IsTakingFiles() const {
    return m_walk || !m_walks.empty() || m_addPosted || m_addRunning || m_handedWalking ||
           !m_handed.empty();
}

bool CMainDlg::WalkNewsWaits() const {
    return m_walk && (m_walk->Ended() || m_walk->Question()) && !m_walkAsking;
}

void CMainDlg::WalkThen(std::vector<std::wstring> paths, WalkDone then) {
    m_walks.push_back({std::move(paths), std::move(then)});
    StartNextWalk();
}

void CMainDlg::StartNextWalk() {
    if (m_walk || m_walks.empty()) return;
    QueuedWalk next = std::move(m_walks.front());
    m_walks.pop_front();
    m_walkDone = std::move(next.then);
    const HWND window = GetHwnd();
    m_walk = std::make_unique<BackgroundWalk>(std::move(next.paths),
                                              [window] { kit::PostMessage(window, WM_WALK_NEWS); });
}

LRESULT CMainDlg::OnWalkNews(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    // Under a dialog the question or the add run would nest in it: they
    // wait until it has gone (OnEnable asks again).
    if (!m_walk || m_walkAsking || !CMgrDlgRecall::Instance().IsEmpty()) return 0;
    if (const std::optional<size_t> found = m_walk->Question()) {
        const TipRequest question{
            Tr(L"提示"),
            {ShareCode::StringFormat(Tr(L"文件夹中的文件超过%d个，是否继续添加？"),
                                     static_cast<int>(kWalkQuestionFiles))},
            Tr(L"继续"),
            Tr(L"取消")};
        m_walkAsking = true;
        const bool goOn =
            (m_seams.list.askTip ? m_seams.list.askTip(question) : ShowTipRequest(question)) == 1;
        m_walkAsking = false;
        if (m_walk) m_walk->Answer(goOn);
        return 0;
    }
    if (!m_walk->Ended()) return 0;
    BackgroundWalk::Result walked = m_walk->TakeResult();
    m_walk.reset();
    const WalkDone then = std::move(m_walkDone);
    m_walkDone = nullptr;
    if (then) then(std::move(walked));
    StartNextWalk();
    return 0;
}

void CMainDlg::StopWalks() {
    m_walks.clear();
    m_walkDone = nullptr;
    // Its short wait for the walk's end comes with the window object's end,
    // after what matters is written and the single-instance lock given up.
    if (!m_walk) return;
    m_walk->Stop();
    m_walkStopped = std::move(m_walk);
}

LRESULT CMainDlg::OnTakeHandedFiles(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    // Taken beside an add run, the files would be lost with it: they wait
    // for its end. Under a dialog they are walked, and what comes of them
    // waits for the dialog (OnWalkNews).
    if (m_handed.empty() || m_addPosted || m_addRunning || m_handedWalking) return 0;
    std::vector<std::wstring> paths = std::move(m_handed.front());
    m_handed.pop_front();
    // Walked here to pick the page by the files the folders hold; the add
    // run walks the files again, which leaves them as they are.
    m_handedWalking = true;
    WalkThen(std::move(paths), [this](BackgroundWalk::Result walked) {
        m_handedWalking = false;
        if (walked.stopped) {
            if (!m_handed.empty()) PostMessage(WM_TAKE_HANDED_FILES);
            return;
        }
        const int32_t page = PageForHandedFiles(walked.files, m_settings.sessiontype);
        // The tabs' own way: a notice while jobs run, a question when the
        // list has rows; kept on this page, the files are told where they
        // belong.
        if (page != m_settings.sessiontype) SwitchSession(page);
        AppendRefused(walked.refused, m_pendingRefused);
        QueueFiles(std::move(walked.files), true);
    });
    return 0;
}

void CMainDlg::QueueFiles(std::vector<std::wstring> paths, bool handed) {
    // A second drop before the add run joins it rather than replacing its
    // files, and posts no second run that would find nothing.
    m_pending.insert(m_pending.end(), paths.begin(), paths.end());
    m_pendingHanded = m_pendingHanded || handed;
    if (m_addPosted) return;
    m_addPosted = true;
    PostMessage(WM_ADD_FILES);
}

LRESULT CMainDlg::OnAddFiles(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    // Paths that came while a run walks wait for its end (EndAddRun).
    if (m_addRunning) return 0;
    m_addPosted = false;
    std::vector<std::wstring> paths;
    paths.swap(m_pending);
    std::vector<std::wstring> errors;
    errors.swap(m_pendingRefused);
    const bool handed = m_pendingHanded;
    m_pendingHanded = false;
    m_addRunning = true;
    if (!List()) {
        AddFiles({}, std::move(errors), handed);
        EndAddRun();
        return 0;
    }
    WalkThen(std::move(paths),
             [this, errors = std::move(errors), handed](BackgroundWalk::Result walked) mutable {
                 AppendRefused(walked.refused, errors);
                 if (walked.stopped) {
                     UpdateEmptyButton();
                     EndAddRun();
                     return;
                 }
                 AddFiles(std::move(walked.files), std::move(errors), handed);
                 EndAddRun();
             });
    return 0;
}

void CMainDlg::EndAddRun() {
    m_addRunning = false;
    if (m_addPosted) PostMessage(WM_ADD_FILES);
    if (!m_handed.empty()) PostMessage(WM_TAKE_HANDED_FILES);
}

void CMainDlg::AddFiles(std::vector<std::wstring> files, std::vector<std::wstring> errors,
                        bool handed) {
    FileAdapter* list = List();
    if ((files.empty() && errors.empty()) || !list) {
        ShowNotice(Tr(L"提示"), Tr(L"没有可以添加的文件！"), Tr(L"确定"));
        UpdateEmptyButton();
        return;
    }
    if (!files.empty()) AddWalkedFiles(std::move(files), *list, errors, handed);
    if (!errors.empty()) {
        auto* bottom = dynamic_cast<mainui::SPartBottom*>(m_bottomHandler.get());
        SDlgFilterResult rejected(errors, false, 0, 0, [bottom] {
            if (bottom) bottom->ContactCustomerService();
        });
        rejected.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
    }
    list->NotifyChanged();
    if (list->GetItemCount() > 0) SetTimer(TIMER_LIST_REFRESH, kListRefreshMs);
    UpdateOutputDirText();
    UpdateEmptyButton();
}

void CMainDlg::AddWalkedFiles(std::vector<std::wstring> files, FileAdapter& list,
                              std::vector<std::wstring>& errors, bool handed) {
    AnalyFileRequest request;
    request.paths = std::move(files);
    request.sessionType = m_settings.sessiontype;
    request.listedPaths = list.ListedPaths();
    request.listMutex = &list.ListMutex();
    request.needSourceDir = m_settings.needsourcedir;
    request.tellOtherPage = handed;
    if (m_seams.list.analysis.openMedia) request.services = m_seams.list.analysis;
    SDlgAnalyFile dlg(std::move(request));
    const INT_PTR result = dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());

    if (result == 1) {
        std::vector<ItemFileList::Ptr> rows = dlg.TakeRows();
        const CompressParam& session = m_settings.sessions[m_settings.sessiontype];
        std::vector<CompressParam> params;
        params.reserve(rows.size());
        for (const ItemFileList::Ptr& row : rows) {
            params.push_back(MakeRowParam(session, row->GetFacts()));
        }
        list.AppendRows(std::move(rows), params);
        // Files from outside come while the user looks elsewhere: the new
        // current row is shown, however long the list.
        if (handed && m_listView) m_listView->EnsureVisible(list.GetItemCount() - 1);
    }
    errors.insert(errors.end(), dlg.GetErrors().begin(), dlg.GetErrors().end());
}

void CMainDlg::ShowNotice(const std::wstring& title, const std::wstring& line,
                          const std::wstring& okText) {
    SDlgTipChina tip(title, okText, L"");
    tip.AddLine(line);
    tip.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
}
