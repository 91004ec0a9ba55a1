/*
 * Wraps one libcurl easy handle per object for one HTTP transfer at a time, with hooks that
 * derived requests override. perform claims a busy flag, resets state, creates the handle and
 * headers on first use, applies options in three stages, runs the transfer, reads the status, and
 * turns a libcurl failure or a non-2xx status into the shared last-error text. Response bytes
 * arrive through WriteTrampoline into onWrite under a size cap; verbose output goes through
 * DebugTrampoline to onDebug with credential headers masked. Global libcurl set-up happens once
 * under a mutex until cleanup clears it.
 */
#include "base/net/curl_http.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

#include "base/err_texts.h"
#include "base/net/curl_common.h"
#include "base/system/debug_sink.h"
#include "base/text/code_pages.h"
#include "base/text/time_text.h"

namespace ShareCode {

namespace {

// Format texts for SetLastErr; the last %s receives the operation name.
constexpr wchar_t kBusy[] = L"Err:busy,%s";
constexpr wchar_t kHttpStatus[] = L"Err:HTTP status %d,%s";
constexpr wchar_t kResponseTooLarge[] = L"Err:response larger than %llu bytes,%s";

std::mutex& GlobalInitMutex() {
    static std::mutex mutex;
    return mutex;
}
bool s_globalInitialised = false;  // guarded by GlobalInitMutex()

// libcurl passes back the object set as CURLOPT_WRITEDATA; any return other than size*count aborts
// the transfer.
size_t WriteTrampoline(char* data, size_t size, size_t count, void* object) {
    return static_cast<CCurlHttpBase*>(object)->onWrite(data, size, count);
}

int DebugTrampoline(CURL* handle, curl_infotype type, char* data, size_t size, void* object) {
    return static_cast<CCurlHttpBase*>(object)->onDebug(handle, static_cast<int>(type), data, size);
}

// Compares byte by byte ignoring ASCII case, so "Cookie:" matches "cookie:".
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Header lines with the values of credentials and cookies replaced.
std::string MaskHeaders(std::string_view text) {
    static constexpr std::string_view kSecretHeaders[] = {
        "authorization:", "proxy-authorization:", "cookie:", "set-cookie:"};
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Each line keeps its newline; the last line may lack one.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        const auto secret =
            std::find_if(std::begin(kSecretHeaders), std::end(kSecretHeaders),
                         [&](std::string_view name) { return StartsWithNoCase(line, name); });
        if (secret != std::end(kSecretHeaders)) {
            // Keeps the header name at the prefix length, e.g. "Authorization: Bearer x\r\n"
            // becomes "Authorization: ***\r\n".
            out += line.substr(0, secret->size());
            out += " ***\r\n";
        } else {
            out += line;
        }
        start = end;
    }
    return out;
}

}  // namespace

// The flag makes repeated calls from many objects cost one libcurl init; a failed init leaves it
// unset, so a later call tries again.
bool CurlGlobalInitOnce() {
    std::lock_guard lock(GlobalInitMutex());
    if (!s_globalInitialised) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return false;
        }
        s_globalInitialised = true;
    }
    return true;
}

// Cleans up regardless of the flag; clearing the flag lets the next object initialise libcurl
// again.
bool CurlGlobalCleanup() {
    std::lock_guard lock(GlobalInitMutex());
    curl_global_cleanup();
    s_globalInitialised = false;
    return true;
}

void CCurlHttpBase::SlistDeleter::operator()(curl_slist* list) const {
    curl_slist_free_all(list);
}

void CCurlHttpBase::HandleDeleter::operator()(CURL* handle) const {
    curl_easy_cleanup(handle);
}

CCurlHttpBase::CCurlHttpBase() {
    // Qualified so the base version runs; a virtual call from a constructor would not reach an
    // override anyway.
    CCurlHttpBase::initMember();
}

CCurlHttpBase::CCurlHttpBase(const std::string& url, const std::string& caFile,
                             int32_t connectTimeoutMs, int32_t timeoutMs, bool debug) {
    CCurlHttpBase::initMember();
    m_url = url;
    m_caFile = caFile;
    m_connectTimeoutMs = connectTimeoutMs;
    m_timeoutMs = timeoutMs;
    m_debug = debug;
}

CCurlHttpBase::~CCurlHttpBase() {
    CCurlHttpBase::uninitCurl(false);
}

void CCurlHttpBase::initMember() {
    CurlGlobalInitOnce();
    m_handle.reset();
    m_headers.reset();
    m_connectTimeoutMs = 0;
    m_timeoutMs = 0;
    m_debug = false;
    m_performing = false;
    m_done = false;
    m_inRequest = false;
    m_lastCode = 0;
    m_responseCode = 0;
}

