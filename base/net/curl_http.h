#pragma once

// One synchronous HTTP or HTTPS request on the caller's thread through a
// libcurl easy handle kept for the life of the object; the reply body is held
// in memory up to a size limit. CCurlHttpQuery sends a GET, CCurlHttpPost a
// form POST. Only http and https are spoken, TLS peer and host verification
// is always on, and a request succeeds only when the server answered with a
// 2xx status; the status is reported by getResponseCode.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/unite_base.h"

typedef void CURL;  // libcurl's easy handle
struct curl_slist;

namespace ShareCode {

// Process-wide libcurl initialisation, done once (a failed attempt is tried
// again by the next call); every client object calls it.
bool CurlGlobalInitOnce();
// For an owner that wants libcurl released at the end; true.
bool CurlGlobalCleanup();

class CCurlHttpGlobal {
public:
    virtual ~CCurlHttpGlobal() = default;
};

class CCurlHttpBase : public CUniteBase {
public:
    // Default limit of a reply body held in memory.
    static constexpr uint64_t kDefaultMaxResponseSize = 64ull << 20;

    CCurlHttpBase();
    // Time-outs in milliseconds, 0 for none.
    CCurlHttpBase(const std::string& url, const std::string& caFile, int32_t connectTimeoutMs,
                  int32_t timeoutMs, bool debug);
    ~CCurlHttpBase() override;

    // Runs one request: true when the exchange completed with a 2xx status.
    // Otherwise false with a failure text: libcurl's message after a transport
    // failure (getLastCode is its code), "Err:HTTP status <n>,..." for another
    // status (getLastCode 22; the server's page stays readable as the body),
    // or "Err:busy,..." when a request of this object is already running. A
    // redirect is not followed by this class.
    virtual bool request();

    // The body bytes followed by a zero byte, and their count; valid until the
    // next request.
    const char* getResponseData() const { return m_response.c_str(); }
    size_t getResponseSize() const { return m_response.size(); }
    // HTTP status of the last reply; 0 when none was received.
    long getResponseCode() const { return m_responseCode; }

    void setUrl(const std::string& url) { m_url = url; }
    const std::string& getUrl() const { return m_url; }
    void setUrlOverride(const std::string& url) { m_urlOverride = url; }
    const std::string& getUrlOverride() const { return m_urlOverride; }
    // The override when it is set, else the URL.
    const std::string& getEffectiveUrl() const;
    // A file of trusted certificates; empty: the system's.
    void setCaFile(const std::string& path) { m_caFile = path; }
    const std::string& getCaFile() const { return m_caFile; }
    // Empty: libcurl's own proxy handling from the environment.
    void setProxy(const std::string& proxy) { m_proxy = proxy; }
    const std::string& getProxy() const { return m_proxy; }
    void setConnectTimeout(int32_t ms) { m_connectTimeoutMs = ms; }
    int32_t getConnectTimeout() const { return m_connectTimeoutMs; }
    void setTimeout(int32_t ms) { m_timeoutMs = ms; }
    int32_t getTimeout() const { return m_timeoutMs; }
    // Diagnostic lines of the exchange to the debug sink; credentials and
    // cookies in headers are masked and bodies are given only by their size.
    void setDebug(bool debug) { m_debug = debug; }
    bool getDebug() const { return m_debug; }
    // A reply body above this many bytes fails the request.
    void setMaxResponseSize(uint64_t bytes) { m_maxResponseSize = bytes; }
    uint64_t getMaxResponseSize() const { return m_maxResponseSize; }

    bool isDone() const { return m_done; }
    bool isBusy() const { return m_inRequest || m_performing; }
    int32_t getLastCode() const { return m_lastCode; }
    void setInRequest(bool inRequest) { m_inRequest = inRequest; }
    void clearResponse();
    void copyResponse(std::string& out) const { out = m_response; }
    // Average download speed of the last transfer in bytes per second.
    double getDownloadSpeed() const;
    // Stores the text as the failure text, unformatted.
    void setError(const std::wstring& text);

    // The steps of a request, in the order perform runs them.
    virtual void initMember();
    virtual bool initRequest();
    virtual bool perform();
    virtual bool uninitCurl(bool keep);
    virtual bool curSetOptPre();
    virtual bool curSetOpt();
    virtual bool curSetOptAfter();
    virtual bool onPerformDone(int code);
    virtual bool freeHeaders();
    // Appends a header line; the first one added before a request replaces
    // the two default lines for this object.
    virtual bool addHeader(const std::string& line);
    virtual void reset();
    virtual bool initCurl();
    virtual bool initHeaders();
    virtual int onDebug(CURL* handle, int type, const char* data, size_t size);
    // Appends the bytes to the body; a 0-byte call is accepted.
    virtual size_t onWrite(const char* data, size_t size, size_t count);

protected:
    CURL* handle() const { return m_handle.get(); }
    // Stores the code as last code and appends libcurl's message to the
    // failure text (after "\r\n" when there is one already).
    void storeCurlFailure(int code);
    // Stores the code and sets the failure text to libcurl's message alone.
    bool optionFailed(int code);
    // Checks the status of the finished exchange; false with the failure text.
    bool checkResponseStatus(const wchar_t* operation);
    // Whether the performing flag could be taken; sets the busy failure
    // otherwise.
    bool beginPerform(const wchar_t* operation);
    void endPerform() { m_performing = false; }
    bool isPerforming() const { return m_performing; }
    void setLastCode(int32_t code) { m_lastCode = code; }
    void markDone() { m_done = true; }
    void readResponseCode();
    // Follow redirects (within the allowed protocols) for this class.
    void setFollowRedirects(bool follow) { m_followRedirects = follow; }
    bool getFollowRedirects() const { return m_followRedirects; }
    std::string& responseBody() { return m_response; }

private:
    struct SlistDeleter {
        void operator()(curl_slist* list) const;
    };
    struct HandleDeleter {
        void operator()(CURL* handle) const;
    };

    std::unique_ptr<CURL, HandleDeleter> m_handle;
    std::unique_ptr<curl_slist, SlistDeleter> m_headers;
    int32_t m_connectTimeoutMs = 0;
    int32_t m_timeoutMs = 0;
    bool m_debug = false;
    std::string m_url;
    std::string m_urlOverride;
    std::string m_caFile;
    std::string m_response;
    std::string m_proxy;
    std::atomic<bool> m_performing{false};
    bool m_done = false;
    std::atomic<bool> m_inRequest{false};
    int32_t m_lastCode = 0;
    long m_responseCode = 0;
    uint64_t m_maxResponseSize = kDefaultMaxResponseSize;
    bool m_followRedirects = false;
};

// GET: libcurl's default request.
class CCurlHttpQuery : public CCurlHttpBase {
public:
    using CCurlHttpBase::CCurlHttpBase;
};

// Form POST of a body sent byte for byte with the content type
// "application/x-www-form-urlencoded".
class CCurlHttpPost : public CCurlHttpBase {
public:
    using CCurlHttpBase::CCurlHttpBase;

    void setPostData(const std::string& body) { m_body = body; }
    const std::string& getPostData() const { return m_body; }

    bool curSetOpt() override;

private:
    std::string m_body;
};

}  // namespace ShareCode
