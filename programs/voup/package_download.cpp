#include "programs/voup/package_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "base/net/curl_http.h"
#include "platform/unique_fd.h"

namespace voup {

namespace {

using Clock = std::chrono::steady_clock;
// How long after the deadline curl gives up by itself if the progress
// callback has not stopped the transfer first.
constexpr long kDeadlineBackupMs = 1000;
using Kind = DownloadOutcome::Kind;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct Sink {
    int fd = -1;
    uint64_t maxSize = 0;
    uint64_t written = 0;
    bool tooBig = false;
    int writeError = 0;
    const std::atomic<bool>* cancel = nullptr;
    Clock::time_point deadline;
    bool cancelled = false;
    bool late = false;
    const DownloadProgress* progress = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (bytes > sink.maxSize - sink.written) {
        sink.tooBig = true;
        return 0;
    }
    for (size_t done = 0; done < bytes;) {
        const ssize_t put = ::write(sink.fd, data + done, bytes - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            sink.writeError = put < 0 ? errno : ENOSPC;
            return 0;
        }
        done += static_cast<size_t>(put);
    }
    sink.written += bytes;
    if (*sink.progress) (*sink.progress)(sink.written);
    return bytes;
}

// Called by curl about once a second and after every block: the place to
// stop for a cancel or the deadline, also while nothing arrives.
int OnTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Sink& sink = *static_cast<Sink*>(user);
    if (sink.cancel != nullptr && sink.cancel->load()) {
        sink.cancelled = true;
        return 1;
    }
    if (Clock::now() >= sink.deadline) {
        sink.late = true;
        return 1;
    }
    return 0;
}

}  // namespace

long DownloadDeadlineMs(uint64_t size) {
    constexpr uint64_t kBaseMs = 2 * 60 * 1000;
    constexpr uint64_t kMaxMs = 30 * 60 * 1000;
    constexpr uint64_t kBytesPerSecond = 16 * 1024;
    const uint64_t transferMs = size / kBytesPerSecond * 1000;
    return static_cast<long>(std::min(kMaxMs, kBaseMs + std::min(transferMs, kMaxMs)));
}

DownloadOutcome DownloadPackage(const std::string& url, const std::string& path, uint64_t maxSize,
                                const std::string& caFile, const DownloadLimits& limits,
                                const std::atomic<bool>* cancel, const DownloadProgress& progress) {
    // Never over what is already there (O_EXCL takes no link either): through
    // a link in the folder's place it may be the user's.
    platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.Valid()) {
        const int error = errno;
        return {error == ENOSPC || error == EDQUOT ? Kind::NoSpace : Kind::Failed,
                "cannot write " + path + ": " + std::strerror(error)};
    }
    Sink sink;
    sink.fd = file.Get();
    sink.maxSize = maxSize;
    sink.cancel = cancel;
    sink.deadline = Clock::now() + std::chrono::milliseconds(limits.deadlineMs);
    sink.progress = &progress;
    std::unique_ptr<CURL, EasyDeleter> handle(ShareCode::CurlGlobalInitOnce() ? curl_easy_init()
                                                                              : nullptr);
    CURLcode code = handle ? CURLE_OK : CURLE_FAILED_INIT;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(handle.get(), option, value);
    };
    // A package asked for over https is never handed over in the clear.
    const bool secure = url.rfind("https://", 0) == 0;
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FAILONERROR, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    set(CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    set(CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    // The deadline is the progress callback's; curl's own time limit, a
    // second later, only backs it up. At the same instant the two clocks
    // could not tell a passed deadline from a stall.
    set(CURLOPT_TIMEOUT_MS, limits.deadlineMs + kDeadlineBackupMs);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxSize));
    set(CURLOPT_WRITEFUNCTION, &WriteBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &OnTransfer);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&sink));
    if (!caFile.empty()) set(CURLOPT_CAINFO, caFile.c_str());
    if (code == CURLE_OK) code = curl_easy_perform(handle.get());

    DownloadOutcome outcome{Kind::Downloaded, {}};
    if (sink.cancelled) {
        outcome = {Kind::Cancelled, "cancelled"};
    } else if (sink.late || (code == CURLE_OPERATION_TIMEDOUT && Clock::now() >= sink.deadline)) {
        outcome = {Kind::TimedOut,
                   "not done within " + std::to_string(limits.deadlineMs / 1000) + " s"};
    } else if (sink.tooBig || code == CURLE_FILESIZE_EXCEEDED) {
        outcome = {Kind::Failed, "the package is larger than the manifest says"};
    } else if (sink.writeError != 0) {
        outcome = {
            sink.writeError == ENOSPC || sink.writeError == EDQUOT ? Kind::NoSpace : Kind::Failed,
            "cannot write " + path + ": " + std::strerror(sink.writeError)};
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        outcome = {Kind::Failed, "the transfer stalled"};
    } else if (code != CURLE_OK) {
        outcome = {Kind::Failed, curl_easy_strerror(code)};
    } else if (::fsync(file.Get()) != 0) {
        const int error = errno;
        outcome = {error == ENOSPC || error == EDQUOT ? Kind::NoSpace : Kind::Failed,
                   "cannot write " + path};
    }
    if (outcome.kind != Kind::Downloaded) {
        ::unlink(path.c_str());
    }
    return outcome;
}

}  // namespace voup
