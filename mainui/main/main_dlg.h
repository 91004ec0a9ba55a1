#pragma once

// The main window (LAYOUT:XML_MAINWND with LAYOUT:PAGE_CONVERT): the session
// tabs, the settings pane of the session (output format, output folder, GIF
// level and size, "All settings"), "Clear All", the window buttons, the
// menu commands and the close path. The caption and bottom bars are parts
// whose handlers come through MainWindowSeams. The file list "lv_convert"
// is a FileAdapter the window owns; session-wide settings go into every
// row's settings as they change, and a one-second timer shows the rows'
// progress while there are rows. Jobs go through the window's BatchControl:
// the start button, a row's start/stop (list -> window -> batch control)
// and the close; job ends come back as WM_BATCH_FINISHED with the id of a
// value the window takes from the batch control.
//
//   CMainDlg main(GetConfigIniPath(), seams);
//   main.CreateMain();               // created, initialised, centred, shown
//   app.Run(main.GetHwnd());         // ends with 0 once the user confirms the exit
//
// Settings: one copy of the settings store, read at construction, edited by
// every control, written to the file once when the window's work ends
// (EndWork, or the window object going; the preferences are written at
// once). The work folders "temp" and "cache" are emptied then too. The
// stored output folder is checked, and the work files a killed run left
// there removed, on a thread of its own from the reading on
// (OutputFolderCheck). UI thread only.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/batch_host.h"
#include "app/gif/gif_levels.h"
#include "app/intake/background_walk.h"
#include "app/settings/out_param_manager.h"
#include "app/startup/output_folder_check.h"
#include "app/startup/path_question.h"
#include "kit/edit/srich_edit.h"
#include "kit/msg/native_window.h"
#include "kit/wnd/event_map.h"
#include "mainui/filelist/file_list_owner.h"
#include "mainui/intake/file_drop_target.h"
#include "mainui/main/batch_messages.h"
#include "mainui/main/main_jobs.h"
#include "mainui/main/main_seams.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/list/smc_list_view_ex.h"

namespace kit {
class SMCListViewEx;
class SWindow;
class SCtrlPart;
class SDlgTipChina;
}  // namespace kit

// Messages of the main window.
inline constexpr kit::UINT WM_PICK_OUTPUT_DIR = 1034;    // wParam: the choice to return to
inline constexpr kit::UINT WM_ADD_FILES = 1036;          // the pending paths are to be added
inline constexpr kit::UINT WM_TAKE_HANDED_FILES = 1037;  // files from outside may be taken now
inline constexpr kit::UINT WM_WALK_NEWS = 1038;          // the folder walk asks, or has ended
inline constexpr kit::UINT WM_OUTPUT_CHECKED = 1039;     // the output folder check has news
inline constexpr kit::UINT WM_PATH_ANSWERED = 1040;      // a path question has its answer

// The rows' refresh while the list has rows.
inline constexpr kit::UINT_PTR TIMER_LIST_REFRESH = 68;
inline constexpr kit::UINT kListRefreshMs = 1000;
// The total progress strip's refresh while it shows.
inline constexpr kit::UINT_PTR TIMER_TOTAL_PROGRESS = 84;
inline constexpr kit::UINT kTotalProgressMs = 300;
// How long the stored output folder may take to answer before the user is
// told that it does not.
inline constexpr kit::UINT_PTR TIMER_OUTPUT_ANSWER = 85;
inline constexpr kit::UINT kOutputAnswerMs = 3000;
// The same wait for a question the window asks about a user's path later
// (the start of jobs, the folder buttons, a picker's start folder).
inline constexpr kit::UINT_PTR TIMER_PATH_ANSWER = 86;

// The start button's ids: it starts the batch, or cancels it while it runs.
inline constexpr int kIdStartAll = 1110;
inline constexpr int kIdCancelAll = 1111;

