/*
 * Workers take queued jobs from the keyed list and run them, and the counter decides how many may
 * run. AddTask and the resume and suspend paths reserve a start under the jobs mutex, then
 * StartWorker makes the thread. Each worker enters the counter, serves resume requests and queued
 * jobs until it is surplus or finds nothing, then leaves and posts the notifications. Control
 * operations change a job's bits in two steps under its own mutex: a request, then a finishing
 * step.
 */
#include "base/threads/task_manager.h"

#include <sstream>
#include <system_error>
#include <utility>

#include "base/system/debug_sink.h"
#include "base/text/code_pages.h"

namespace ShareCode {

namespace {

std::atomic<uint64_t> g_nextManagerId{1};

}  // namespace

// ITask

std::thread::id ITask::GetWorker() const {
    std::lock_guard lock(m_mutex);
    return m_worker;
}

// Waits until the suspended bit is cleared or a stop bit appears; ResumeTask and FinishStop notify
// it. E.g. Started|Suspended waits, and a stop wakes it with false.
bool ITask::PausePoint() {
    std::unique_lock lock(m_mutex);
    m_pauseChanged.wait(lock, [this] {
        return !TestState(kTaskSuspended) || (GetState() & (kTaskStopRequested | kTaskStopped));
    });
    return (GetState() & (kTaskStopRequested | kTaskStopped)) == 0;
}

// CTaskThreadCounter

void CTaskThreadCounter::SetMaximum(int32_t maximum) {
    std::lock_guard lock(m_mutex);
    m_maximum = maximum;
}

int32_t CTaskThreadCounter::GetMaximum() const {
    std::lock_guard lock(m_mutex);
    return m_maximum;
}

// Starting workers count too, so two callers reserving at once cannot both see room: with maximum
// 2, one active and one starting, it is full.
bool CTaskThreadCounter::IsFull() const {
    std::lock_guard lock(m_mutex);
    return m_active + m_starting >= m_maximum;
}

// True only when active workers exceed the maximum, e.g. after SetMaxThreads lowers it from 4 to 2
// while 3 run.
bool CTaskThreadCounter::IsOver() const {
    std::lock_guard lock(m_mutex);
    return m_maximum < m_active;
}

// Alive workers that are not active: those held by suspended jobs, since Suspended lowers only the
// active count.
int32_t CTaskThreadCounter::Idle() const {
    std::lock_guard lock(m_mutex);
    return m_alive - m_active;
}

bool CTaskThreadCounter::IsBusy() const {
    std::lock_guard lock(m_mutex);
    return m_active > 0;
}

int32_t CTaskThreadCounter::Alive() const {
    std::lock_guard lock(m_mutex);
    return m_alive;
}

int32_t CTaskThreadCounter::Active() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

void CTaskThreadCounter::ReserveStart() {
    std::lock_guard lock(m_mutex);
    ++m_starting;
}

void CTaskThreadCounter::CancelStart() {
    std::lock_guard lock(m_mutex);
    --m_starting;
}

void CTaskThreadCounter::Enter() {
    std::lock_guard lock(m_mutex);
    --m_starting;
    ++m_alive;
    ++m_active;
}

CStateUtil CTaskThreadCounter::ResultLocked() const {
    CStateUtil result;
    if (m_active <= 0) {
        result.Add(kNoneActive);
    }
    if (m_alive <= 0) {
        result.Add(kNoneAlive);
    }
    return result;
}

CStateUtil CTaskThreadCounter::Leave() {
    std::lock_guard lock(m_mutex);
    --m_active;
    --m_alive;
    return ResultLocked();
}

// With maximum 2 and 3 active, the first caller leaves (3 > 2) and the next sees 2 and stays;
// result is written only on leaving.
bool CTaskThreadCounter::LeaveIfOver(CStateUtil& result) {
    std::lock_guard lock(m_mutex);
    if (m_maximum >= m_active) {
        return false;
    }
    --m_active;
    --m_alive;
    result = ResultLocked();
    return true;
}

CStateUtil CTaskThreadCounter::Resumed() {
    std::lock_guard lock(m_mutex);
    ++m_active;
    return ResultLocked();
}

CStateUtil CTaskThreadCounter::Suspended() {
    std::lock_guard lock(m_mutex);
    --m_active;
    return ResultLocked();
}

// CMgrTask

CMgrTask::CMgrTask() : m_id(g_nextManagerId++) {}

CMgrTask::CMgrTask(int32_t maxThreads) : CMgrTask() {
    m_counter.SetMaximum(maxThreads < 1 ? 1 : maxThreads);
}

CMgrTask::~CMgrTask() {
    StopAll(true);
}

// No clamp here: a maximum below 1 makes IsFull true, so no worker starts, and running ones leave
// through LeaveIfOver.
void CMgrTask::SetMaxThreads(int32_t maxThreads) {
    m_counter.SetMaximum(maxThreads);
}

void CMgrTask::SetNotifyWindow(platform::HWND window) {
    std::lock_guard lock(m_notifyMutex);
    m_notifyWindow = window;
}

void CMgrTask::SetNotifyOwner(std::shared_ptr<void> owner) {
    std::lock_guard lock(m_notifyMutex);
    m_notifyOwner = std::move(owner);
}

void CMgrTask::AddTask(const std::wstring& id, std::shared_ptr<ITask> task) {
    if (!task) {
        return;
    }
    bool start = false;
    {
        // A worker decides to leave under this lock too, so either it sees
        // the new job or this sees it gone and starts another.
        std::lock_guard lock(m_tasksMutex);
        if (m_tasks.Contains(id)) {
            return;
        }
        m_tasks.Push(id, std::move(task));
        // No start when full: a worker picks the new job up when it loops back to
        // FindByStateLocked.
        start = !m_counter.IsFull();
        if (start) {
            m_counter.ReserveStart();
        }
    }
    if (start) {
        StartWorker();
    }
}

bool CMgrTask::HasTask(const std::wstring& id) const {
    std::lock_guard lock(m_tasksMutex);
    return m_tasks.Contains(id);
}

std::shared_ptr<ITask> CMgrTask::GetTask(const std::wstring& id) const {
    std::lock_guard lock(m_tasksMutex);
    return m_tasks.Contains(id) ? m_tasks.Get(id) : nullptr;
}

std::shared_ptr<ITask> CMgrTask::GetTaskAt(size_t index) const {
    std::lock_guard lock(m_tasksMutex);
    return index < m_tasks.Size() ? m_tasks.At(index) : nullptr;
}

size_t CMgrTask::GetTaskCount() const {
    std::lock_guard lock(m_tasksMutex);
    return m_tasks.Size();
}

std::vector<std::shared_ptr<ITask>> CMgrTask::GetTasks() const {
    std::lock_guard lock(m_tasksMutex);
    return m_tasks.Values();
}

int32_t CMgrTask::GetTaskState(const std::wstring& id) const {
    const auto task = GetTask(id);
    return task ? task->GetState() : -1;
}

std::shared_ptr<ITask> CMgrTask::FindByStateLocked(int32_t bits) const {
    for (size_t i = 0; i < m_tasks.Size(); ++i) {
        if (m_tasks.At(i)->TestState(bits)) {
            return m_tasks.At(i);
        }
    }
    return nullptr;
}

std::shared_ptr<ITask> CMgrTask::FindByState(int32_t bits) const {
    std::lock_guard lock(m_tasksMutex);
    return FindByStateLocked(bits);
}

void CMgrTask::RemoveTask(const std::wstring& id) {
    std::lock_guard lock(m_tasksMutex);
    m_tasks.Erase(id);
}

// Matches by pointer, not key, so a newer job added under the same id stays listed.
void CMgrTask::RemoveByIdentity(const std::shared_ptr<ITask>& task) {
    std::lock_guard lock(m_tasksMutex);
    for (size_t i = 0; i < m_tasks.Size(); ++i) {
        if (m_tasks.At(i) == task) {
            m_tasks.EraseAt(i);
            return;
        }
    }
}

// ResumeTask acts only when there is room; otherwise the resume request stays for a worker's loop
// to serve.
int CMgrTask::Resume(const std::wstring& id) {
    const auto task = GetTask(id);
    if (!task) {
        return 0;
    }
    if (RequestResume(task)) {
        ResumeTask(task);
    }
    return 1;
}

int CMgrTask::Suspend(const std::wstring& id) {
    const auto task = GetTask(id);
    if (!task) {
        return 0;
    }
    if (RequestSuspend(task)) {
        SuspendTask(task);
        // The suspended job's place may go to the jobs still waiting.
        bool start = false;
        {
            std::lock_guard lock(m_tasksMutex);
            // E.g. two listed jobs, both suspended, hold two idle workers: Size 2 equals Idle 2,
            // so nothing is left for a new worker.
            start = !m_counter.IsFull() && static_cast<int64_t>(m_tasks.Size()) != m_counter.Idle();
            if (start) {
                m_counter.ReserveStart();
            }
        }
        if (start) {
            StartWorker();
        }
    }
    return 1;
}

int CMgrTask::Stop(const std::wstring& id) {
    const auto task = GetTask(id);
    if (!task) {
        return 0;
    }
    RequestStop(task);
    FinishStop(task, false, 0);
    return 1;
}

int CMgrTask::StopWait(const std::wstring& id, int milliseconds) {
    const auto task = GetTask(id);
    if (!task) {
        return 0;
    }
    RequestStop(task);
    FinishStop(task, true, milliseconds);
    return 1;
}

void CMgrTask::ResumeAll() {
    for (const auto& task : GetTasks()) {
        if (RequestResume(task)) {
            bool start = false;
            {
                std::lock_guard lock(m_tasksMutex);
                start = !m_counter.IsFull();
                if (start) {
                    m_counter.ReserveStart();
                }
            }
            if (start) {
                StartWorker();
            }
        }
    }
}

void CMgrTask::SuspendAll() {
    for (const auto& task : GetTasks()) {
        // Unstarted jobs lose kTaskQueued and started ones get kTaskSuspendRequested;
        // kTaskSuspended itself is set only by SuspendTask.
        RequestSuspend(task);
    }
    bool start = false;
    {
        std::lock_guard lock(m_tasksMutex);
        start = !m_counter.IsFull();
        if (start) {
            m_counter.ReserveStart();
        }
    }
    if (start) {
        StartWorker();
    }
}

void CMgrTask::StopAll(bool clear) {
    StopEvery(clear, false, 0);
}

void CMgrTask::StopAllWait(bool clear, int milliseconds) {
    StopEvery(clear, true, milliseconds);
}

void CMgrTask::StopEvery(bool clear, bool wait, int milliseconds) {
    // Each job once, in list order; queued ones leave the list on the way.
    for (const auto& task : GetTasks()) {
        RequestStop(task);
        FinishStop(task, wait, milliseconds);
    }
    // With clear false, started jobs stay listed until their Run returns and StartQueued removes
    // them.
    if (clear) {
        JoinWorkers();
        std::lock_guard lock(m_tasksMutex);
        m_tasks.Clear();
    }
}

// Each worker is taken out under m_threadsMutex and joined outside it, so a worker whose job calls
// AddTask, and so StartWorker, can still finish.
void CMgrTask::JoinWorkers() {
    while (true) {
        std::shared_ptr<WorkerThread> worker;
        {
            std::lock_guard lock(m_threadsMutex);
            if (m_threads.empty()) {
                return;
            }
            worker = std::move(m_threads.front());
            m_threads.pop_front();
        }
        // The id is read before the join: after join or detach get_id gives the empty id.
        std::ostringstream id;
        id << worker->thread.get_id();
        DebugOutput(L"thread cancelled: id " + Utf8ToWide(id.str()) + L"\n");
        if (!worker->thread.joinable()) {
            continue;
        }
        if (worker->thread.get_id() == std::this_thread::get_id()) {
            // A job stopping its own manager: this thread cannot wait for
            // itself; it ends by itself once its job returns.
            worker->thread.detach();
        } else {
            worker->thread.join();
        }
    }
}

bool CMgrTask::IsBusy(bool countIdle) const {
    return m_counter.IsBusy() || (countIdle && m_counter.Idle() > 0);
}

// Starts workers until the counter is full, even with no queued job; a worker that finds nothing
// leaves at once. A failed start ends the loop, StartWorker having returned the reservation.
bool CMgrTask::FillWorkers() {
    while (true) {
        {
            std::lock_guard lock(m_tasksMutex);
            if (m_counter.IsFull()) {
                return true;
            }
            m_counter.ReserveStart();
        }
        if (!StartWorker()) {
            return true;
        }
    }
}

// The queued check does not wait for new workers to take their job, so one queued job can bring up
// several workers, up to the maximum; the surplus ones find nothing and leave.
bool CMgrTask::EnsureWorkers() {
    while (true) {
        {
            std::lock_guard lock(m_tasksMutex);
            if (m_counter.IsFull() || !FindByStateLocked(kTaskQueued)) {
                return true;
            }
            m_counter.ReserveStart();
        }
        if (!StartWorker()) {
            return true;
        }
    }
}

// A started job only gets the request bit, and FinishStop then calls its Stop or Wait; an
// unstarted one is unqueued and taken out of the list at once, returning false.
bool CMgrTask::RequestStop(const std::shared_ptr<ITask>& task) {
    // RemoveByIdentity takes m_tasksMutex under this lock, so no path may take a job's mutex while
    // holding m_tasksMutex.
    std::lock_guard lock(task->m_mutex);
    if (task->TestState(kTaskStarted)) {
        task->AddState(kTaskStopRequested);
        return true;
    }
    task->ClearState(kTaskQueued);
    task->AddState(kTaskStopRequested);
    RemoveByIdentity(task);  // the one nesting: job mutex, then jobs mutex
    return false;
}

// A suspended job is marked resumed and counted active again so its worker, woken below, can leave
// PausePoint with false.
void CMgrTask::FinishStop(const std::shared_ptr<ITask>& task, bool wait, int milliseconds) {
    bool resume = false;
    bool stop = false;
    {
        std::lock_guard lock(task->m_mutex);
        if (task->TestState(kTaskStopRequested)) {
            if (task->TestState(kTaskSuspended)) {
                task->ClearState(kTaskSuspended);
                task->AddState(kTaskResumed);
                resume = true;
            }
            task->ClearState(kTaskStopRequested);
            task->AddState(kTaskStopped);
            stop = true;
        }
    }
    if (resume) {
        m_counter.Resumed();
    }
    task->m_pauseChanged.notify_all();
    if (stop) {
        if (wait) {
            task->Wait(milliseconds);
        } else {
            task->Stop();
        }
    }
}

// An unstarted job is unqueued, a pending resume request is cancelled instead, and only a started,
// running job gets kTaskSuspendRequested; true only then.
bool CMgrTask::RequestSuspend(const std::shared_ptr<ITask>& task) {
    std::lock_guard lock(task->m_mutex);
    if (!task->TestState(kTaskStarted)) {
        task->ClearState(kTaskQueued);
        return false;
    }
    if (task->TestState(kTaskResumeRequested)) {
        task->ClearState(kTaskResumeRequested);
        return false;
    }
    if ((task->GetState() & (kTaskStopRequested | kTaskStopped | kTaskSuspended)) == 0) {
        task->AddState(kTaskSuspendRequested);
        return true;
    }
    return false;
}

// Acts only on a pending request, so a second Suspend does not lower the active count twice.
void CMgrTask::SuspendTask(const std::shared_ptr<ITask>& task) {
    {
        std::lock_guard lock(task->m_mutex);
        if (!task->TestState(kTaskSuspendRequested)) {
            return;
        }
        task->ClearState(kTaskSuspendRequested);
        task->AddState(kTaskSuspended);
    }
    m_counter.Suspended();
}

// Unstarted gets Queued back, a pending suspend request is cancelled, a suspended job gets
// kTaskResumeRequested; a stop request blocks all three. The result only tells whether the counter
// has room.
bool CMgrTask::RequestResume(const std::shared_ptr<ITask>& task) {
    {
        std::lock_guard lock(task->m_mutex);
        if (!task->TestState(kTaskStopRequested)) {
            if (!task->TestState(kTaskStarted)) {
                task->AddState(kTaskQueued);
            } else if (task->TestState(kTaskSuspendRequested)) {
                task->ClearState(kTaskSuspendRequested);
            } else if (task->TestState(kTaskSuspended)) {
                task->AddState(kTaskResumeRequested);
            }
        }
    }
    return !m_counter.IsFull();
}

// Both Resume and a worker's loop may reach here; the request check under the job mutex lets only
// one of them count the job active.
void CMgrTask::ResumeTask(const std::shared_ptr<ITask>& task) {
    {
        std::lock_guard lock(task->m_mutex);
        if (!task->TestState(kTaskResumeRequested)) {
            return;
        }
        task->ClearState(kTaskResumeRequested | kTaskSuspended);
        task->AddState(kTaskResumed);
    }
    m_counter.Resumed();
    task->m_pauseChanged.notify_all();
}

void CMgrTask::StartQueued(const std::shared_ptr<ITask>& task) {
    {
        std::lock_guard lock(task->m_mutex);
        if (!task->TestState(kTaskQueued)) {
            return;  // another worker took it, or it was stopped
        }
        task->ClearState(kTaskQueued);
        task->AddState(kTaskStarted);
        task->m_worker = std::this_thread::get_id();
    }
    task->Run(std::this_thread::get_id());
    // A job still marked suspended when Run returns stays listed; any other is removed by pointer.
    if (!task->TestState(kTaskSuspended)) {
        RemoveByIdentity(task);
    }
}

bool CMgrTask::StartWorker() {
    std::lock_guard lock(m_threadsMutex);
    // Workers that have ended are collected here, so a long-lived manager
    // does not keep one finished thread per job.
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if ((*it)->done.load() && (*it)->thread.joinable()) {
            (*it)->thread.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    // The thread holds its record too: a detached worker outlives the list.
    auto worker = std::make_shared<WorkerThread>();
    try {
        worker->thread = std::thread([this, worker] {
            Worker();
            // done is set after Worker returns, so a later StartWorker joins only threads that
            // have left the loop and posted their notifications.
            worker->done.store(true);
        });
    } catch (const std::system_error&) {
        m_counter.CancelStart();
        DebugOutput(L"CMgrTask::StartWorker: no thread\n");
        return false;
    }
    m_threads.push_back(std::move(worker));
    return true;
}

// Each round: leave when surplus, serve one resume request, then run the first queued job; the
// empty check and Leave happen under m_tasksMutex.
void CMgrTask::Worker() {
    m_counter.Enter();
    CStateUtil left;
    while (true) {
        if (m_counter.LeaveIfOver(left)) {
            break;
        }
        // Resuming adds to active; e.g. with maximum 2 and this worker plus one other active,
        // resuming a third makes 3, and the next round's LeaveIfOver lets this worker go.
        if (const auto resume = FindByState(kTaskResumeRequested)) {
            ResumeTask(resume);
            continue;
        }
        std::shared_ptr<ITask> task;
        {
            std::lock_guard lock(m_tasksMutex);
            task = FindByStateLocked(kTaskQueued);
            if (!task) {
                left = m_counter.Leave();
                break;
            }
        }
        StartQueued(task);
    }
    Notify(left);
}

void CMgrTask::Notify(const CStateUtil& left) {
    platform::HWND window = nullptr;
    platform::WPARAM owner = 0;
    {
        std::lock_guard lock(m_notifyMutex);
        window = m_notifyWindow;
        owner = reinterpret_cast<platform::WPARAM>(m_notifyOwner.get());
    }
    // IsWindow skips a window destroyed since SetNotifyWindow.
    if (window == nullptr || !platform::IsWindow(window)) {
        return;
    }
    const auto id = static_cast<platform::LPARAM>(m_id);
    if (left.Test(CTaskThreadCounter::kNoneActive)) {
        platform::PostMessage(window, WM_TASK_ALL_IDLE, owner, id);
    }
    if (left.Test(CTaskThreadCounter::kNoneAlive)) {
        platform::PostMessage(window, WM_TASK_ALL_EXITED, owner, id);
    }
}

}  // namespace ShareCode
