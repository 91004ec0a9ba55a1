#pragma once

// A keyed list of asynchronous jobs (ITask) run by a small set of worker
// threads that the manager (CMgrTask) starts when jobs arrive and that end
// when none is left; never more busy workers than the maximum. Every control
// operation goes through the job's atomic state bits.
//
// Suspending is cooperative: a suspended job's Run pauses at its next
// PausePoint() call (a thread stopped at an arbitrary point could be holding
// a lock that everyone else then waits for).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/threads/rw_vector.h"
#include "platform/window_messages.h"

namespace ShareCode {

// Posted to the notification window when a leaving worker finds no active
// worker left, and when it finds no worker left at all. wparam: the address
// of the notification owner (0 when none), to compare with, never to follow;
// lparam: the manager's id (CMgrTask::GetId).
constexpr platform::UINT WM_TASK_ALL_IDLE = 1956;
constexpr platform::UINT WM_TASK_ALL_EXITED = 1957;

// Job state bits; several can be set together.
enum TaskStateBits : int32_t {
    kTaskQueued = 1,
    kTaskStarted = 2,
    kTaskStopRequested = 4,
    kTaskStopped = 8,
    kTaskSuspendRequested = 16,
    kTaskSuspended = 32,
    kTaskResumeRequested = 64,
    kTaskResumed = 128,
};

class ITask {
public:
    ITask() = default;
    virtual ~ITask() = default;
    ITask(const ITask&) = delete;
    ITask& operator=(const ITask&) = delete;

    // The job's work, on a worker thread (`worker` is that thread's id). The
    // manager ignores the result.
    virtual bool Run(std::thread::id worker) = 0;
    // Asks the job to end soon.
    virtual bool Stop() = 0;
    // The stop hook of the waiting stop operations.
    virtual bool Wait(int milliseconds) {
        (void)milliseconds;
        return true;
    }

    // Single atomic steps on the state.
    bool TestState(int32_t bits) const { return (m_state.load() & bits) == bits; }
    void ClearState(int32_t bits) { m_state.fetch_and(~bits); }
    void AddState(int32_t bits) { m_state.fetch_or(bits); }
    void SetState(int32_t value) { m_state.store(value); }
    int32_t GetState() const { return m_state.load(); }

    // The worker thread that runs the job; empty before it starts.
    std::thread::id GetWorker() const;

    // For Run, at points where the job may pause: waits while the job is
    // suspended. False when the job is asked to stop.
    bool PausePoint();

private:
    friend class CMgrTask;

    mutable std::mutex m_mutex;  // guards state changes made of several steps
    std::condition_variable m_pauseChanged;
    std::atomic<int32_t> m_state{kTaskQueued};
    std::thread::id m_worker;
};

// A plain bit set.
class CStateUtil {
public:
    CStateUtil() = default;
    explicit CStateUtil(int32_t bits) : m_bits(bits) {}
    CStateUtil(const CStateUtil&) = default;
    CStateUtil& operator=(const CStateUtil&) = default;
    virtual ~CStateUtil() = default;

    virtual void Set(int32_t bits) { m_bits = bits; }
    virtual void Add(int32_t bits) { m_bits |= bits; }
    virtual int32_t Remove(int32_t bits) { return m_bits &= ~bits; }
    // All given bits are set.
    virtual bool Test(int32_t bits) const { return (m_bits & bits) == bits; }
    int32_t Get() const { return m_bits; }

protected:
    int32_t m_bits = 0;
};

// The manager's worker counts, each operation under its own mutex.
class CTaskThreadCounter {
public:
    // Result bits of the counting operations.
    static constexpr int32_t kNoneActive = 1;
    static constexpr int32_t kNoneAlive = 2;

    void SetMaximum(int32_t maximum);
    int32_t GetMaximum() const;
    // Active workers, and workers started but not yet running, fill the maximum.
    bool IsFull() const;
    bool IsOver() const;
    int32_t Idle() const;
    bool IsBusy() const;
    int32_t Alive() const;
    int32_t Active() const;