// Menu commands the window handles (WM_COMMAND, notification 0).
inline constexpr int kCmdPreferences = 7;
inline constexpr int kCmdHideMain = 41;
inline constexpr int kCmdShowMain = 42;
inline constexpr int kCmdExit = 43;
inline constexpr int kCmdShowFlow = 44;

class CMainDlg : public kit::SDlgBaseWnd,
                 public IFileListOwner,
                 public IBatchHost,
                 public IFileDropHandler {
public:
    // Reads the settings from `configPath` (the file is created when missing).
    CMainDlg(const std::wstring& configPath, MainWindowSeams seams);
    // Ends the work (EndWork) unless that was done, lets the bars' handlers
    // go, then the jobs (the pool before the job manager).
    ~CMainDlg() override;
    CMainDlg(const CMainDlg&) = delete;
    CMainDlg& operator=(const CMainDlg&) = delete;

    // Creates the window, runs WM_INITDIALOG, centres and shows it (unless
    // the caption shows it once the online start is done).
    kit::HWND CreateMain();

    // Shows the session (kSessionVideo, else GIF) after the checks: nothing
    // when it is shown already, a notice while jobs run, a question when
    // the list has rows.
    void SwitchSession(int type);
    // The close request of every path (button, window system, menu): a
    // notice while jobs run, else the exit question; yes ends the loop.
    void RequestClose();
    // The end of the window's work, whatever ends the program, once: walks
    // and running jobs stopped, the job threads waited for (stopped jobs
    // remove their work files), then the settings written and the work
    // folders emptied. Later calls do nothing.
    void EndWork();
    // The updater was started: the next close request asks no question.
    void AcceptUpdate() { m_updateAccepted = true; }
    // Whether compression jobs are registered.
    bool IsCompressing() { return IsBusy(); }
    // The most jobs that run at once, as last applied.
    int32_t GetMissionLimit() const { return m_jobs.GetMissionLimit(); }

    const OutParamManager& Settings() const { return m_settings; }
    // The file list and the batch control; null before the window is created.
    FileAdapter* List() const { return m_jobs.List(); }
    BatchControl* Batch() const { return m_jobs.Batch(); }
    // What the idle start button does: what the start asks the file system
    // is asked off the window's thread; with the answer every startable row
    // starts after the checks (their tips included). True when the question
    // was asked.
    bool StartAll();
    // Whether a question about a user's path is out.
    bool AsksAPath() const { return m_pathAsk.has_value(); }

    // IFileListOwner and IBatchHost
    OutParamManager& Settings() override { return m_settings; }

    // IFileListOwner
    // Page 1 also starts the rows' refresh.
    void ShowListPage(bool list) override;
    void UpdateEmptyButton() override;
    bool StartOrStopRow(ItemFileList& row, const CompressParam* param) override;
    void StopRunningRows() override;
    void ForgetRowJob(ItemFileList& row) override;

    // IBatchHost
    void RefreshOutputDirText() override { UpdateOutputDirText(); }
    void ShowTotalProgress() override;
    void EnableStartButton(bool enable) override;
    void PostBatchFinished(uint64_t endId, int over) override;
    void SendBatchFinished(int over) override;
    void PostUpdateStartButton(int wParam) override;
    void ReportJobResult(const BatchResult& record) override;

    // IFileDropHandler: files and folders dropped on "tab_main" (ignored
    // while a dialog is open over the window).
    void OnDropFiles(const std::vector<std::wstring>& paths) override;
    // Files and folders from outside the window: the command line or a
    // later copy of the program. Each batch waits, in order, until no
    // dialog is open and no add run is under way; then it picks its page
    // (PageForHandedFiles, switching as the tabs would) and is added as a
    // drop on that page would be, files of the other page's kind told where
    // they belong.
    void OpenFiles(std::vector<std::wstring> paths);

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"tag_video", OnTagVideo)
        EVENT_NAME_COMMAND(L"tag_gif", OnTagGif)
        EVENT_NAME_COMMAND(L"btn_close", RequestClose)
        EVENT_NAME_COMMAND(L"btn_min", OnMinimize)
        EVENT_NAME_COMMAND(L"btn_max", OnMaximize)
        EVENT_NAME_COMMAND(L"btn_restore", OnRestore)
        EVENT_NAME_COMMAND(L"btn_empty", OnClearAll)
        EVENT_NAME_COMMAND(L"btn_addFile", OnBtnAddFile)
        EVENT_NAME_COMMAND(L"btn_addFolder", OnBtnAddFolder)
        EVENT_NAME_COMMAND(L"btn_allset", OnAllSettings)
        EVENT_NAME_COMMAND(L"btn_video_outputdir", OnOpenOutputDir)
        EVENT_NAME_COMMAND(L"set_high", OnGifLevelHigh)
        EVENT_NAME_COMMAND(L"set_middle", OnGifLevelMiddle)
        EVENT_NAME_COMMAND(L"set_low", OnGifLevelLow)
        EVENT_NAME_COMMAND(L"set_keep", OnGifLevelKeep)
        EVENT_NAME_COMMAND(L"btn_gif_add", OnGifScaleUp)
        EVENT_NAME_COMMAND(L"btn_gif_cut", OnGifScaleDown)
        EVENT_NAME_COMMAND(L"btn_video_start", OnStartButton)
        EVENT_NAME_COMMAND(L"btn_gif_start", OnStartButton)
        EVENT_HANDLER(kit::EVT_CB_SELCHANGING, OnComboSelChanging)
        EVENT_HANDLER(kit::EVT_RE_NOTIFY, OnEditNotify)
        EVENT_HANDLER(kit::EVT_MOUSE_HOVER, OnHover)
        EVENT_HANDLER(kit::EVT_MOUSE_LEAVE, OnLeave)
        EVENT_HANDLER(kit::EVT_MCLV_ROWKEY, OnListRowKey)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(CMainDlg)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_DESTROY(OnDestroy)
        MSG_WM_ENABLE(OnEnable)
        MSG_WM_CLOSE(RequestClose)
        MSG_WM_SIZE(OnSize)
        MSG_WM_TIMER(OnTimer)
        MSG_WM_COMMAND(OnCommand)
        MESSAGE_HANDLER_EX(WM_PICK_OUTPUT_DIR, OnPickOutputDir)
        MESSAGE_HANDLER_EX(WM_ADD_FILES, OnAddFiles)
        MESSAGE_HANDLER_EX(WM_TAKE_HANDED_FILES, OnTakeHandedFiles)
        MESSAGE_HANDLER_EX(WM_WALK_NEWS, OnWalkNews)
        MESSAGE_HANDLER_EX(WM_OUTPUT_CHECKED, OnOutputChecked)
        MESSAGE_HANDLER_EX(WM_PATH_ANSWERED, OnPathAnswered)
        MESSAGE_HANDLER_EX(WM_BATCH_FINISHED, OnBatchFinished)
        MESSAGE_HANDLER_EX(WM_UPDATE_START_BUTTON, OnUpdateStartButton)
        CHAIN_MSG_MAP(kit::SDlgBaseWnd)
    END_MSG_MAP()
    // clang-format on

