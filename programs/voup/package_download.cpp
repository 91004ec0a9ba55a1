#include "programs/voup/package_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/net/curl_http.h"
#include "platform/unique_fd.h"

namespace voup {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct Sink {
    int fd = -1;
    uint64_t maxSize = 0;
    uint64_t written = 0;
    bool tooBig = false;
    bool writeFailed = false;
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
            sink.writeFailed = true;
            return 0;
        }
        done += static_cast<size_t>(put);
    }
    sink.written += bytes;
    return bytes;
}

}  // namespace

std::string DownloadPackage(const std::string& url, const std::string& path, uint64_t maxSize,
                            const std::string& caFile, const DownloadLimits& limits) {
    ::unlink(path.c_str());
    platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.Valid()) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    Sink sink{file.Get(), maxSize};
    std::unique_ptr<CURL, EasyDeleter> handle(ShareCode::CurlGlobalInitOnce() ? curl_easy_init()
                                                                              : nullptr);
    CURLcode code = handle ? CURLE_OK : CURLE_FAILED_INIT;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(handle.get(), option, value);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FAILONERROR, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    set(CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    set(CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxSize));
    set(CURLOPT_WRITEFUNCTION, &WriteBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    if (!caFile.empty()) set(CURLOPT_CAINFO, caFile.c_str());
    if (code == CURLE_OK) code = curl_easy_perform(handle.get());

    std::string problem;
    if (sink.tooBig || code == CURLE_FILESIZE_EXCEEDED) {
        problem = "the package is larger than the manifest says";
    } else if (sink.writeFailed) {
        problem = "cannot write " + path;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        problem = "the transfer stalled";
    } else if (code != CURLE_OK) {
        problem = curl_easy_strerror(code);
    } else if (::fsync(file.Get()) != 0) {
        problem = "cannot write " + path;
    }
    if (!problem.empty()) {
        ::unlink(path.c_str());
    }
    return problem;
}

}  // namespace voup