    // A worker is being started; it counts in with Enter, or CancelStart
    // when its thread could not be made.
    void ReserveStart();
    void CancelStart();
    void Enter();
    CStateUtil Leave();
    // Leaves only when there are more active workers than the maximum, so
    // surplus workers deciding at once never all leave.
    bool LeaveIfOver(CStateUtil& result);
    CStateUtil Resumed();
    CStateUtil Suspended();

private:
    CStateUtil ResultLocked() const;

    mutable std::mutex m_mutex;
    int32_t m_alive = 0;
    int32_t m_active = 0;
    int32_t m_starting = 0;
    int32_t m_maximum = 1;
};

class CMgrTask {
public:
    CMgrTask();
    // Values below 1 count as 1.
    explicit CMgrTask(int32_t maxThreads);
    // Stops every job and waits for every worker thread.
    virtual ~CMgrTask();
    CMgrTask(const CMgrTask&) = delete;
    CMgrTask& operator=(const CMgrTask&) = delete;

    void SetMaxThreads(int32_t maxThreads);
    void SetNotifyWindow(platform::HWND window);
    void SetNotifyOwner(std::shared_ptr<void> owner);
    // Never reused within the process; the lparam of the notifications.
    uint64_t GetId() const { return m_id; }

    // An id already listed is ignored (the new job is dropped).
    void AddTask(const std::wstring& id, std::shared_ptr<ITask> task);
    bool HasTask(const std::wstring& id) const;
    // Empty for an unknown id.
    std::shared_ptr<ITask> GetTask(const std::wstring& id) const;
    std::shared_ptr<ITask> GetTaskAt(size_t index) const;
    size_t GetTaskCount() const;
    std::vector<std::shared_ptr<ITask>> GetTasks() const;
    // -1 for an unknown id.
    int32_t GetTaskState(const std::wstring& id) const;
    // The first job in list order with all the bits, or empty.
    std::shared_ptr<ITask> FindByState(int32_t bits) const;
    // Erases the entry; the job is neither stopped nor told.
    void RemoveTask(const std::wstring& id);

    // Each returns 0 for an unknown id, 1 otherwise.
    int Resume(const std::wstring& id);
    int Suspend(const std::wstring& id);
    int Stop(const std::wstring& id);
    int StopWait(const std::wstring& id, int milliseconds);

    void ResumeAll();
    // Records the requests only; a running job pauses when Suspend of its id
    // or a resume request handles the bit.
    void SuspendAll();
    // Asks every job to stop; with `clear` also waits for every worker and
    // empties the list.
    void StopAll(bool clear);
    void StopAllWait(bool clear, int milliseconds);
    // Takes the worker threads out one by one and waits for each.
    void JoinWorkers();

    bool IsBusy(bool countIdle) const;
    bool FillWorkers();
    bool EnsureWorkers();

private:
    struct WorkerThread {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    bool RequestStop(const std::shared_ptr<ITask>& task);
    void FinishStop(const std::shared_ptr<ITask>& task, bool wait, int milliseconds);
    bool RequestSuspend(const std::shared_ptr<ITask>& task);
    void SuspendTask(const std::shared_ptr<ITask>& task);
    bool RequestResume(const std::shared_ptr<ITask>& task);
    void ResumeTask(const std::shared_ptr<ITask>& task);
    void StartQueued(const std::shared_ptr<ITask>& task);
    bool StartWorker();
    void Worker();
    void Notify(const CStateUtil& left);
    void StopEvery(bool clear, bool wait, int milliseconds);
    void RemoveByIdentity(const std::shared_ptr<ITask>& task);
    std::shared_ptr<ITask> FindByStateLocked(int32_t bits) const;

    const uint64_t m_id;

    std::mutex m_threadsMutex;
    std::list<std::shared_ptr<WorkerThread>> m_threads;

    CTaskThreadCounter m_counter;

    mutable std::mutex m_tasksMutex;
    RWVector<std::wstring, std::shared_ptr<ITask>> m_tasks;

    std::mutex m_notifyMutex;
    platform::HWND m_notifyWindow = nullptr;
    std::shared_ptr<void> m_notifyOwner;
};

}  // namespace ShareCode