protected:
    // The file list's rows and jobs. Virtual for window tests that need a
    // list in a state they cannot reach quickly (jobs running).
    virtual int GetRowCount() const { return m_jobs.RowCount(); }
    // Refused with a tip while jobs run.
    virtual void RemoveAllRows();
    bool IsBusy() override { return m_jobs.IsBusy(); }
    // Whether files are on their way in: a walk, an add run, or files from
    // outside waiting.
    bool IsTakingFiles() const;
    // Whether a walk's question or end waits for the window to be free.
    bool WalkNewsWaits() const;

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnDestroy();
    void OnSize(kit::UINT type, kit::CSize size);
    void OnTimer(kit::UINT_PTR id);
    void CreateFileList();

    // File intake (main_dlg_intake.cpp): every way in fills the pending
    // paths and posts WM_ADD_FILES.
    void OnBtnAddFile();
    void OnBtnAddFolder();
    // `handed`: the paths came through OpenFiles.
    void QueueFiles(std::vector<std::wstring> paths, bool handed = false);
    // The last dialog has gone: waiting files may be taken.
    void OnEnable(kit::BOOL enabled);
    // Takes the first waiting batch of OpenFiles when the window is free.
    kit::LRESULT OnTakeHandedFiles(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);
    // Walks the pending paths (folders here, not in the drop, so the walk's
    // question comes from the window's loop), runs the add dialog on their
    // files, lists the new rows with their settings and shows what was
    // turned away. Paths that come meanwhile wait for the next run.
    kit::LRESULT OnAddFiles(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);
    // The add run on walked files; `errors`: what was turned away before it.
    void AddFiles(std::vector<std::wstring> files, std::vector<std::wstring> errors, bool handed);
    // The add run is over: what waited for it may come.
    void EndAddRun();
    // Folder walks run on a thread of their own, one after another, so the
    // window paints, takes keys and answers a stop during a walk of any
    // size; `then` runs on the window's thread with what the walk found.
    using WalkDone = std::function<void(BackgroundWalk::Result)>;
    void WalkThen(std::vector<std::wstring> paths, WalkDone then);
    void StartNextWalk();
    // The walk's question, or its end.
    kit::LRESULT OnWalkNews(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);
    // Stops the walk under way without waiting for it and drops those
    // waiting.
    void StopWalks();
    // The add dialog on walked files: the usable rows listed, the paths
    // turned away appended to `errors`; `handed` tells the files of the
    // other page's kind where they belong.
    void AddWalkedFiles(std::vector<std::wstring> files, FileAdapter& list,
                        std::vector<std::wstring>& errors, bool handed);
    void ShowNotice(const std::wstring& title, const std::wstring& line,
                    const std::wstring& okText);
    void OnCommand(kit::UINT notifyCode, int id, kit::HWND control);
    kit::LRESULT OnPickOutputDir(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);
    // Qt's folder picker from `startFolder`; `before`: the choice to return to.
    void PickOutputDir(int before, const std::wstring& startFolder);

    // Adds the part, loads its layout and gives it the handler the seam makes.
    // Shows the session's page and settings, no questions asked.
    void ShowSession(int type);
    void InitPart(const wchar_t* name, const wchar_t* source, const PartHandlerMaker& maker,
                  std::unique_ptr<kit::ISCtrlPartHandler>& handler);
    void OnTagVideo() { SwitchSession(kSessionVideo); }
    void OnTagGif() { SwitchSession(kSessionGif); }
    void OnMinimize();
    void OnMaximize();
    void OnRestore();
    void OnClearAll();
    void OnAllSettings();
    void OnPreferences();
    void OnOpenOutputDir();
    // A key on the file list's current row.
    void OnListRowKey(kit::EventArgs* evt);

    // Output format and folder (main_dlg_output.cpp).
    void OnComboSelChanging(kit::EventArgs* evt);
    void OnOutputFormatChosen(int sel);
    void OnOutputDirChosen(int sel);
    void ShowOutputDirChoice();
    void UpdateOutputDirText();
    // The stored output folder is asked about off the window's thread (a
    // share that stopped answering would hold it) as the settings are read;
    // the answer, once the window exists, replaces a folder that is gone by
    // the default one unless another was chosen meanwhile; no answer in
    // time is told once the window is free, and the folder stays as stored
    // until the start of jobs checks it again.
    void StartOutputCheck();
    void TakeOutputCheckNews();
    kit::LRESULT OnOutputChecked(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);
    void UpdateModeLabel();

    // Questions about a user's path (main_dlg_paths.cpp), one at a time:
    // `ask` runs on a thread of its own (PathQuestion) while the window goes
    // on; `then` runs on the window's thread with the answer, or with none
    // once kOutputAnswerMs passed without one (the question is let go). The
    // start and folder buttons are disabled meanwhile. False, and nothing
    // asked, while another is out.
    template <class Answer>
    bool AskPathThen(std::function<Answer()> ask, std::function<void(std::optional<Answer>)> then);
    struct PathAsk {
        std::function<bool()> answered;
        std::function<void()> take;    // `then` with the answer
        std::function<void()> giveUp;  // `then` without one
    };
    void StartPathAsk(PathAsk ask);
    kit::LRESULT OnPathAnswered(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);
    void GiveUpPathAsk();
    void ShowPathWaiting(bool waiting);
    // "The output folder does not answer:" with the folder.
    void TellNoAnswer(const std::wstring& folder);
    // Opens `folder` (made first when `make`; the product sub-folder of the
    // output folder when `product`) once the file system has answered.
    void OpenFolderWhenItAnswers(const std::wstring& folder, bool make, bool product);
    // Shows the file `path` in the file manager through `reveal` once its
    // folder answers; without a file manager, a tip says where it is.
    void RevealWhenItAnswers(const std::wstring& path,
                             const std::function<bool(const std::wstring&)>& reveal);
    // `then` with the folder a picker starts in: `folder` once the file
    // system has answered about it, the home folder when it does not in
    // time. False while another question is out.
    bool PickerStartThen(const std::wstring& folder, std::function<void(const std::wstring&)> then);
    // With a start's questions answered: every startable row, or one row.
    void StartAllWith(const StartAnswers& answers);
    void StartRowWith(const ItemFileList* row, const std::wstring& source,
                      const StartAnswers& answers);
    void OnHover(kit::EventArgs* evt);
    void OnLeave(kit::EventArgs* evt);

    // GIF level and size (main_dlg_output.cpp).
    void SetGifLevel(int level);
    void OnGifLevelHigh() { SetGifLevel(kGifLevelHigh); }
    void OnGifLevelMiddle() { SetGifLevel(kGifLevelMiddle); }
    void OnGifLevelLow() { SetGifLevel(kGifLevelLow); }
    void OnGifLevelKeep() { SetGifLevel(kGifLevelKeep); }
    void ShowGifLevel();
    void OnGifScaleUp();
    void OnGifScaleDown();
    void StepGifScale(int delta);
    // Stores the size (held to 10..100) and shows it in the field.
    void SetGifScale(int32_t value);
    // The spin buttons as the field's value allows.
    void UpdateGifSpin(int32_t shown);
    void OnEditNotify(kit::EventArgs* evt);

    // A control of the current settings page (both pages hold some names).
    kit::SWindow* FindInPage(const wchar_t* name) const;

    // Batch control (main_dlg_batch.cpp): the start button starts every row
    // (id 1110) or cancels the batch (id 1111); the strip shows the total
    // while jobs run; the end of a batch tells the user how it went.
    // The listed rows with their records (the session's for a row without).
    std::vector<BatchRow> BatchRows();
    BatchRow BatchRowOf(ItemFileList& row, const CompressParam* param);
    kit::SWindow* StartButton() const;
    void OnStartButton();
    // "Compress All" (true) or "Cancel All" with the button's id.
    void ShowStartButton(bool idle);
    void HideTotalProgress();
    void UpdateTotalProgress();
    kit::LRESULT OnUpdateStartButton(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);
    kit::LRESULT OnBatchFinished(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);
    // The end-of-batch dialog for `record`; its answer may open the result
    // folder or the customer-service page.
    void ShowBatchReport(const BatchResult& record);
    void OpenResultFolder();
    // Opens `folder` in the file manager; without one, a tip says so.
    void OpenFolderOrTell(const std::wstring& folder);
    void OpenCustomerService();
    int AskTip(const std::wstring& title, std::initializer_list<std::wstring> lines,
               const std::wstring& okText, const std::wstring& noText);
    // A tip that holds only while jobs run ("being compressed"): the end of
    // the batch closes it, and the batch's report opens once it is gone.
    int AskBusyTip(const std::wstring& title, std::initializer_list<std::wstring> lines,
                   const std::wstring& okText, const std::wstring& noText);

    MainWindowSeams m_seams;
    OutParamManager m_settings;
    // After the settings its jobs read, so that it goes (pool, batch
    // control, list) first.
    MainJobs m_jobs;
    std::unique_ptr<kit::ISCtrlPartHandler> m_captionHandler;
    std::unique_ptr<kit::ISCtrlPartHandler> m_bottomHandler;
    kit::SWindow* m_tabInfo = nullptr;
    kit::SMCListViewEx* m_listView = nullptr;
    kit::SAutoRefPtr<CDropTarget> m_dropTarget;
    std::vector<std::wstring> m_pending;  // the paths WM_ADD_FILES adds
    // Folders a walk could not read and entries past the longest path,
    // "reason\npath", for the report of the add run.
    std::vector<std::wstring> m_pendingRefused;
    bool m_addPosted = false;                        // WM_ADD_FILES is on its way
    bool m_addRunning = false;                       // OnAddFiles and its dialogs run
    bool m_pendingHanded = false;                    // the pending paths came through OpenFiles
    std::deque<std::vector<std::wstring>> m_handed;  // OpenFiles batches waiting
    bool m_handedWalking = false;                    // a batch of m_handed is being walked
    struct QueuedWalk {
        std::vector<std::wstring> paths;
        WalkDone then;
    };
    std::deque<QueuedWalk> m_walks;                       // waiting their turn
    std::unique_ptr<BackgroundWalk> m_walk;               // under way
    std::unique_ptr<BackgroundWalk> m_walkStopped;        // stopped, waited for as the object goes
    WalkDone m_walkDone;                                  // what comes of it
    bool m_walkAsking = false;                            // its question is open
    std::atomic<kit::HWND> m_outputCheckNewsTo{nullptr};  // the window, once it exists
    std::unique_ptr<OutputFolderCheck> m_outputCheck;     // until its answer is taken
    bool m_outputSilent = false;       // no answer in time, or an error: the user is to be told
    bool m_outputTold = false;         // and was
    std::optional<PathAsk> m_pathAsk;  // a question about a user's path is out
    // The buttons as they were before it.
    bool m_startWasEnabled = true;
    bool m_folderWasEnabled = true;
    std::wstring m_gifLastText;  // the GIF size text last accepted
    int m_outputDirChoice = 0;   // the output folder choice before "Customize"
    bool m_updateAccepted = false;
    bool m_workEnded = false;
    kit::SDlgTipChina* m_busyTip = nullptr;              // while a busy tip is open
    std::optional<BatchResult> m_reportAfterTip;         // the report held until it closed
    std::atomic<int32_t> m_sessionShown{kSessionVideo};  // for the jobs' usage events
};

template <class Answer>
bool CMainDlg::AskPathThen(std::function<Answer()> ask,
                           std::function<void(std::optional<Answer>)> then) {
    if (m_pathAsk) return false;
    const kit::HWND window = GetHwnd();
    auto question = std::make_shared<PathQuestion<Answer>>(
        std::move(ask), [window] { kit::PostMessage(window, WM_PATH_ANSWERED); });
    PathAsk pending;
    pending.answered = [question] { return question->Answered(); };
    pending.take = [question, then] { then(question->TakeAnswer()); };
    pending.giveUp = [then] { then(std::nullopt); };
    StartPathAsk(std::move(pending));
    return true;
}
