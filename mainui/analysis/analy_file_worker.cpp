/*
 * Wraps an IntakeWorker for the add dialog. The request is moved into an intake request, and two
 * callbacks run on the intake's analysing threads: one makes and stores each usable row's
 * thumbnail, the other words one message per rejected path into m_errors. TakeResult gathers rows
 * and messages. LetGo either joins and takes them, or, when the threads cannot be stopped, takes
 * what was settled and keeps the worker alive forever in a static list.
 */
#include "mainui/analysis/analy_file_worker.h"

#include <mutex>
#include <utility>
#include <vector>

#include "app/intake/page_choice.h"
#include "mainui/analysis/analy_texts.h"
#include "mainui/analysis/row_thumbnail.h"

AnalyFileWorker::AnalyFileWorker(AnalyFileRequest request, std::function<void()> onFinished) {
    IntakeRequest intake;
    intake.paths = std::move(request.paths);
    intake.rules = IntakeRules{request.sessionType, std::move(request.listedPaths),
                               request.listMutex, request.needSourceDir, request.services};
    intake.threads = request.threads;
    // Without a maker, onUsable stays unset and rows carry no thumbnail.
    if (request.makeThumbnail) {
        intake.onUsable = [makeThumbnail = std::move(request.makeThumbnail),
                           listMutex = request.listMutex](ItemFileList& row) {
            // Decoding runs outside the lock; the lock is taken only to store the thumbnail, and
            // only when a list mutex was given.
            const kit::SAutoRefPtr<kit::IBitmap> picture =
                makeThumbnail(row.Text(ItemFileList::ProbedPath));
            std::unique_lock<std::mutex> lock;
            if (listMutex) lock = std::unique_lock<std::mutex>(*listMutex);
            SetRowThumbnail(row, picture);
        };
    }
    // Runs on the intake's threads, so m_errors is written under m_errorsMutex.
    intake.onTaken = [this, session = request.sessionType, tellOtherPage = request.tellOtherPage](
                         size_t, const std::wstring& path, const IntakeOutcome& outcome) {
        // A cache conversion that failed or was stopped gives no message.
        if (outcome.verdict == IntakeVerdict::Usable || outcome.verdict == IntakeVerdict::Dropped) {
            return;
        }
        const std::lock_guard lock(m_errorsMutex);
        // The other-page message needs a wrong type, a nonzero other page and tellOtherPage;
        // otherwise the general rejection reason is used.
        if (const int32_t other = OtherPageTaking(session, path);
            outcome.verdict == IntakeVerdict::WrongType && other != 0 && tellOtherPage) {
            m_errors.push_back(OtherPageText(other, path));
            return;
        }
        m_errors.push_back(RejectedPathText(outcome, path));
    };
    m_intake = std::make_unique<IntakeWorker>(std::move(intake), std::move(onFinished));
}

AnalyFileResult AnalyFileWorker::TakeResult() {
    AnalyFileResult result;
    result.rows = m_intake->TakeRows();
    const std::lock_guard lock(m_errorsMutex);
    result.errors = std::move(m_errors);
    return result;
}

AnalyFileResult AnalyFileWorker::LetGo(std::unique_ptr<AnalyFileWorker> worker) {
    // A false return means the work has ended, so joining cannot block on a held file.
    if (!worker->m_intake->LetGoUnlessEnded()) {
        worker->Join();
        return worker->TakeResult();
    }
    AnalyFileResult settled = worker->TakeResult();
    // Its threads still use it: it stays, never destroyed (its destructor
    // would join them) and kept where it can be found.
    static std::mutex keptMutex;
    // The vector is allocated with new and never deleted, so no static destructor ever runs over
    // the kept workers.
    static auto* const kept = new std::vector<AnalyFileWorker*>();
    const std::lock_guard lock(keptMutex);
    kept->push_back(worker.release());
    return settled;
}
