#pragma once

// libcurl set-up shared by the HTTP client, the download and its probes; only
// the library's own sources include this header.

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace ShareCode::curl_common {

// Only these protocols are spoken, also when a redirect points elsewhere:
// addresses come from server pages and must not reach local files or other
// services.
inline constexpr char kAllowedProtocols[] = "http,https";
inline constexpr long kMaxRedirects = 10;

struct RequestSettings {
    std::string url;  // as it is to be sent (already encoded)
    std::string caFile;
    std::string proxy;
    int32_t connectTimeoutMs = 0;  // 0: not set
    int32_t timeoutMs = 0;
    bool followRedirects = false;
};

// Sets the options every request shares: address, protocols, redirects, TLS
// verification (peer and host name, always on), proxy, time-outs, no signals.
CURLcode ApplyCommonOptions(CURL* handle, const RequestSettings& settings);

// The address prepared as the client sends it (escapes only what may not stand
// in a URL).
std::string PrepareUrl(const std::string& url);

// libcurl's message for the code as wide text.
std::wstring CurlMessage(CURLcode code);

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace ShareCode::curl_common
