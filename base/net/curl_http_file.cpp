/*
 * Helpers that probe a remote file with a HEAD request and derive a local name and path from it,
 * plus CCurlHttpFile, which downloads into "<path>.part" and renames it over the target only after
 * a complete 2xx transfer. A download runs request, then perform; curSetOptPre first probes the
 * size and decides on resume or an already complete file, then opens the part file and sets the
 * transfer options. onWrite sends a 2xx body to disk and anything else to memory, onProgress
 * applies stop and pause on the transfer's thread, and finishLocalFile or discardPartFile ends the
 * run. The destructor waits on m_idleMutex until request has returned.
 */
#include "base/net/curl_http_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/err_texts.h"
#include "base/files/folder_helpers.h"
#include "base/net/curl_common.h"
#include "base/net/download_name.h"
#include "base/text/code_pages.h"
#include "platform/utf.h"

namespace ShareCode {

namespace fs = std::filesystem;

namespace {

// The two %s take the target path and then the failing operation.
constexpr wchar_t kRenameFailed[] = L"file can't rename,%s,%s";
constexpr wchar_t kHttpStatusLine[] = L"HTTP status %d";
// Header lines kept from one probe; more is not a reply we want anything of.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

// POSIX calls below take UTF-8 narrow paths, so every wide path goes through here.
std::string Narrow(const std::wstring& text) {
    return platform::WideToUtf8(text);
}

bool IsSuccess(long status) {
    return status >= 200 && status < 300;
}

// Header callback of ProbeRemoteFile; object is the RemoteFileInfo's header string.
size_t CollectHeader(char* data, size_t size, size_t count, void* object) {
    auto* headers = static_cast<std::string*>(object);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // Only the final reply's lines count: a redirect's are dropped.
    if (line.rfind("HTTP/", 0) == 0) headers->clear();
    // Lines past the 64 KiB cap are dropped, but the full byte count is still returned, because
    // any other answer would make libcurl abort the probe.
    if (headers->size() + bytes <= kMaxHeaderBytes) headers->append(line);
    return bytes;
}

// XFERINFODATA is set to the CCurlHttpFile itself, so the pointer is cast back and the call
// forwarded to its member.
int ProgressTrampoline(void* object, curl_off_t downloadTotal, curl_off_t downloadNow,
                       curl_off_t uploadTotal, curl_off_t uploadNow) {
    return static_cast<CCurlHttpFile*>(object)->onProgress(downloadTotal, downloadNow, uploadTotal,
                                                           uploadNow);
}

// stat follows links; -1 for a missing path or anything but a regular file, so a folder with the
// target's name never counts as a finished download.
int64_t FileSize(const std::wstring& path) {
    struct stat st {};
    if (stat(Narrow(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

}  // namespace

// ok only says the exchange completed; the status may still be 404 and must be checked by the
// caller.
RemoteFileInfo ProbeRemoteFile(const std::string& url, const CurlProbeOptions& options) {
    RemoteFileInfo info;
    if (url.empty()) return info;
    CurlGlobalInitOnce();
    std::unique_ptr<CURL, curl_common::EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        info.curlCode = CURLE_FAILED_INIT;
        return info;
    }
    CURL* h = handle.get();
    curl_common::RequestSettings settings;
    settings.url = curl_common::PrepareUrl(url);
    settings.caFile = options.caFile;
    settings.proxy = options.proxy;
    settings.connectTimeoutMs = options.connectTimeoutMs;
    settings.timeoutMs = options.timeoutMs;
    settings.followRedirects = true;
    CURLcode code = curl_common::ApplyCommonOptions(h, settings);
    // NOBODY makes libcurl send HEAD and read no body.
    if (code == CURLE_OK) code = curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (code == CURLE_OK) code = curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectHeader);
    if (code == CURLE_OK) code = curl_easy_setopt(h, CURLOPT_HEADERDATA, &info.headers);
    if (code == CURLE_OK) code = curl_easy_perform(h);
    info.curlCode = code;
    if (code != CURLE_OK) return info;
    info.ok = true;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &info.status);
    curl_off_t length = -1;
    // libcurl reports -1 for an unknown length; when getinfo itself fails, size keeps its default
    // of -1.
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
        info.size = length;
    }
    return info;
}

int64_t GetRemoteFileSize(const std::string& url, const CurlProbeOptions& options) {
    const RemoteFileInfo info = ProbeRemoteFile(url, options);
    // A failed probe or a non-2xx status gives 0, while a 2xx without a length passes -1 through.
    if (!info.ok || !IsSuccess(info.status)) return 0;
    return info.size;
}

bool ResolveDownloadName(const std::string& url, std::wstring& name,
                         const CurlProbeOptions& options) {
    name.clear();
    if (url.empty()) return false;
    const RemoteFileInfo info = ProbeRemoteFile(url, options);
    // A failed probe does not end the search; the URL's last segment is still tried below.
    if (info.ok && IsSuccess(info.status)) {
        name = SanitizeDownloadName(FileNameFromHeaders(info.headers));
    }
    if (name.empty()) {
        name = SanitizeDownloadName(FileNameFromUrl(url));
    }
    return !name.empty();
}

std::wstring ResolveDownloadPath(const std::string& url, const std::wstring& folder,
                                 const CurlProbeOptions& options) {
    std::wstring name;
    if (!ResolveDownloadName(url, name, options)) return {};
    std::error_code ec;
    // Only current_path reports through ec here; a given folder is taken as is and made absolute
    // against the current folder.
    const fs::path base = folder.empty() ? fs::current_path(ec) : fs::path(Narrow(folder));
    if (ec) return {};
    std::string dir = fs::absolute(base, ec).lexically_normal().string();
    if (ec || dir.empty()) return {};
    // Example: folder "dl" with current folder "/home/u" gives "/home/u/dl/" followed by the name.
    if (dir.back() != '/') dir += '/';
    return platform::Utf8ToWide(dir) + name;
}

CCurlHttpFile::CCurlHttpFile() {
    CCurlHttpFile::initMember();
}

CCurlHttpFile::CCurlHttpFile(const std::wstring& localPath, const std::string& url,
                             const std::string& caFile, int32_t connectTimeoutMs, int32_t timeoutMs,
                             bool debug)
    : CCurlHttpBase(url, caFile, connectTimeoutMs, timeoutMs, debug) {
    m_localPath = localPath;
    setFollowRedirects(true);
}

CCurlHttpFile::~CCurlHttpFile() {
    m_stop = true;
    // The stop flag makes the next progress call abort the transfer; a held receive is released so
    // that call can come.
    m_pauseWanted = false;  // a held transfer must run on to see the stop
    std::unique_lock lock(m_idleMutex);
    // request clears m_requestRunning under this mutex before it notifies, so the object is not
    // destroyed while perform still uses it.
    m_idleCv.wait(lock, [this] { return !m_requestRunning; });
}

std::wstring CCurlHttpFile::partPath(const std::wstring& localPath) {
    return localPath + L".part";
}

void CCurlHttpFile::initMember() {
    CCurlHttpBase::initMember();
    m_downloaded = 0;
    m_remoteSize = 0;
    m_stop = false;
    m_resumeOffset = 0;
    m_complete = false;
    m_resume = false;
    m_pauseWanted = false;
    m_paused = false;
    m_listener = nullptr;
    m_userData = nullptr;
    setFollowRedirects(true);
}

bool CCurlHttpFile::request() {
    {
        std::lock_guard lock(m_idleMutex);
        // Set before perform starts, so a destructor running on another thread from here on waits
        // for the end.
        m_requestRunning = true;
    }
    setInRequest(true);
    const bool result = perform();
    setInRequest(false);
    {
        std::lock_guard lock(m_idleMutex);
        m_requestRunning = false;
    }
    m_idleCv.notify_all();
    return result;
}

// Only a wish for onProgress to act on; the transfer's own thread calls curl_easy_pause.
bool CCurlHttpFile::pause() {
    if (!isPerforming()) return false;
    m_pauseWanted = true;
    return true;
}

bool CCurlHttpFile::resume() {
    if (!isPerforming()) return false;
    m_pauseWanted = false;
    return true;
}

CurlProbeOptions CCurlHttpFile::probeOptions() const {
    CurlProbeOptions options;
    options.caFile = getCaFile();
    options.proxy = getProxy();
    options.connectTimeoutMs = getConnectTimeout();
    options.timeoutMs = getTimeout();
    return options;
}

bool CCurlHttpFile::prepareLocalPath(const std::string& url, const std::wstring& folder) {
    const std::wstring path = ResolveDownloadPath(url, folder, probeOptions());
    if (path.empty()) return false;
    // With no folder given, the folder is the parent of the resolved absolute path, that is the
    // current folder.
    const std::wstring dir =
        folder.empty() ? platform::Utf8ToWide(fs::path(Narrow(path)).parent_path().string())
                       : folder;
    // A non-zero result of CreateDirs is taken as failure.
    if (CreateDirs(dir.c_str()) != 0) {
        SetLastErr(ErrText::kCreateDir, dir);
        return false;
    }
    m_localPath = path;
    return true;
}

bool CCurlHttpFile::perform() {
    if (!beginPerform(L"CCurlHttpFile::perform")) {
        return false;
    }
    // Every early return in the lambda still reaches the cleanup, endPerform and markDone below.
    const bool ok = [this] {
        if (!initRequest() || !curSetOptPre()) return false;
        // The part, or the target itself, already holds the whole file: no transfer runs, only the
        // rename.
        if (m_complete) return finishLocalFile();
        if (!curSetOpt() || !curSetOptAfter()) return false;
        CURLcode code = curl_easy_perform(handle());
        readResponseCode();
        // The server does not continue the partial file (no ranges, or the
        // part already holds everything of a file of unknown length): start
        // over rather than append a whole file to a part of it.
        if (m_resumeOffset > 0 &&
            (code == CURLE_RANGE_ERROR || (code == CURLE_OK && getResponseCode() == 416))) {
            // On failure the open part file is still flushed and closed before returning.
            if (!restartFromZero()) {
                onPerformDone(code);
                return false;
            }
            code = curl_easy_perform(handle());
            readResponseCode();
        }
        // Called whatever the code is, so the part file is flushed and closed before any check.
        const bool doneOk = onPerformDone(code);
        if (code != CURLE_OK) {
            storeCurlFailure(code);
            return false;
        }
        if (!doneOk || !checkResponseStatus(L"CCurlHttpFile::perform")) return false;
        // Skipped when the length is unknown (-1). Example: part of 400 bytes resumed, remote
        // 1000, 600 received: m_downloaded is 1000 and the check passes.
        if (m_remoteSize >= 0 && m_downloaded != m_remoteSize) {
            SetLastErr(ErrText::kDownloadNotFinished, L"CCurlHttpFile::downloadChkFinish");
            return false;
        }
        return finishLocalFile();
    }();
    if (!ok) {
        // Closes a part file left open by an early failure before it may be removed.
        m_localFile.reset();
        discardPartFile();
    }
    endPerform();
    if (ok) markDone();
    return ok;
}

bool CCurlHttpFile::probeRemote() {
    const std::string& url = getEffectiveUrl();
    const RemoteFileInfo info = ProbeRemoteFile(url, probeOptions());
    // A server that does not answer HEAD at all still gets its GET; it then
    // counts as one without a length.
    const bool noHead = info.ok && (info.status == 405 || info.status == 501);
    if (!info.ok || (!IsSuccess(info.status) && !noHead)) {
        SetLastErr(ErrText::kRemoteSize, ToWString(std::string_view(url)),
                   L"CCurlHttpFile::curSetOptPre");
        std::wstring text = GetLastErr();
        text += ErrText::kLineBreak;
        if (info.ok) {
            text += StringFormat(kHttpStatusLine, info.status);
            // A non-2xx HEAD reply is reported with code 22 and "HTTP status <n>" after the
            // failure text.
            setLastCode(CURLE_HTTP_RETURNED_ERROR);
        } else {
            text += curl_common::CurlMessage(static_cast<CURLcode>(info.curlCode));
            setLastCode(info.curlCode);
        }
        setError(text);
        return false;
    }
    // A 2xx probe without Content-Length also leaves -1 here.
    m_remoteSize = noHead ? -1 : info.size;
    return true;
}

bool CCurlHttpFile::curSetOptPre() {
    if (!probeRemote()) return false;
    const int64_t remote = m_remoteSize;
    m_resumeOffset = 0;
    if (!m_localPath.empty()) {
        if (m_resume) {
            const int64_t partSize = getLocalSize();
            // Examples with remote 1000: a 1000-byte part is complete; a 400-byte part resumes at
            // 400; a 1200-byte part leaves the offset 0, so the part is truncated and fetched
            // again.
            if (partSize >= 0) {
                if (partSize == remote) {
                    m_complete = true;  // only the rename is missing
                } else if (remote < 0 || partSize < remote) {
                    m_resumeOffset = partSize;
                }
            } else if (remote >= 0 && FileSize(m_localPath) == remote) {
                m_complete = true;  // finished by an earlier run
            }
            if (m_complete) {
                m_downloaded = remote;
                return true;
            }
        }
        m_downloaded = m_resumeOffset;
        if (remote >= 0 &&
            !HasDiskSpace(m_localPath, static_cast<uint64_t>(remote - m_resumeOffset), 0)) {
            SetLastErr(ErrText::kDiskNotEnough, m_localPath, L"CCurlHttpFile::curSetOptPre");
            return false;
        }
        if (!localFileInit()) return false;
    }
    if (!CCurlHttpBase::curSetOptPre()) return false;
    return setTransferOptions();
}

bool CCurlHttpFile::setTransferOptions() {
    CURL* h = handle();
    CURLcode code = CURLE_OK;
    // Each option is set only while all earlier ones succeeded, so code keeps the first failure.
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(m_resumeOffset));
    set(CURLOPT_XFERINFOFUNCTION, &ProgressTrampoline);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, 120L);
    // A file on disk is bounded by the free-space check, not the memory limit.
    if (m_localFile) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
    // Each transfer decides anew whether its body goes to the file.
    m_bodyToFile = -1;
    m_paused = false;
    if (code != CURLE_OK) return optionFailed(code);
    return true;
}

