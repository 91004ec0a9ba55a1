#pragma once

// SDlgAnalyFile ("LAYOUT:XML_ANALYFILE"): "Adding files...", the modal
// dialog that turns a batch of paths into analysed rows. An
// AnalyFileWorker does the work; the dialog shows the file being done (the
// first in path order whose result is not yet taken), the
// counter ("08/20") and the overall percent twice a second (timer 77), and
// ends itself with 1 once the worker has finished (timer 78, started from
// the worker). Cancel ("btn_close": the caption's close button, the
// "Cancel" button, Esc) ends the files being done and skips the rest; the
// dialog still ends with 1, at the latest kHeldMs after the Cancel: a file
// that a share which stopped answering holds is then left to its worker,
// which is let go (AnalyFileWorker::LetGo); the rows read before it stay.
// However the dialog ends (a recall, the program's stop), the worker is
// cancelled and waited for at most kEndWaitMs before EndDialog returns, and
// let go after that.
//
//   AnalyFileRequest request;            // paths, session, listed paths, ...
//   SDlgAnalyFile dlg(std::move(request));
//   dlg.DoModal(kit::CMgrDlgRecall::Instance().GetOwnerWindow());
//   std::vector<ItemFileList::Ptr> rows = dlg.TakeRows();   // usable, in order
//   dlg.GetErrors();                      // "reason\npath" per path turned away
//
// The caller commits the rows and their settings to the file list on the
// UI thread. Without a thumbnail maker in the request, MakeThumbnail of
// row_thumbnail.h makes them.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "mainui/analysis/analy_file_worker.h"
#include "uiext/dialog/dlg_base.h"

class SDlgAnalyFile : public kit::SDlgBase {
public:
    static constexpr kit::UINT_PTR TIMER_ANALY_TICK = 77;
    static constexpr kit::UINT_PTR TIMER_ANALY_DONE = 78;
    static constexpr kit::UINT_PTR TIMER_ANALY_HELD = 79;
    static constexpr kit::UINT kTickMs = 500;
    static constexpr kit::UINT kDoneMs = 100;
    // A cancelled file ends at once unless a file system holds it.
    static constexpr kit::UINT kHeldMs = 1000;
    static constexpr kit::UINT kEndWaitMs = 300;

    explicit SDlgAnalyFile(AnalyFileRequest request);
    ~SDlgAnalyFile() override;

    // After the run.
    int GetAccepted() const { return m_accepted; }
    const std::vector<std::wstring>& GetErrors() const { return m_result.errors; }
    std::vector<ItemFileList::Ptr> TakeRows() { return std::move(m_result.rows); }

    // Stops the worker first: waited for at most kEndWaitMs, then let go.
    void EndDialog(kit::INT_PTR code) override;

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_close", OnCancel)
        CHAIN_EVENT_MAP(kit::SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgAnalyFile)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_TIMER(OnTimer)
        MSG_WM_CLOSE(OnCancel)
        CHAIN_MSG_MAP(kit::SDlgBase)
    END_MSG_MAP()
    // clang-format on

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnTimer(kit::UINT_PTR id);
    void OnTick();
    void OnCancel();
    // Takes the worker's result, waiting at most `limit`, and ends with 1.
    void Finish(std::chrono::milliseconds limit);
    // Waits at most `limit` for the worker, then takes what it settled.
    void TakeWorkerResult(std::chrono::milliseconds limit);

    AnalyFileRequest m_request;  // handed to the worker at WM_INITDIALOG
    std::unique_ptr<AnalyFileWorker> m_worker;
    AnalyFileResult m_result;
    int m_accepted = 0;
};
