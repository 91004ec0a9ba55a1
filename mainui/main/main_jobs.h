#pragma once

// The main window's compression jobs: the job manager and the process-wide
// mission pool it queues on. Queued jobs report back to the manager when the
// pool lets them go, so the pool is released before the manager goes; this
// object is their one owner and its destructor keeps that order.

#include <cstdint>
#include <memory>

#include "app/jobs/mission_manager.h"

class MainJobs {
public:
    explicit MainJobs(IJobOwner* owner);
    // Releases the pool (dropped jobs report to the manager), then the manager.
    ~MainJobs();
    MainJobs(const MainJobs&) = delete;
    MainJobs& operator=(const MainJobs&) = delete;

    MissionManager& Manager() { return *m_manager; }
    // The most jobs that run at once, held to 1..3.
    void SetMissionLimit(int32_t count);
    int32_t GetMissionLimit() const { return m_limit; }
    bool IsBusy() { return !m_manager->IsIdle(); }

private:
    std::unique_ptr<MissionManager> m_manager;
    int32_t m_limit = 0;  // none applied yet
};
