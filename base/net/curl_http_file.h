#pragma once

// Download of one URL into a local file, or into memory when no local path is
// set. The bytes go to "<path>.part", which replaces the file only after a
// complete, successful transfer, so a failed download never damages an
// existing file. With the resume flag a partial ".part" file is continued
// with a Range request. Redirects are followed within http and https. A
// server that gives no length (chunked replies) is downloaded all the same;
// then only the transfer's own result decides.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "base/net/curl_http.h"

namespace ShareCode {

class CCurlHttpFile;

class CCurlHttpFileInterface {
public:
    virtual ~CCurlHttpFileInterface() = default;
    // Called on the transfer's thread; a non-zero answer aborts the transfer.
    virtual int onProgress(CCurlHttpFile* file, int64_t downloaded, int64_t total) = 0;
};

// Settings of the separate requests that look at a remote file before it is
// downloaded.
struct CurlProbeOptions {
    std::string caFile;
    std::string proxy;
    int32_t connectTimeoutMs = 0;
    int32_t timeoutMs = 0;
};

// What a HEAD request (redirects followed) found out.
struct RemoteFileInfo {
    bool ok = false;      // the exchange completed
    int curlCode = 0;     // libcurl's result
    long status = 0;      // HTTP status of the final reply
    int64_t size = -1;    // Content-Length; -1 when the server gives none
    std::string headers;  // header lines of the final reply
};

RemoteFileInfo ProbeRemoteFile(const std::string& url, const CurlProbeOptions& options = {});

// The size the server reports: 0 for an empty URL or a failed probe, -1 when
// the server gives no length.
int64_t GetRemoteFileSize(const std::string& url, const CurlProbeOptions& options = {});
// A safe file name for the URL: from the Content-Disposition header of the
// reply, else the last segment of the address. False when neither gives one.
bool ResolveDownloadName(const std::string& url, std::wstring& name,
                         const CurlProbeOptions& options = {});
// The folder (empty: the current folder) made absolute, with that name in it;
// empty when there is no name.
std::wstring ResolveDownloadPath(const std::string& url, const std::wstring& folder,
                                 const CurlProbeOptions& options = {});

class CCurlHttpFile : public CCurlHttpBase {
public:
    CCurlHttpFile();
    CCurlHttpFile(const std::wstring& localPath, const std::string& url, const std::string& caFile,
                  int32_t connectTimeoutMs, int32_t timeoutMs, bool debug);
    // Stops a running transfer and waits until it has ended.
    ~CCurlHttpFile() override;

    // The temporary file a download goes to.
    static std::wstring partPath(const std::wstring& localPath);

    // Runs the download: true when the whole file (or body) was received with
    // a 2xx status, or a resumed file was already complete. Failure texts:
    // "remote file size can't get,...", "disk not enough space,...",
    // "file can't open,...", "file download not finish,...", libcurl's
    // message, "Err:HTTP status <n>,...".
    bool request() override;

    void setResume(bool resume) { m_resume = resume; }
    bool getResume() const { return m_resume; }
    void setListener(CCurlHttpFileInterface* listener) { m_listener = listener; }
    void setUserData(void* data) { m_userData = data; }
    void* getUserData() const { return m_userData; }
    void setLocalPath(const std::wstring& path) { m_localPath = path; }
    const std::wstring& getLocalPath() const { return m_localPath; }
    // A set stop flag aborts the transfer within about a second, from any
    // thread, and every later request of this object, until setStop(false).
    void setStop(bool stop) { m_stop = stop; }
    bool getStop() const { return m_stop; }
    int64_t getDownloaded() const { return m_downloaded; }
    int64_t getRemoteSize() const { return m_remoteSize; }
    bool isComplete() const { return m_complete; }

    // Holds or continues the receiving side of a running transfer; callable
    // from any thread (the transfer applies it at its next progress call).
    // False when no transfer runs.
    bool pause();
    bool resume();

    // Finds the file name for the URL and sets the local path in the folder
    // (created when missing; empty folder: the current one). False when no
    // name was found or the folder cannot be created ("Create Dir Err,...").
    bool prepareLocalPath(const std::string& url, const std::wstring& folder);

    void initMember() override;
    bool perform() override;
    bool curSetOptPre() override;
    bool onPerformDone(int code) override;
    void reset() override;
    size_t onWrite(const char* data, size_t size, size_t count) override;
    virtual bool localFileInit();
    virtual int64_t getLocalSize();
    virtual int onProgress(int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal,
                           int64_t uploadNow);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    CurlProbeOptions probeOptions() const;
    bool probeRemote();
    bool setTransferOptions();
    bool restartFromZero();
    bool finishLocalFile();
    void discardPartFile();

    std::atomic<int64_t> m_downloaded{0};
    std::atomic<int64_t> m_remoteSize{0};
    std::atomic<bool> m_stop{false};
    int64_t m_resumeOffset = 0;
    std::wstring m_localPath;
    std::shared_ptr<std::FILE> m_localFile;
    bool m_complete = false;
    bool m_resume = false;
    std::atomic<bool> m_pauseWanted{false};
    bool m_paused = false;  // only the transfer's thread
    CCurlHttpFileInterface* m_listener = nullptr;
    void* m_userData = nullptr;
    // Per transfer: whether the reply's status lets its body into the file.
    int m_bodyToFile = -1;  // -1 not yet known
    std::mutex m_idleMutex;
    std::condition_variable m_idleCv;
    bool m_requestRunning = false;  // guarded by m_idleMutex
};

}  // namespace ShareCode
