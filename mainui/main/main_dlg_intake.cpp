// File intake of the main window: drops on the pages, "Add Files" and "Add
// Folder" fill the pending paths; WM_ADD_FILES runs the add dialog on them
// and lists the new rows with their settings. Files from outside the window
// (OpenFiles) wait in batches until the window is free, then pick their
// page and fill the pending paths too.

#include <functional>
#include <utility>

#include "app/formats/supported_formats.h"
#include "app/intake/folder_walk.h"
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

// The files `paths` stand for, and, as "reason\npath", the folders that
// could not be read. A walk past kWalkQuestionFiles asks the user through
// the list's tip seam; false when the answer is Cancel: then nothing of this
// add is taken, as a user who called it off expects.
bool WalkPaths(const std::vector<std::wstring>& paths,
               const std::function<int(const TipRequest&)>& askTip,
               std::vector<std::wstring>& files, std::vector<std::wstring>& refused) {
    const OutputWalkRule rule = OutputWalkRule::Current();
    FolderWalk walk(rule, [&askTip](size_t) {
        const TipRequest question{
            Tr(L"提示"),
            {ShareCode::StringFormat(Tr(L"文件夹中的文件超过%d个，是否继续添加？"),
                                     static_cast<int>(kWalkQuestionFiles))},
            Tr(L"继续"),
            Tr(L"取消")};
        return (askTip ? askTip(question) : ShowTipRequest(question)) == 1;
    });
    for (const std::wstring& path : paths) walk.Add(path);
    if (walk.Stopped()) return false;
    files = std::move(walk.Files());
    for (const RefusedFolder& folder : walk.Refused()) {
        refused.push_back(folder.Reason() + L"\n" + folder.path);
    }
    return true;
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
    OpenFilterList filters;
    size_t count = 0;
    if (m_settings.sessiontype == kSessionVideo) {
        GetVideoOpenFilters(filters, count);
    } else {
        GetGifOpenFilters(filters, count);
    }
    std::vector<std::wstring> files = GetFileDialogs().OpenFiles(
        GetHwnd(), TranslatedOpenFilters(filters), true, m_settings.openfile);
    if (files.empty()) return;
    m_settings.openfile = ParentFolder(files.front());
    QueueFiles(std::move(files));
}

void CMainDlg::OnBtnAddFolder() {
    const std::vector<std::wstring> folders =
        GetFileDialogs().OpenFolders(GetHwnd(), true, m_settings.openfile);
    if (folders.empty()) return;
    std::vector<std::wstring> files;
    std::vector<std::wstring> refused;
    if (!WalkPaths(folders, m_seams.list.askTip, files, refused)) return;
    if (files.empty() && refused.empty()) {
        ShowNotice(Tr(L"提示"), Tr(L"无法导入空文件夹，请检查文件夹内容！"), Tr(L"确认"));
        return;
    }
    m_settings.openfile = ParentFolder(folders.front());
    m_pendingRefused.insert(m_pendingRefused.end(), refused.begin(), refused.end());
    QueueFiles(std::move(files));
}

void CMainDlg::OpenFiles(std::vector<std::wstring> paths) {
    m_handed.push_back(std::move(paths));
    PostMessage(WM_TAKE_HANDED_FILES);
}

void CMainDlg::OnEnable(BOOL enabled) {
    if (enabled && !m_handed.empty()) PostMessage(WM_TAKE_HANDED_FILES);
    SetMsgHandled(FALSE);
}

LRESULT CMainDlg::OnTakeHandedFiles(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    // Taken under a dialog or beside an add run, the files would nest in it
    // or be lost with it: they wait for the window to be free.
    if (m_handed.empty() || m_addPosted || m_addRunning || !CMgrDlgRecall::Instance().IsEmpty()) {
        return 0;
    }
    std::vector<std::wstring> paths = std::move(m_handed.front());
    m_handed.pop_front();
    // Walked here to pick the page by the files the folders hold; the add
    // run walks the files again, which leaves them as they are.
    std::vector<std::wstring> files;
    std::vector<std::wstring> refused;
    if (!WalkPaths(paths, m_seams.list.askTip, files, refused)) {
        if (!m_handed.empty()) PostMessage(WM_TAKE_HANDED_FILES);
        return 0;
    }
    const int32_t page = PageForHandedFiles(files, m_settings.sessiontype);
    // The tabs' own way: a notice while jobs run, a question when the list
    // has rows; kept on this page, the files are told where they belong.
    if (page != m_settings.sessiontype) SwitchSession(page);
    m_pendingRefused.insert(m_pendingRefused.end(), refused.begin(), refused.end());
    QueueFiles(std::move(files), true);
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
    m_addPosted = false;
    std::vector<std::wstring> paths;
    paths.swap(m_pending);
    std::vector<std::wstring> errors;
    errors.swap(m_pendingRefused);
    const bool handed = m_pendingHanded;
    m_pendingHanded = false;
    m_addRunning = true;
    AddPaths(std::move(paths), std::move(errors), handed);
    m_addRunning = false;
    if (!m_handed.empty()) PostMessage(WM_TAKE_HANDED_FILES);
    return 0;
}

void CMainDlg::AddPaths(std::vector<std::wstring> paths, std::vector<std::wstring> errors,
                        bool handed) {
    FileAdapter* list = List();
    std::vector<std::wstring> files;
    if (list && !WalkPaths(paths, m_seams.list.askTip, files, errors)) {
        UpdateEmptyButton();
        return;
    }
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
