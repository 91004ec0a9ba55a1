// Batch control of the main window: the start button ("Compress All" /
// "Cancel All"), a row's start/stop and the close handed to the batch
// control, the total progress strip on its timer, the job ends, and the
// report at the end of a batch with the way to its output folder.

#include <optional>
#include <vector>

#include "app/lang/tr.h"
#include "app/output/app_folders.h"
#include "app/rows/item_file_list.h"
#include "kit/ctrl/sprogress.h"
#include "kit/svc/platform_services.h"
#include "mainui/bars/part_bottom.h"
#include "mainui/main/batch_progress.h"
#include "mainui/main/main_dlg.h"
#include "mainui/result/dlg_all_success.h"
#include "mainui/result/dlg_filter_result.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

using namespace kit;

namespace {

std::vector<BatchRowView> RowViews(FileAdapter& list) {
    std::vector<BatchRowView> rows;
    const int count = list.GetItemCount();
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const ItemFileList* row = list.Row(i);
        if (!row) continue;
        rows.push_back({row->State(), row->Progress(), row->Text(ItemFileList::OutputPath)});
    }
    return rows;
}

// The folder a start's questions are about, for the word that it does not
// answer: the output folder, else the sub-folder beside the first source,
// else the first source.
std::wstring AskedFolder(const StartQuestions& questions) {
    if (!questions.folders.empty()) return questions.folders.front();
    if (!questions.besideSources.empty()) {
        return GetProductOutputDir(questions.besideSources.front(), false);
    }
    return questions.free.empty() ? std::wstring() : questions.free.front();
}

}  // namespace

std::vector<BatchRow> CMainDlg::BatchRows() {
    std::vector<BatchRow> rows;
    FileAdapter* list = List();
    if (!list) return rows;
    const int count = list->GetItemCount();
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (ItemFileList* row = list->Row(i)) rows.push_back(BatchRowOf(*row, list->Param(i)));
    }
    return rows;
}

BatchRow CMainDlg::BatchRowOf(ItemFileList& row, const CompressParam* param) {
    return BatchRow{&row, param ? *param : m_settings.sessions[m_settings.sessiontype]};
}

bool CMainDlg::StartOrStopRow(ItemFileList& row, const CompressParam* param) {
    BatchControl* batch = Batch();
    if (!batch) return false;
    const BatchRow target = BatchRowOf(row, param);
    // A stop asks nothing of the file system.
    if (!ItemFileList::IsStartable(row.State())) return batch->StartOrStop(target, StartAnswers{});
    StartQuestions questions = batch->QuestionsForRow(target);
    const std::wstring folder = AskedFolder(questions);
    return AskPathThen<StartAnswers>(
        [questions = std::move(questions), services = batch->Services()] {
            return AskStartQuestions(questions, services);
        },
        [this, asked = &row, source = row.Text(ItemFileList::SourcePath),
         folder](std::optional<StartAnswers> answers) {
            if (answers) {
                StartRowWith(asked, source, *answers);
            } else {
                TellNoAnswer(folder);
            }
        });
}

void CMainDlg::StartRowWith(const ItemFileList* row, const std::wstring& source,
                            const StartAnswers& answers) {
    FileAdapter* list = List();
    BatchControl* batch = Batch();
    if (!list || !batch) return;
    // The row may have left the list while the file system was asked.
    for (int i = 0; i < list->GetItemCount(); ++i) {
        ItemFileList* listed = list->Row(i);
        if (listed != row || listed->Text(ItemFileList::SourcePath) != source) continue;
        if (ItemFileList::IsStartable(listed->State())) {
            batch->StartOrStop(BatchRowOf(*listed, list->Param(i)), answers);
        }
        list->NotifyInvalidated();
        return;
    }
}

void CMainDlg::StopRunningRows() {
    if (BatchControl* batch = Batch()) batch->StopAll(BatchRows());
}

void CMainDlg::ForgetRowJob(ItemFileList& row) {
    if (BatchControl* batch = Batch()) batch->ForgetRow(row);
}

