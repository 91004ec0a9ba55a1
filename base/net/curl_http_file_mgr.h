#pragma once

// Many downloads at once: a queue of pending downloads, a dispatcher thread
// that starts one download thread per download, retries with a growing pause
// after failures, and a listener for progress and results.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "base/net/curl_http_file.h"
#include "base/threads/thread_task.h"

namespace ShareCode {

class CCurlHttpFileMgr;

class CCurlHttpFileMgrInterface {
public:
    virtual ~CCurlHttpFileMgrInterface() = default;
    // On a download thread; a non-zero answer aborts that download.
    virtual int progress(CCurlHttpFileMgr* manager, CCurlHttpFile* file, int64_t downloaded,
                         int64_t total) = 0;
    // Once per download, after its last attempt, on its download thread.
    virtual void finished(CCurlHttpFileMgr* manager, CCurlHttpFile* file, bool result) = 0;
};

// A listener that may also end the retries of a download.
class CCurlHttpFileMgrInterface2 : public CCurlHttpFileMgrInterface {
public:
    // Before retry `attempt` (from 0); true ends the retries.
    virtual bool stopRetry(CCurlHttpFileMgr* manager, CCurlHttpFile* file, uint64_t attempt) = 0;
};

class CCurlHttpFileMgr : public CCurlHttpFileInterface {
public:
    static constexpr uint32_t kDefaultRetryDelayMs = 1000;
    static constexpr uint32_t kMaxRetryDelayMs = 30000;

    CCurlHttpFileMgr() = default;
    // StopAll. Must not run on one of the manager's own threads.
    ~CCurlHttpFileMgr() override;
    CCurlHttpFileMgr(const CCurlHttpFileMgr&) = delete;
    CCurlHttpFileMgr& operator=(const CCurlHttpFileMgr&) = delete;

    // Listener calls are serialised: one listener call at a time.
    void setListener(CCurlHttpFileMgrInterface* listener);
    // Further attempts after a failed download; 0 at construction.
    void setRetries(uint64_t retries) { m_retries = retries; }
    uint64_t getRetries() const { return m_retries; }
    // The pause before the first retry; it doubles for each further one, up
    // to kMaxRetryDelayMs. A stop ends the pause at once.
    void setRetryDelay(uint32_t ms) { m_retryDelayMs = ms; }
    uint32_t getRetryDelay() const { return m_retryDelayMs; }
    // Applied to every download when not 0.
    void setConnectTimeout(int32_t ms) { m_connectTimeoutMs = ms; }
    int32_t getConnectTimeout() const { return m_connectTimeoutMs; }
    void setTimeout(int32_t ms) { m_timeoutMs = ms; }
    int32_t getTimeout() const { return m_timeoutMs; }

    // Queues a download to the path (empty: into memory). The file object
    // stays the manager's; it is valid until the manager reuses it for a later
    // download after this one has finished, or is destroyed.
    CCurlHttpFile* AddDownload(const std::string& url, const std::wstring& localPath,
                               void* userData);
    // Queues a download into the folder under the name the server gives (see
    // CCurlHttpFile::prepareLocalPath; this asks the server on the calling
    // thread); an empty folder keeps the body in memory. Null when no local
    // path could be prepared.
    CCurlHttpFile* AddDownloadToFolder(const std::string& url, const std::wstring& folder,
                                       void* userData);

    // Starts the dispatcher unless it runs. True.
    bool Start();
    // Stops the dispatcher and every running download, waits for their
    // threads, and forgets pending and finished downloads. True. Must not be
    // called from a listener.
    bool StopAll();

    size_t PendingCount();
    size_t RunningCount();
    void ClearPending();
    void ClearRunning();
    void ClearTasks();
    void JoinTasks();
    void StopRunning();
    void ClearInRequest();

    // Forwards a file's progress to the listener.
    int onProgress(CCurlHttpFile* file, int64_t downloaded, int64_t total) override;

private:
    using FilePtr = std::shared_ptr<CCurlHttpFile>;

    std::shared_ptr<CCurlHttpFile> AcquireFile(const std::string& url);
    void Enqueue(const FilePtr& file);
    bool DispatchLoop();
    bool DownloadTask(const FilePtr& file);
    // Waits up to the time or until the manager stops; false when stopped.
    bool PauseUnlessStopped(uint32_t ms);

    std::list<FilePtr> m_pending;
    std::mutex m_pendingLock;
    std::list<FilePtr> m_running;
    std::mutex m_runningLock;
    CCurlHttpFileMgrInterface* m_listener = nullptr;
    threadtask<bool> m_dispatcher;
    std::atomic<bool> m_stop{false};
    std::list<std::unique_ptr<threadtask<bool>>> m_threads;
    std::mutex m_threadsLock;
    std::recursive_mutex m_listenerLock;
    std::atomic<uint64_t> m_retries{0};
    std::atomic<uint32_t> m_retryDelayMs{kDefaultRetryDelayMs};
    std::atomic<int32_t> m_connectTimeoutMs{0};
    std::atomic<int32_t> m_timeoutMs{0};
    // Wakes the dispatcher for new work and ends retry pauses at a stop.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};

}  // namespace ShareCode
