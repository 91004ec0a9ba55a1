#include "base/net/curl_common.h"

#include "base/text/code_pages.h"
#include "base/text/url_text.h"

namespace ShareCode::curl_common {

CURLcode ApplyCommonOptions(CURL* handle, const RequestSettings& settings) {
    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
    };
    // An empty proxy leaves libcurl's own proxy handling (the environment).
    set(CURLOPT_PROXY, settings.proxy.empty() ? nullptr : settings.proxy.c_str());
    set(CURLOPT_URL, settings.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    set(CURLOPT_FOLLOWLOCATION, settings.followRedirects ? 1L : 0L);
    if (settings.followRedirects) set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a file of our own, libcurl's default trust store (the system's
    // CA bundle) stays in force.
    if (!settings.caFile.empty()) set(CURLOPT_CAINFO, settings.caFile.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    if (settings.connectTimeoutMs != 0) {
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
    }
    if (settings.timeoutMs != 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeoutMs));
    return code;
}

std::string PrepareUrl(const std::string& url) {
    return UrlEncodeUtf8(url, true);
}

std::wstring CurlMessage(CURLcode code) {
    return ToWString(std::string_view(curl_easy_strerror(code)));
}

}  // namespace ShareCode::curl_common
