/*
 * Runs many HTTP downloads at once. AddDownload or AddDownloadToFolder takes a file object from
 * AcquireFile, which reuses a finished object or makes a new one, and Enqueue puts it on the
 * pending list and wakes the dispatcher. After Start, DispatchLoop moves each pending file to the
 * running list and gives it its own thread running DownloadTask: the request, retries with a
 * doubling pause, then the listener's finished call. Every listener call runs under
 * m_listenerLock, and m_stop with m_wake ends both the dispatcher's wait and any retry pause.
 */
#include "base/net/curl_http_file_mgr.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "base/system/debug_sink.h"

namespace ShareCode {

CCurlHttpFileMgr::~CCurlHttpFileMgr() {
    // Download threads are joined here, before the members they use are destroyed.
    StopAll();
}

void CCurlHttpFileMgr::setListener(CCurlHttpFileMgrInterface* listener) {
    // Taking the listener lock waits for any listener call in progress, so the old listener gets
    // no call once this returns.
    std::lock_guard lock(m_listenerLock);
    m_listener = listener;
}

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::AcquireFile(const std::string& url) {
    FilePtr file;
    {
        std::lock_guard lock(m_runningLock);
        // A finished download is reused once nothing but this list holds it:
        // its thread and its listener call are over.
        const auto idle = std::find_if(m_running.begin(), m_running.end(), [](const FilePtr& f) {
            return !f->isBusy() && f.use_count() == 1;
        });
        if (idle != m_running.end()) {
            file = *idle;
            m_running.erase(idle);
        }
    }
    if (!file) {
        file = std::make_shared<CCurlHttpFile>();
    }
    file->setUrl(url);
    file->setListener(this);
    // Clears a stop flag that a StopAll may have left on a reused object.
    file->setStop(false);
    // A timeout of 0 is not passed on, so the file keeps its own setting.
    if (const int32_t ms = m_connectTimeoutMs; ms != 0) file->setConnectTimeout(ms);
    if (const int32_t ms = m_timeoutMs; ms != 0) file->setTimeout(ms);
    return file;
}

void CCurlHttpFileMgr::Enqueue(const FilePtr& file) {
    {
        std::lock_guard lock(m_pendingLock);
        m_pending.push_back(file);
    }
    { std::lock_guard lock(m_wakeMutex); }
    m_wake.notify_all();
}

CCurlHttpFile* CCurlHttpFileMgr::AddDownload(const std::string& url, const std::wstring& localPath,
                                             void* userData) {
    const FilePtr file = AcquireFile(url);
    file->setUserData(userData);
    file->setLocalPath(localPath);
    Enqueue(file);
    return file.get();
}

CCurlHttpFile* CCurlHttpFileMgr::AddDownloadToFolder(const std::string& url,
                                                     const std::wstring& folder, void* userData) {
    const FilePtr file = AcquireFile(url);
    if (!folder.empty()) {
        // prepareLocalPath contacts the server on this thread; when it fails the object is not
        // queued and the caller gets null.
        if (!file->prepareLocalPath(url, folder)) return nullptr;
    } else {
        file->setLocalPath(L"");  // a reused object forgets its earlier file
    }
    file->setUserData(userData);
    Enqueue(file);
    return file.get();
}

bool CCurlHttpFileMgr::Start() {
    // wait(0) is true while the dispatcher runs, so a second Start does nothing.
    if (!m_dispatcher.wait(0)) {
        m_dispatcher.assign([this] { return DispatchLoop(); });
        m_dispatcher.set_stop_flag(&m_stop);
        m_dispatcher.start();
    }
    return true;
}

bool CCurlHttpFileMgr::StopAll() {
    // The flag is set before the wake so the dispatcher's wait predicate sees it; the empty lock
    // has the same role as in Enqueue.
    m_stop = true;
    { std::lock_guard lock(m_wakeMutex); }
    m_wake.notify_all();
    m_dispatcher.stop();
    // Running files are told to stop and their threads are joined before any list is emptied, so
    // no task object is destroyed while its thread still runs.
    StopRunning();
    JoinTasks();
    ClearRunning();
    ClearPending();
    ClearTasks();
    return true;
}

size_t CCurlHttpFileMgr::PendingCount() {
    std::lock_guard lock(m_pendingLock);
    return m_pending.size();
}

// Files stay on the running list after they finish, until AcquireFile reuses them or the list is
// cleared, so this counts finished downloads too.
size_t CCurlHttpFileMgr::RunningCount() {
    std::lock_guard lock(m_runningLock);
    return m_running.size();
}

void CCurlHttpFileMgr::ClearPending() {
    std::lock_guard lock(m_pendingLock);
    m_pending.clear();
}

void CCurlHttpFileMgr::ClearRunning() {
    std::lock_guard lock(m_runningLock);
    m_running.clear();
}

void CCurlHttpFileMgr::ClearTasks() {
    std::lock_guard lock(m_threadsLock);
    m_threads.clear();
}

void CCurlHttpFileMgr::JoinTasks() {
    std::lock_guard lock(m_threadsLock);
    for (const auto& task : m_threads) {
        task->join();
    }
}

void CCurlHttpFileMgr::StopRunning() {
    std::lock_guard lock(m_runningLock);
    for (const FilePtr& file : m_running) {
        file->setStop(true);
    }
}

void CCurlHttpFileMgr::ClearInRequest() {
    std::lock_guard lock(m_runningLock);
    for (const FilePtr& file : m_running) {
        file->setInRequest(false);
    }
}

int CCurlHttpFileMgr::onProgress(CCurlHttpFile* file, int64_t downloaded, int64_t total) {
    std::lock_guard lock(m_listenerLock);
    // Without a listener the answer is 0, which lets the download go on.
    if (!m_listener) return 0;
    return m_listener->progress(this, file, downloaded, total);
}

bool CCurlHttpFileMgr::PauseUnlessStopped(uint32_t ms) {
    std::unique_lock lock(m_wakeMutex);
    // wait_for with a predicate returns true when m_stop became true, so the result is false on a
    // stop and true once the full pause has passed.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

bool CCurlHttpFileMgr::DispatchLoop() {
    while (!m_stop) {
        FilePtr file;
        {
            std::lock_guard lock(m_pendingLock);
            if (!m_pending.empty()) {
                file = m_pending.front();
                m_pending.pop_front();
                file->setInRequest(true);  // busy from now on
            }
        }
        if (!file) {
            std::unique_lock lock(m_wakeMutex);
            // The predicate covers spurious wakes and a file queued between the check above and
            // this wait. PendingCount takes m_pendingLock while m_wakeMutex is held; Enqueue never
            // holds both, so the two cannot deadlock.
            m_wake.wait(lock, [this] { return m_stop || PendingCount() > 0; });
            continue;
        }
        auto task = std::make_unique<threadtask<bool>>();
        // The thread's copy of the file is let go as soon as the download task
        // ends, so a finished file can be reused.
        task->assign([this, file]() mutable {
            const FilePtr own = std::move(file);
            return DownloadTask(own);
        });
        try {
            task->start();
        } catch (const std::runtime_error&) {
            DebugOutput(L"CCurlHttpFileMgr: no thread for a download\r\n");
            file->setInRequest(false);
            std::lock_guard lock(m_listenerLock);
            if (m_listener) m_listener->finished(this, file.get(), false);
            continue;
        }
        {
            std::lock_guard lock(m_runningLock);
            m_running.push_back(file);
        }
        std::lock_guard lock(m_threadsLock);
        // Tasks whose thread has ended, by the same wait(0) test Start uses, are dropped before
        // the new one is added.
        m_threads.remove_if([](const auto& t) { return !t->wait(0); });
        m_threads.push_back(std::move(task));
    }
    return true;
}

bool CCurlHttpFileMgr::DownloadTask(const FilePtr& file) {
    bool result = file->request();
    // Both settings are read once, so a change made during the retries only affects later
    // downloads.
    const uint64_t retries = m_retries;
    uint64_t delay = m_retryDelayMs;
    // With 3 retries and the default 1000 ms, a download that keeps failing is tried four times,
    // with pauses of 1000, 2000 and 4000 ms.
    for (uint64_t attempt = 0; !result && attempt < retries && !m_stop; ++attempt) {
        {
            std::lock_guard lock(m_listenerLock);
            // Only a listener that also implements CCurlHttpFileMgrInterface2 can end the retries
            // early; a plain listener lets them all run.
            auto* listener = dynamic_cast<CCurlHttpFileMgrInterface2*>(m_listener);
            if (listener && listener->stopRetry(this, file.get(), attempt)) break;
        }
        // A growing pause spares a server that is down or overloaded.
        if (!PauseUnlessStopped(static_cast<uint32_t>(delay))) break;
        // Doubling with a cap: after a 16000 ms pause the next is 30000, not 32000.
        delay = std::min<uint64_t>(delay * 2, kMaxRetryDelayMs);
        result = file->request();
    }
    std::lock_guard lock(m_listenerLock);
    // Reached once per download, also when a stop or stopRetry cut the retries short.
    if (m_listener) m_listener->finished(this, file.get(), result);
    return result;
}

}  // namespace ShareCode
