#include "mainui/main/main_jobs.h"

#include <algorithm>
#include <utility>

#include "base/threads/thread_pool.h"

MainJobs::~MainJobs() {
    ShareCode::ThreadPoolF::Release();
    m_list = nullptr;
}

FileAdapter& MainJobs::CreateList(kit::SMCListViewEx* view, IFileListOwner* owner,
                                  FileListServices services) {
    if (!m_list) {
        m_list =
            kit::SAutoRefPtr<FileAdapter>::Adopt(new FileAdapter(view, owner, std::move(services)));
        if (m_limit > 0) m_list->SetMissionLimit(m_limit);
    }
    return *m_list;
}

void MainJobs::SetMissionLimit(int32_t count) {
    m_limit = std::clamp<int32_t>(count, 1, 3);
    if (m_list) m_list->SetMissionLimit(m_limit);
}
