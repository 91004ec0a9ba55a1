/*
 * Runs the add dialog around one AnalyFileWorker. WM_INITDIALOG hands the request to the worker
 * and starts the tick timer, which polls the worker's counters. The worker's last act sets
 * TIMER_ANALY_DONE, and a Cancel also sets TIMER_ANALY_HELD as a backstop; whichever fires first
 * reaches Finish, which takes the result and ends with IDOK. Finish, EndDialog and the destructor
 * all take the result through TakeWorkerResult, which joins a worker that ended within the wait
 * and lets go of one that did not.
 */
#include "mainui/analysis/dlg_analy_file.h"

#include <utility>

#include "app/output/path_pieces.h"
#include "kit/app/application.h"
#include "kit/ctrl/sprogress.h"
#include "kit/msg/native_window.h"
#include "mainui/analysis/analy_texts.h"
#include "mainui/analysis/row_thumbnail.h"

using namespace kit;

SDlgAnalyFile::SDlgAnalyFile(AnalyFileRequest request)
    : SDlgBase(L"LAYOUT:XML_ANALYFILE"), m_request(std::move(request)) {
    if (!m_request.makeThumbnail) {
        SAutoRefPtr<IRenderFactory> factory;
        // Without an application the factory stays null, and MakeThumbnail then returns null, so
        // rows get no thumbnail.
        if (SApplication* app = SApplication::getSingletonPtr()) factory = app->GetRenderFactory();
        m_request.makeThumbnail = [factory](const std::wstring& path) {
            return MakeThumbnail(factory.get(), path);
        };
    }
}

// A dialog destroyed while its worker still exists cancels it and waits at most kEndWaitMs.
SDlgAnalyFile::~SDlgAnalyFile() {
    if (m_worker) {
        m_worker->Cancel();
        TakeWorkerResult(std::chrono::milliseconds(kEndWaitMs));
    }
}

BOOL SDlgAnalyFile::OnInitDialog(HWND, LPARAM) {
    const HWND self = m_hWnd;
    const size_t count = m_request.paths.size();
    // The first name is taken before m_request is moved into the worker.
    const std::wstring first = count > 0 ? GetPathFileName(m_request.paths.front()) : L"";
    // The worker's last act asks for the end from its own thread; a timer
    // request to a window that is gone is dropped.
    m_worker = std::make_unique<AnalyFileWorker>(
        std::move(m_request), [self] { kit::SetTimer(self, TIMER_ANALY_DONE, kDoneMs); });
    if (SWindow* counter = FindChildByName(L"txt_filenum")) {
        // With no paths this shows "1/0".
        counter->SetWindowText(AnalyCounterText(1, count));
    }
    SetTimer(TIMER_ANALY_TICK, kTickMs);
    if (count > 0) {
        if (SWindow* name = FindChildByName(L"txt_filename")) name->SetWindowText(first);
    }
    OnBaseInitDialog();
    return TRUE;
}

void SDlgAnalyFile::OnTimer(UINT_PTR id) {
    if (id == TIMER_ANALY_TICK) {
        OnTick();
    } else if (id == TIMER_ANALY_DONE) {
        // Told as the worker's last act: its end follows at once.
        Finish(std::chrono::milliseconds(kEndWaitMs));
    } else if (id == TIMER_ANALY_HELD) {
        // A zero wait: a worker still held by a share is let go at once.
        Finish(std::chrono::milliseconds(0));
    } else {
        // Timers of other ids go on to the base map.
        SetMsgHandled(FALSE);
    }
}

void SDlgAnalyFile::OnTick() {
    if (!m_worker) return;
    const int processed = m_worker->Processed();
    // A negative count or all paths done leaves the display as it is. Otherwise the counter shows
    // the next file: 7 processed of 20 shows "08/20" and the name of path 7.
    if (processed < 0 || static_cast<size_t>(processed) >= m_worker->Count()) return;
    if (SWindow* counter = FindChildByName(L"txt_filenum")) {
        counter->SetWindowText(AnalyCounterText(processed + 1, m_worker->Count()));
    }
    if (SWindow* name = FindChildByName(L"txt_filename")) {
        name->SetWindowText(GetPathFileName(m_worker->PathAt(processed)));
    }
    if (auto* bar = FindChildByName2<SProgress>(L"progress_analy")) {
        bar->SetValue(m_worker->Percent());
    }
}

void SDlgAnalyFile::OnCancel() {
    if (!m_worker) return;
    // Cancel does not end the dialog; Finish comes from TIMER_ANALY_DONE, or from TIMER_ANALY_HELD
    // after kHeldMs.
    m_worker->Cancel();
    // Its end comes through TIMER_ANALY_DONE; a share may hold it instead.
    SetTimer(TIMER_ANALY_HELD, kHeldMs);
}

void SDlgAnalyFile::TakeWorkerResult(std::chrono::milliseconds limit) {
    // In both branches m_worker is empty afterwards.
    if (m_worker->WaitEnd(limit)) {
        m_worker->Join();
        m_result = m_worker->TakeResult();
        m_worker.reset();
    } else {
        m_result = AnalyFileWorker::LetGo(std::move(m_worker));
    }
    m_accepted = static_cast<int>(m_result.rows.size());
}

void SDlgAnalyFile::Finish(std::chrono::milliseconds limit) {
    // The null check covers a second timer arriving after the first has already taken the result.
    if (m_worker) TakeWorkerResult(limit);
    KillTimer(TIMER_ANALY_DONE);
    KillTimer(TIMER_ANALY_HELD);
    KillTimer(TIMER_ANALY_TICK);
    if (auto* bar = FindChildByName2<SProgress>(L"progress_analy")) bar->SetValue(100);
    // The base EndDialog is called directly because the worker is already gone.
    SDlgBase::EndDialog(IDOK);
}

void SDlgAnalyFile::EndDialog(INT_PTR code) {
    // Reached when the dialog is ended from elsewhere while the worker still runs.
    if (m_worker) {
        m_worker->Cancel();
        TakeWorkerResult(std::chrono::milliseconds(kEndWaitMs));
        KillTimer(TIMER_ANALY_DONE);
        KillTimer(TIMER_ANALY_HELD);
        KillTimer(TIMER_ANALY_TICK);
    }
    SDlgBase::EndDialog(code);
}
