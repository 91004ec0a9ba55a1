/*
 * Runs one image download job. Run calls LoadOnce up to `tries` times, and LoadOnce picks the
 * local file path or the HTTP client by the URL's prefix. It posts WM_IMAGE_LOADED after a stored
 * picture. The m_stop flag, set by Stop from any thread, is checked between steps and by libcurl's
 * progress callback.
 */
#include "uiext/image/cload_file.h"

#include <curl/curl.h>

#include <utility>

#include "base/net/curl_http.h"
#include "kit/core/attr_parsers.h"
#include "kit/msg/native_window.h"
#include "platform/utf.h"

namespace kit {

namespace {

constexpr std::wstring_view kFilePrefix = L"file:///";

// A GET that follows the picture's redirects (at most kMaxRedirects, https
// only) and gives up as soon as its stop flag is set: libcurl asks the
// progress callback at least once a second, also while no byte arrives.
class CStopAwareQuery : public ShareCode::CCurlHttpQuery {
public:
    CStopAwareQuery(const std::string& url, const std::string& caFile, int connectTimeoutMs,
                    int timeoutMs, const std::atomic<bool>& stop)
        : CCurlHttpQuery(url, caFile, connectTimeoutMs, timeoutMs, false), m_stop(stop) {
        setFollowRedirects(true);
    }

    bool curSetOptAfter() override {
        CURL* h = handle();
        // Narrower than the client's own redirect rule, which is set before.
        CURLcode code = curl_easy_setopt(h, CURLOPT_MAXREDIRS, CLoadFile::kMaxRedirects);
        // The chain stops at the first option libcurl refuses; curSetOptAfter then reports failure
        // without calling the base.
        if (code == CURLE_OK) code = curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        if (code == CURLE_OK) code = curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        if (code == CURLE_OK) code = curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        if (code == CURLE_OK) {
            // libcurl takes a non-const pointer; OnProgress only loads from it.
            code =
                curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&m_stop));
        }
        return code == CURLE_OK && CCurlHttpQuery::curSetOptAfter();
    }

private:
    static int OnProgress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // Non-zero aborts the transfer.
        return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
    }

    // A reference, so the query must not outlive the job whose flag it watches; LoadByHttpClient
    // keeps it on the stack.
    const std::atomic<bool>& m_stop;
};

}  // namespace

CLoadFile::CLoadFile(SLoadFileParams params, std::shared_ptr<CASyncBitmap> picture)
    : m_params(std::move(params)), m_picture(std::move(picture)) {}

std::wstring CLoadFile::LocalPathOf(const std::wstring& url) {
    // Shorter URLs cannot hold the prefix; otherwise the first eight characters are compared with
    // attr::NameEquals.
    if (url.size() < kFilePrefix.size() ||
        !attr::NameEquals(std::wstring_view(url).substr(0, kFilePrefix.size()), kFilePrefix)) {
        return std::wstring();
    }
    // "file:///home/u/a.png" names "/home/u/a.png".
    return url.substr(kFilePrefix.size() - 1);
}

bool CLoadFile::Stop() {
    // Only raises the flag; the running transfer or loop notices it later. The return value is
    // always true.
    m_stop = true;
    return true;
}

bool CLoadFile::Run(std::thread::id) {
    // A tries of zero or less ends the job with false at once; kFailed moves straight on to the
    // next try without waiting.
    for (int i = 0; i < m_params.tries && !m_stop; ++i) {
        const ImageLoadResult result = LoadOnce();
        if (result == ImageLoadResult::kUndecodable) return false;
        if (result == ImageLoadResult::kLoaded) return true;
    }
    return false;
}

ImageLoadResult CLoadFile::LoadOnce() {
    const std::wstring path = LocalPathOf(m_params.url);
    const ImageLoadResult result =
        path.empty() ? LoadByHttpClient() : m_picture->LoadFromFile(path);
    // No post after Stop or once the host window is gone.
    if (result == ImageLoadResult::kLoaded && !m_stop && IsWindow(m_params.host)) {
        PostMessage(m_params.host, WM_IMAGE_LOADED, 0, static_cast<LPARAM>(m_params.control));
    }
    return result;
}

ImageLoadResult CLoadFile::LoadByHttpClient() {
    if (m_params.url.empty() || m_stop) return ImageLoadResult::kFailed;
    CStopAwareQuery query(platform::WideToUtf8(m_params.url), m_params.caFile,
                          m_params.connectTimeoutMs, m_params.receiveTimeoutMs, m_stop);
    if (!query.request() || m_stop) return ImageLoadResult::kFailed;
    const ImageLoadResult result =
        m_picture->LoadFromMemory(query.getResponseData(), query.getResponseSize());
    // A picture stored just before Stop is still reported as failed, so Run returns false.
    return m_stop && result == ImageLoadResult::kLoaded ? ImageLoadResult::kFailed : result;
}

}  // namespace kit