const std::string& CCurlHttpBase::getEffectiveUrl() const {
    // A non-empty override address wins over the one given at construction.
    return m_urlOverride.empty() ? m_url : m_urlOverride;
}

void CCurlHttpBase::clearResponse() {
    // Swapping with a temporary also releases the capacity, which clear() would keep.
    std::string().swap(m_response);
}

double CCurlHttpBase::getDownloadSpeed() const {
    if (!m_handle) return 0;
    curl_off_t speed = 0;
    if (curl_easy_getinfo(m_handle.get(), CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) {
        return 0;
    }
    return static_cast<double>(speed);
}

void CCurlHttpBase::setError(const std::wstring& text) {
    LastErrBuf().SetText(text);
}

// reset keeps the handle and headers through uninitCurl(true), so a repeated request reuses them
// and the handle's connections.
bool CCurlHttpBase::initRequest() {
    reset();
    return initCurl() && initHeaders();
}

bool CCurlHttpBase::request() {
    m_inRequest = true;
    const bool result = perform();
    m_inRequest = false;
    return result;
}

bool CCurlHttpBase::beginPerform(const wchar_t* operation) {
    bool expected = false;
    // The atomic exchange lets only one caller claim the object, so two threads cannot both start;
    // the loser returns without touching the handle.
    if (!m_performing.compare_exchange_strong(expected, true)) {
        // Another transfer of this object is running; nothing was sent.
        SetLastErr(kBusy, operation);
        return false;
    }
    return true;
}

bool CCurlHttpBase::perform() {
    if (!beginPerform(L"CCurlHttpBase::perform")) {
        return false;
    }
    // Each stage stops at its first failure; endPerform releases the claim on every exit path.
    if (!initRequest() || !curSetOptPre() || !curSetOpt() || !curSetOptAfter()) {
        endPerform();
        return false;
    }
    const CURLcode code = curl_easy_perform(m_handle.get());
    // Read before the checks so a status is known even when the transfer failed.
    readResponseCode();
    // Derived classes see the raw result before any failure is recorded.
    const bool doneOk = onPerformDone(code);
    if (code != CURLE_OK) {
        storeCurlFailure(code);
        endPerform();
        return false;
    }
    // A completed transfer with a non-2xx status still fails, e.g. 404 sets the HTTP status error
    // and CURLE_HTTP_RETURNED_ERROR as the last code.
    if (!doneOk || !checkResponseStatus(L"CCurlHttpBase::perform")) {
        endPerform();
        return false;
    }
    endPerform();
    // Set only after full success; reset clears it before the next request.
    m_done = true;
    return true;
}

void CCurlHttpBase::readResponseCode() {
    long status = 0;
    if (m_handle &&
        curl_easy_getinfo(m_handle.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        m_responseCode = status;
    }
}

bool CCurlHttpBase::checkResponseStatus(const wchar_t* operation) {
    // Only 200 to 299 pass; 0, left when no status was read, fails as well.
    if (m_responseCode >= 200 && m_responseCode < 300) {
        return true;
    }
    m_lastCode = CURLE_HTTP_RETURNED_ERROR;
    SetLastErr(kHttpStatus, m_responseCode, operation);
    return false;
}

bool CCurlHttpBase::uninitCurl(bool keep) {
    // true keeps handle and headers for reuse; false frees both, as the destructor does.
    if (keep) {
        return true;
    }
    freeHeaders();
    m_handle.reset();
    return true;
}

bool CCurlHttpBase::curSetOptPre() {
    CURL* h = m_handle.get();
    // Each request sets every option it needs, so nothing of an earlier
    // request (another address's CA file, a resume offset) stays in force;
    // the connection cache survives the reset.
    curl_easy_reset(h);
    curl_common::RequestSettings settings;
    settings.url = curl_common::PrepareUrl(getEffectiveUrl());
    settings.caFile = m_caFile;
    settings.proxy = m_proxy;
    settings.connectTimeoutMs = m_connectTimeoutMs;
    settings.timeoutMs = m_timeoutMs;
    settings.followRedirects = m_followRedirects;
    // ApplyCommonOptions and the options below share one code, so after the first failure the
    // remaining options are skipped.
    CURLcode code = curl_common::ApplyCommonOptions(h, settings);
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_VERBOSE, m_debug ? 1L : 0L);
    if (m_debug) {
        set(CURLOPT_DEBUGFUNCTION, &DebugTrampoline);
        set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
    }
    set(CURLOPT_WRITEFUNCTION, &WriteTrampoline);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // libcurl refuses a reply that announces more; onWrite catches the rest.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxResponseSize));
    // Set on every request because curl_easy_reset above cleared it.
    if (m_headers) set(CURLOPT_HTTPHEADER, m_headers.get());
    if (code != CURLE_OK) {
        return optionFailed(code);
    }
    return true;
}

bool CCurlHttpBase::curSetOpt() {
    return true;
}

bool CCurlHttpBase::curSetOptAfter() {
    return true;
}

bool CCurlHttpBase::onPerformDone(int /*code*/) {
    return true;
}

bool CCurlHttpBase::freeHeaders() {
    m_headers.reset();
    return true;
}

bool CCurlHttpBase::addHeader(const std::string& line) {
    // curl_slist_append returns the head of the extended list, or null on failure, in which case
    // the old list stays owned unchanged.
    curl_slist* list = curl_slist_append(m_headers.get(), line.c_str());
    if (list) {
        m_headers.release();  // the appended list starts with the old head
        m_headers.reset(list);
    }
    return m_headers != nullptr;
}

void CCurlHttpBase::reset() {
    ClearLastErr();
    uninitCurl(true);
    m_response.clear();
    m_done = false;
    m_lastCode = 0;
    m_responseCode = 0;
}

bool CCurlHttpBase::initCurl() {
    if (m_handle) {
        return true;
    }
    m_handle.reset(curl_easy_init());
    if (!m_handle) {
        setError(ErrText::kCurlInit);
        return false;
    }
    return true;
}

bool CCurlHttpBase::initHeaders() {
    if (m_headers) {
        return true;
    }
    // Defaults go in only when no header exists yet; headers added before the first request
    // replace them entirely, and later requests keep whatever list is held.
    addHeader("Connection: keep-alive");
    addHeader("Cache-Control: no-cache");
    return true;
}

int CCurlHttpBase::onDebug(CURL* /*handle*/, int type, const char* data, size_t size) {
    std::string text;
    switch (type) {
        case CURLINFO_TEXT:
            text.assign(data, size);
            break;
        case CURLINFO_HEADER_IN:
        case CURLINFO_HEADER_OUT:
            text = MaskHeaders(std::string_view(data, size));
            break;
        default:
            // Bodies and TLS records may hold anything; only their size.
            text = std::to_string(size) + " bytes";
            break;
    }
    // Each debug line is prefixed with local time to the millisecond.
    const std::wstring line = FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d") + L" " +
                              StringFormat(L"Type:%d,%s", type, ToWString(text)) + L"\r\n";
    DebugOutput(line);
    // libcurl expects 0 from a debug callback.
    return 0;
}

size_t CCurlHttpBase::onWrite(const char* data, size_t size, size_t count) {
    const size_t bytes = size * count;
    // Zero bytes returns zero, which equals the count and so does not fail the transfer.
    if (bytes == 0) {
        return 0;
    }
    if (!data) {
        return 0;  // anything but `bytes` fails the transfer
    }
    // The cap covers the whole body, e.g. with 1000 bytes held and a limit of 1024, a 30-byte
    // chunk fails the transfer with CURLE_WRITE_ERROR.
    if (m_response.size() + bytes > m_maxResponseSize) {
        SetLastErr(kResponseTooLarge, m_maxResponseSize, L"CCurlHttpBase::onWrite");
        return 0;
    }
    m_response.append(data, bytes);
    return bytes;
}

void CCurlHttpBase::storeCurlFailure(int code) {
    m_lastCode = code;
    // Keeps any text set earlier in the transfer, such as the size-limit message, and adds
    // libcurl's message on a new line.
    std::wstring text = GetLastErr();
    if (!text.empty()) {
        text += ErrText::kLineBreak;
    }
    text += curl_common::CurlMessage(static_cast<CURLcode>(code));
    setError(text);
}

bool CCurlHttpBase::optionFailed(int code) {
    m_lastCode = code;
    setError(curl_common::CurlMessage(static_cast<CURLcode>(code)));
    return false;
}

bool CCurlHttpPost::curSetOpt() {
    CURL* h = handle();
    CURLcode code = curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The size is given, so the body goes out byte for byte, zero bytes too.
    if (code == CURLE_OK) {
        // POSTFIELDS does not copy the data, so m_body must stay unchanged until the transfer
        // ends.
        code = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(m_body.size()));
    }
    if (code == CURLE_OK) code = curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_body.data());
    if (code != CURLE_OK) {
        return optionFailed(code);
    }
    return true;
}

}  // namespace ShareCode