bool CMainDlg::StartAll() {
    BatchControl* batch = Batch();
    const std::vector<BatchRow> rows = BatchRows();
    if (!batch || rows.empty()) return false;
    StartQuestions questions = batch->QuestionsForAll(rows);
    const std::wstring folder = AskedFolder(questions);
    return AskPathThen<StartAnswers>(
        [questions = std::move(questions), services = batch->Services()] {
            return AskStartQuestions(questions, services);
        },
        [this, folder](std::optional<StartAnswers> answers) {
            if (answers) {
                StartAllWith(*answers);
            } else {
                TellNoAnswer(folder);
            }
        });
}

void CMainDlg::StartAllWith(const StartAnswers& answers) {
    BatchControl* batch = Batch();
    if (!batch || !batch->StartAll(BatchRows(), answers)) return;
    if (FileAdapter* list = List()) list->NotifyInvalidated();
    ShowStartButton(false);
    ShowTotalProgress();
    if (!IsBusy()) {
        // Nothing was startable.
        ShowStartButton(true);
        HideTotalProgress();
    }
}

SWindow* CMainDlg::StartButton() const {
    return FindInPage(m_settings.sessiontype == kSessionGif ? L"btn_gif_start"
                                                            : L"btn_video_start");
}

void CMainDlg::OnStartButton() {
    SWindow* button = StartButton();
    BatchControl* batch = Batch();
    if (!button || !batch) return;
    if (button->GetID() == kIdCancelAll) {
        // The batch control disables the button until the cancelled jobs are gone.
        batch->CancelAll(BatchRows());
        ShowStartButton(true);
        HideTotalProgress();
        SendMessage(WM_UPDATE_START_BUTTON, 0);
        return;
    }
    // The rows start once the file system has answered.
    StartAll();
}

void CMainDlg::ShowStartButton(bool idle) {
    SWindow* button = StartButton();
    if (!button) return;
    button->SetWindowText(button->TrText(idle ? L"批量压缩" : L"全部取消"));
    button->SetAttribute(L"skin", idle ? L"skin_btn_compress" : L"skin_btn_cancel_all", FALSE);
    button->SetID(idle ? kIdStartAll : kIdCancelAll);
    button->Invalidate();
}

void CMainDlg::ShowTotalProgress() {
    if (SWindow* strip = FindChildByName(L"win_allprogress")) strip->SetVisible(TRUE, TRUE);
    SetTimer(TIMER_TOTAL_PROGRESS, kTotalProgressMs);
}

void CMainDlg::HideTotalProgress() {
    KillTimer(TIMER_TOTAL_PROGRESS);
    if (SWindow* strip = FindChildByName(L"win_allprogress")) strip->SetVisible(FALSE, TRUE);
    if (auto* bar = FindChildByName2<SProgress>(L"progress_all")) bar->SetValue(0);
    if (SWindow* text = FindChildByName(L"text_progress")) text->SetWindowText(L"0%");
    if (SWindow* text = FindChildByName(L"text_progressfile")) text->SetWindowText(L"0/0");
}

void CMainDlg::UpdateTotalProgress() {
    FileAdapter* list = List();
    BatchControl* batch = Batch();
    if (!list || !batch) return;
    const int32_t finished = batch->GetBatchResult().finished;
    const TotalProgress total = ComputeTotalProgress(finished, RowViews(*list));
    if (auto* bar = FindChildByName2<SProgress>(L"progress_all")) bar->SetValue(total.percent);
    if (SWindow* text = FindChildByName(L"text_progress")) {
        text->SetWindowText(std::to_wstring(total.percent) + L"%");
    }
    if (SWindow* text = FindChildByName(L"text_progressfile")) {
        text->SetWindowText(std::to_wstring(total.done) + L"/" + std::to_wstring(total.total));
    }
}

namespace {

// The press or hover that started or stopped the jobs is over by now; the
// button must not keep that look until the pointer comes back.
void ClearPressedLook(SWindow* button) {
    if (button) button->ModifyState(0, WndState_Hover | WndState_PushDown, TRUE);
}

}  // namespace

LRESULT CMainDlg::OnUpdateStartButton(UINT /*msg*/, WPARAM wParam, LPARAM /*lParam*/) {
    if (IsBusy()) {
        if (wParam != 0) ClearPressedLook(StartButton());
        return 0;
    }
    ShowStartButton(true);
    HideTotalProgress();
    if (SWindow* button = StartButton()) {
        button->EnableWindow(TRUE, TRUE);
        ClearPressedLook(button);
    }
    return 0;
}

