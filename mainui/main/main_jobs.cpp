#include "mainui/main/main_jobs.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/threads/thread_pool.h"
#include "kit/msg/modal_runs.h"
#include "uiext/tip/tip_request.h"

namespace {

// The answer of a question closed unanswered.
constexpr int kTipClosed = 8;

// A stopped job ends well within this; one that has not is held inside a
// file system that stopped answering, and the window's end goes on
// without it.
constexpr std::chrono::milliseconds kJobEndWait{500};

// The batch's questions, put to the user in the tip dialog. One that the
// program's end took away (or never opened) was not answered: nothing
// starts on it.
int AskInTip(const BatchQuestion& question) {
    const int answer = ShowTipRequest(
        TipRequest{question.title, question.lines, question.okText, question.noText});
    return kit::ModalRunsEnded() ? kTipClosed : answer;
}

}  // namespace

MainJobs::~MainJobs() {
    ReleasePool();
    if (ShareCode::ThreadPoolF::HeldWorkers() > 0) {
        // A held job still uses the manager and its rows: they stay for it.
        static_cast<void>(m_batch.release());
        static_cast<void>(m_list.Detach());
        return;
    }
    m_batch.reset();
    m_list = nullptr;
}

size_t MainJobs::ReleasePool() {
    return ShareCode::ThreadPoolF::ReleaseWithin(kJobEndWait);
}

FileAdapter& MainJobs::Create(kit::SMCListViewEx* view, IFileListOwner* listOwner,
                              FileListServices listServices, IBatchHost* batchHost,
                              const BatchServices& batchServices) {
    if (!m_list) {
        m_list = kit::SAutoRefPtr<FileAdapter>::Adopt(
            new FileAdapter(view, listOwner, std::move(listServices)));
        BatchServices services = batchServices;
        if (!services.askTip) services.askTip = AskInTip;
        m_batch = std::make_unique<BatchControl>(*batchHost, services);
        if (m_limit > 0) m_batch->SetMissionLimit(m_limit);
    }
    return *m_list;
}

void MainJobs::SetMissionLimit(int32_t count) {
    m_limit = std::clamp<int32_t>(count, 1, 3);
    if (m_batch) m_batch->SetMissionLimit(m_limit);
}
