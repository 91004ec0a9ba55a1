/*
 * Performs one blocking HTTP exchange with libcurl and reports transport failure apart from the
 * HTTP status. OnWrite collects the reply into a Transfer capped at 8 MiB, while OnProgress polls
 * the caller's abort flag. Both reach that Transfer through libcurl's user pointers, so it must
 * live until curl_easy_perform returns. UrlEscape percent-encodes text for query parameters.
 */
#include "extlibs/orvan/service_http.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace orvan {

namespace {

constexpr size_t kMaxReply = 8u << 20;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
    std::string body;
    bool tooLarge = false;
    const std::atomic<bool>* abort = nullptr;
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Returning less than the count offered makes libcurl fail the transfer, and tooLarge lets
    // PerformHttp say why; exactly 8 MiB is still accepted.
    if (transfer->body.size() + bytes > kMaxReply) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    // A nonzero return aborts the transfer; libcurl calls this only because NOPROGRESS is set to 0
    // below.
    return transfer->abort != nullptr && transfer->abort->load() ? 1 : 0;
}

void GlobalInit() {
    static std::once_flag once;
    // Runs once, however many threads call PerformHttp.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResult PerformHttp(const HttpCall& call) {
    GlobalInit();
    HttpResult result;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        result.error = "libcurl could not start";
        return result;
    }
    CURL* handle = easy.get();
    Transfer transfer;
    transfer.abort = call.abort;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const std::string& line : call.headers) {
        // The first append creates the list and returns its head; release before reset keeps the
        // unique_ptr from freeing the list it is handed back. On failure the list built so far is
        // freed.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            result.error = "out of memory";
            return result;
        }
        (void)headers.release();
        headers.reset(grown);
    }
    curl_easy_setopt(handle, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!call.caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, call.caFile.c_str());
    }
    // Keeps libcurl from using signals, as needed when several threads use it.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, call.connectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, call.totalTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (call.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // The size is set explicitly so a body containing zero bytes is sent whole; libcurl reads
        // call.body without copying it.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(call.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, call.body.c_str());
    }
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        result.error = transfer.tooLarge ? "reply too large" : curl_easy_strerror(code);
        return result;
    }
    // Any status, 4xx and 5xx included, counts as transport success; the caller judges the status.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.transportOk = true;
    result.body = std::move(transfer.body);
    return result;
}

std::string UrlEscape(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only letters, digits and - . _ ~ pass through; every other byte, each byte of a UTF-8
        // sequence included, becomes %XX, so a space gives "%20".
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

}  // namespace orvan
