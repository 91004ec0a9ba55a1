/*
 * Picks one sentence for the user about the client's last request: an HTTP status outside 2xx
 * comes first, then a size-limit failure, then libcurl's error text.
 */
#include "base/net/http_failure.h"

#include <curl/curl.h>

#include "base/net/curl_http.h"

namespace ShareCode {

std::string HttpFailureText(const CCurlHttpBase& client) {
    const long status = client.getResponseCode();
    // Status 0 and 2xx fall through to libcurl's code; 404 gives "the service answered with status
    // 404".
    if (status != 0 && (status < 200 || status >= 300)) {
        return "the service answered with status " + std::to_string(status);
    }
    const auto code = static_cast<CURLcode>(client.getLastCode());
    // A reply above the size limit: announced, or refused while it arrives.
    if (code == CURLE_FILESIZE_EXCEEDED || code == CURLE_WRITE_ERROR) {
        return "the service's reply was too large";
    }
    std::string text = "the service could not be reached";
    if (code != CURLE_OK) {
        text += std::string(" (") + curl_easy_strerror(code) + ")";
    }
    return text;
}

}  // namespace ShareCode
