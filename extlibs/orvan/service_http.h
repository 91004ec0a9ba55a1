#pragma once

// One HTTP exchange of the service library over libcurl: http and https only,
// TLS verification always on, no redirects followed (a bearer header must
// not travel on), bounded time-outs, and a flag that aborts it early.

#include <atomic>
#include <string>
#include <vector>

#include "platform/service_url.h"

namespace orvan {

struct HttpCall {
    std::string method = "GET";  // GET or POST
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // POST only
    std::string caFile;
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 10000;
    const std::atomic<bool>* abort = nullptr;  // set: the exchange stops soon
};

struct HttpResult {
    bool transportOk = false;  // a reply arrived (any status)
    long status = 0;
    std::string body;
    std::string error;  // libcurl's text when the transport failed
};

HttpResult PerformHttp(const HttpCall& call);

// Percent-encoding of everything but RFC 3986's unreserved characters.
std::string UrlEscape(const std::string& text);

using platform::IsAcceptableServiceUrl;

}  // namespace orvan
