// Questions the main window asks about a user's paths: the folder the
// outputs go to, a folder to open, a picker's start folder. A share that
// stopped answering (a network or FUSE mount whose every request waits)
// would hold the window's thread, so each is asked on a thread of its own;
// the window goes on painting and closing, and a stop signal ends it,
// while it waits up to kOutputAnswerMs for the answer.

#include <sys/stat.h>

#include <string>
#include <utility>

#include "app/lang/tr.h"
#include "app/output/app_folders.h"
#include "app/output/folder_fault.h"
#include "app/output/path_pieces.h"
#include "base/files/folder_helpers.h"
#include "mainui/main/main_dlg.h"
#include "platform/utf.h"
#include "platform/xdg_dirs.h"

using namespace kit;

namespace {

bool IsFolder(const std::wstring& path) {
    struct stat info {};
    return ::stat(platform::WideToUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void CMainDlg::StartPathAsk(PathAsk ask) {
    m_pathAsk = std::move(ask);
    ShowPathWaiting(true);
    SetTimer(TIMER_PATH_ANSWER, kOutputAnswerMs);
}

LRESULT CMainDlg::OnPathAnswered(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (!m_pathAsk || !m_pathAsk->answered()) return 0;
    const std::function<void()> take = std::move(m_pathAsk->take);
    m_pathAsk.reset();
    KillTimer(TIMER_PATH_ANSWER);
    ShowPathWaiting(false);
    take();
    return 0;
}

void CMainDlg::GiveUpPathAsk() {
    KillTimer(TIMER_PATH_ANSWER);
    if (!m_pathAsk) return;
    if (m_pathAsk->answered()) {
        OnPathAnswered(WM_PATH_ANSWERED, 0, 0);
        return;
    }
    const std::function<void()> giveUp = std::move(m_pathAsk->giveUp);
    // The question is let go before the user is told.
    m_pathAsk.reset();
    ShowPathWaiting(false);
    giveUp();
}

void CMainDlg::ShowPathWaiting(bool waiting) {
    SWindow* start = StartButton();
    SWindow* folder = FindInPage(L"btn_video_outputdir");
    if (waiting) {
        m_startWasEnabled = start && !start->IsDisabled();
        m_folderWasEnabled = folder && !folder->IsDisabled();
        if (start) start->EnableWindow(FALSE, TRUE);
        if (folder) folder->EnableWindow(FALSE, TRUE);
        return;
    }
    if (start) start->EnableWindow(m_startWasEnabled, TRUE);
    if (folder) folder->EnableWindow(m_folderWasEnabled, TRUE);
}

void CMainDlg::TellNoAnswer(const std::wstring& folder) {
    AskTip(Tr(L"提示"), {Tr(L"输出目录暂无响应："), folder}, Tr(L"确定"), L"");
}

void CMainDlg::OpenFolderWhenItAnswers(const std::wstring& folder, bool make, bool product) {
    if (folder.empty()) {
        AskTip(Tr(L"提示"), {Tr(L"路径异常")}, Tr(L"确定"), Tr(L"取消"));
        return;
    }
    struct Opened {
        std::wstring path;  // empty when it is no folder
        int fault = 0;      // FolderFault's answer when it is none
    };
    AskPathThen<Opened>(
        [folder, make, product] {
            const std::wstring path = product ? GetProductOutputDir(folder, make) : folder;
            const bool there = make ? ShareCode::CreateDirs(path.c_str()) == 0 : IsFolder(path);
            return there ? Opened{path, 0} : Opened{std::wstring(), FolderFault(path)};
        },
        [this, folder, make](std::optional<Opened> opened) {
            if (!opened || opened->fault != 0) {
                // Silent, or its server answers an error: the same word.
                TellNoAnswer(folder);
            } else if (opened->path.empty() && make) {
                AskTip(Tr(L"提示"), {Tr(L"路径异常")}, Tr(L"确定"), Tr(L"取消"));
            } else if (opened->path.empty()) {
                // Not a folder: the same word as when none can be opened.
                OpenFolderOrTell(folder);
            } else {
                OpenFolderOrTell(opened->path);
            }
        });
}

void CMainDlg::RevealWhenItAnswers(const std::wstring& path,
                                   const std::function<bool(const std::wstring&)>& reveal) {
    const std::wstring folder = GetDirOfPath(path);
    AskPathThen<bool>([folder] { return IsFolder(folder); },
                      [this, path, folder, reveal](std::optional<bool> isFolder) {
                          if (!isFolder) {
                              TellNoAnswer(folder);
                          } else if (!reveal(path)) {
                              // No desktop launcher: say where the file is instead.
                              AskTip(Tr(L"提示"),
                                     {Tr(L"无法打开文件夹：没有可用的文件管理器"), path},
                                     Tr(L"确定"), L"");
                          }
                      });
}

bool CMainDlg::PickerStartThen(const std::wstring& folder,
                               std::function<void(const std::wstring&)> then) {
    const std::wstring home = platform::Utf8ToWide(platform::HomeDir());
    if (folder.empty()) {
        then(folder);
        return true;
    }
    return AskPathThen<bool>([folder] { return IsFolder(folder); },
                             [folder, home, then](std::optional<bool> answered) {
                                 // One that answers is handed on as before:
                                 // the picker starts elsewhere by itself when
                                 // it is no folder.
                                 then(answered ? folder : home);
                             });
}
