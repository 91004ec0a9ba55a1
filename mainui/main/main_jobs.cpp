#include "mainui/main/main_jobs.h"

#include <algorithm>

#include "base/threads/thread_pool.h"

MainJobs::MainJobs(IJobOwner* owner) : m_manager(std::make_unique<MissionManager>(owner)) {}

MainJobs::~MainJobs() {
    ShareCode::ThreadPoolF::Release();
    m_manager.reset();
}

void MainJobs::SetMissionLimit(int32_t count) {
    m_limit = std::clamp<int32_t>(count, 1, 3);
    m_manager->SetMaxRunning(m_limit);
}
