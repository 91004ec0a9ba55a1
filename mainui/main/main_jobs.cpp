#include "mainui/main/main_jobs.h"

#include <algorithm>
#include <utility>

#include "base/threads/thread_pool.h"
#include "kit/msg/modal_runs.h"
#include "uiext/tip/tip_request.h"

namespace {

// The answer of a question closed unanswered.
constexpr int kTipClosed = 8;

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
    m_batch.reset();
    m_list = nullptr;
}

void MainJobs::ReleasePool() {
    ShareCode::ThreadPoolF::Release();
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