bool CCurlHttpFile::restartFromZero() {
    // Closing first lets localFileInit reopen the part with O_TRUNC now that the offset is 0.
    m_localFile.reset();
    m_resumeOffset = 0;
    m_downloaded = 0;
    m_bodyToFile = -1;
    // Drops the 416 error page that onWrite kept in memory.
    responseBody().clear();
    ClearLastErr();
    if (m_remoteSize >= 0 &&
        !HasDiskSpace(m_localPath, static_cast<uint64_t>(m_remoteSize.load()), 0)) {
        SetLastErr(ErrText::kDiskNotEnough, m_localPath, L"CCurlHttpFile::curSetOptPre");
        return false;
    }
    if (!m_localPath.empty() && !localFileInit()) return false;
    const CURLcode code =
        curl_easy_setopt(handle(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
    if (code != CURLE_OK) return optionFailed(code);
    return true;
}

bool CCurlHttpFile::localFileInit() {
    if (m_localPath.empty()) return true;
    const std::wstring part = partPath(m_localPath);
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (m_resumeOffset > 0 ? O_APPEND : O_TRUNC);
    const int fd = open(Narrow(part).c_str(), flags, 0644);
    std::FILE* file = fd >= 0 ? fdopen(fd, m_resumeOffset > 0 ? "ab" : "wb") : nullptr;
    if (!file) {
        // fdopen failed, so the descriptor is not owned by a FILE and is closed here.
        if (fd >= 0) close(fd);
        SetLastErr(ErrText::kFileCantOpen, part, L"CCurlHttpFile::localFileInit");
        return false;
    }
    m_localFile.reset(file, FileCloser());
    return true;
}

int64_t CCurlHttpFile::getLocalSize() {
    // -1 also when the part is missing or not a regular file.
    if (!m_resume || m_localPath.empty()) return -1;
    return FileSize(partPath(m_localPath));
}

size_t CCurlHttpFile::onWrite(const char* data, size_t size, size_t count) {
    const size_t bytes = size * count;
    if (bytes == 0) return 0;
    // A null pointer with bytes is refused by returning 0, which libcurl treats as a write error.
    if (!data) return 0;
    if (m_bodyToFile < 0) {
        // Only a successful reply is the file; an error page stays in memory.
        readResponseCode();
        m_bodyToFile = IsSuccess(getResponseCode()) ? 1 : 0;
    }
    if (!m_bodyToFile || !m_localFile) {
        const size_t taken = CCurlHttpBase::onWrite(data, size, count);
        // An error page or a body the base class refuses (over its size limit) adds nothing to the
        // downloaded count.
        if (m_bodyToFile && taken == bytes) m_downloaded += static_cast<int64_t>(bytes);
        return taken;
    }
    if (std::fwrite(data, 1, bytes, m_localFile.get()) != bytes) {
        SetLastErr(ErrText::kDownloadSizeMismatch, L"CCurlHttpFile::onWrite");
        // A short write returns 0, which ends the transfer with a write error.
        return 0;
    }
    m_downloaded += static_cast<int64_t>(bytes);
    return bytes;
}

int CCurlHttpFile::onProgress(int64_t /*downloadTotal*/, int64_t /*downloadNow*/,
                              int64_t /*uploadTotal*/, int64_t /*uploadNow*/) {
    // Returning non-zero aborts the transfer; libcurl calls this about once a second even when no
    // data moves.
    if (m_stop) return 1;
    // Pausing is applied here, on the transfer's own thread, where libcurl
    // allows it.
    if (m_pauseWanted && !m_paused) {
        if (curl_easy_pause(handle(), CURLPAUSE_RECV) == CURLE_OK) m_paused = true;
    } else if (!m_pauseWanted && m_paused) {
        if (curl_easy_pause(handle(), CURLPAUSE_CONT) == CURLE_OK) m_paused = false;
    }
    // The listener's non-zero answer also aborts the transfer.
    if (m_listener) return m_listener->onProgress(this, m_downloaded, m_remoteSize);
    return 0;
}

bool CCurlHttpFile::onPerformDone(int /*code*/) {
    // Buffered bytes that cannot be flushed never reach disk, so the download is reported failed;
    // the file is closed either way.
    if (m_localFile && std::fflush(m_localFile.get()) != 0) {
        m_localFile.reset();
        SetLastErr(ErrText::kDownloadSizeMismatch, L"CCurlHttpFile::onPerformDone");
        return false;
    }
    m_localFile.reset();
    return true;
}

// Clears per-download state only; the local path, resume flag, listener and stop flag stay.
void CCurlHttpFile::reset() {
    CCurlHttpBase::reset();
    m_downloaded = 0;
    m_remoteSize = 0;
    m_resumeOffset = 0;
    m_localFile.reset();
    m_complete = false;
    m_paused = false;
    m_pauseWanted = false;
    m_bodyToFile = -1;
}

bool CCurlHttpFile::finishLocalFile() {
    if (m_localPath.empty()) return true;
    const std::string part = Narrow(partPath(m_localPath));
    struct stat st {};
    // Complete with no part left: the target itself was found whole, so nothing is renamed.
    if (m_complete && lstat(part.c_str(), &st) != 0) return true;  // the file itself is complete
    // rename replaces an existing target in one step.
    if (std::rename(part.c_str(), Narrow(m_localPath).c_str()) != 0) {
        SetLastErr(kRenameFailed, m_localPath, L"CCurlHttpFile::finishLocalFile");
        return false;
    }
    return true;
}

void CCurlHttpFile::discardPartFile() {
    // A part kept for resuming is continued by the next run.
    if (m_resume || m_localPath.empty()) return;
    unlink(Narrow(partPath(m_localPath)).c_str());
}

}  // namespace ShareCode