void CMainDlg::PostBatchFinished(uint64_t endId, int over) {
    PostMessage(WM_BATCH_FINISHED, static_cast<WPARAM>(endId), over);
}

void CMainDlg::SendBatchFinished(int over) {
    SendMessage(WM_BATCH_FINISHED, 0, over);
}

void CMainDlg::PostUpdateStartButton(int wParam) {
    PostMessage(WM_UPDATE_START_BUTTON, static_cast<WPARAM>(wParam));
}

LRESULT CMainDlg::OnBatchFinished(UINT /*msg*/, WPARAM wParam, LPARAM lParam) {
    BatchControl* batch = Batch();
    // wParam names a job end (0: a start check or a stop, without one; a
    // start whose rows all failed their checks ends its batch so).
    const std::optional<JobEnd> end = batch ? batch->TakeJobEnd(wParam) : std::nullopt;
    if (end) BatchControl::ApplyErrorText(*end, BatchRows());
    const bool over = !IsBusy();
    // A tip that only said the jobs are running has no reason left.
    const bool closeBusyTip = over && m_busyTip;
    if (closeBusyTip) m_busyTip->EndDialog(IDCANCEL);
    if (batch && lParam == 1 && over) {
        SendMessage(WM_UPDATE_START_BUTTON, 1);
        // The next batch counts from nothing.
        BatchResult record = batch->TakeBatchResult();
        // The tip's window goes once its loop has ended, after this message:
        // the report waits for it rather than open over it.
        if (closeBusyTip) {
            m_reportAfterTip = std::move(record);
        } else {
            ShowBatchReport(record);
        }
    }
    SendMessage(WM_UPDATE_START_BUTTON, 0);
    return 0;
}

void CMainDlg::ShowBatchReport(const BatchResult& record) {
    // An end handled first took this batch's record and reported it.
    if (record.finished == 0) return;
    std::vector<std::wstring> failures;
    for (const JobFailure& failure : record.failures) {
        failures.push_back(failure.text + L"\n" + failure.sourcePath);
    }
    const HWND owner = CMgrDlgRecall::Instance().GetOwnerWindow();
    // A batch cancelled or stopped in part is no success, however its ended
    // jobs went: its box tells what was done and that the rest was not.
    if (record.cancelled > 0) {
        const int failed = record.finished - record.succeeded;
        SDlgFilterResult dlg(std::move(failures), true, failed, record.succeeded,
                             [this] { OpenCustomerService(); });
        dlg.SetCancelled(true);
        if (dlg.DoModal(owner) == 1 && record.succeeded > 0) OpenResultFolder();
        return;
    }
    // Counts decide, not the texts: a job may fail without one.
    if (record.succeeded > 0 && record.succeeded >= record.finished) {
        SDlgAllSuccess dlg;
        if (dlg.DoModal(owner) == 1) OpenResultFolder();
        return;
    }
    const int failed = record.succeeded > 0 ? record.finished - record.succeeded : 0;
    SDlgFilterResult dlg(std::move(failures), true, failed, record.succeeded,
                         [this] { OpenCustomerService(); });
    if (dlg.DoModal(owner) == 1 && record.succeeded > 0) OpenResultFolder();
}

void CMainDlg::OpenResultFolder() {
    FileAdapter* list = List();
    if (!list) return;
    // The sub-folder is made off this thread, as the folder is asked there.
    const std::wstring folder = BatchResultFolder(RowViews(*list), m_settings, false);
    if (folder.empty()) return;
    if (m_settings.createdir && folder == GetProductOutputDir(m_settings.output, false)) {
        OpenFolderWhenItAnswers(m_settings.output, true, true);
    } else {
        OpenFolderWhenItAnswers(folder, false, false);
    }
}

void CMainDlg::OpenCustomerService() {
    if (auto* bottom = dynamic_cast<mainui::SPartBottom*>(m_bottomHandler.get())) {
        bottom->ContactCustomerService();
    }
}
