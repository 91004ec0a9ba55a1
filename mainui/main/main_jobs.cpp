#include "mainui/main/main_jobs.h"

#include <algorithm>
#include <utility>

#include "base/threads/thread_pool.h"

MainJobs::~MainJobs() {
    ShareCode::ThreadPoolF::Release();
    m_batch.reset();
    m_list = nullptr;
}

FileAdapter& MainJobs::Create(kit::SMCListViewEx* view, IFileListOwner* listOwner,
                              FileListServices listServices, IBatchHost* batchHost,
                              const BatchServices& batchServices) {
    if (!m_list) {
        m_list = kit::SAutoRefPtr<FileAdapter>::Adopt(
            new FileAdapter(view, listOwner, std::move(listServices)));
        m_batch = std::make_unique<BatchControl>(*batchHost, batchServices);
        if (m_limit > 0) m_batch->SetMissionLimit(m_limit);
    }
    return *m_list;
}

void MainJobs::SetMissionLimit(int32_t count) {
    m_limit = std::clamp<int32_t>(count, 1, 3);
    if (m_batch) m_batch->SetMissionLimit(m_limit);
}
