#pragma once

// The account and product service library as the program sees it: one export
// that returns the root interface, which hands out the page service, the
// server's product values, the local values, the signed-in user and the
// usage-event logger.
//
// Every operation may be called from any thread. Getters answer from memory
// at once; network work happens on the library's own threads, and results
// reach the main window as posted messages through the sink given to
// SetMainWindow. Texts are returned as copies.

#include <cstdint>
#include <string>

namespace orvan {

// Messages posted to the main window.
inline constexpr uint32_t WM_USER_STATE_CHANGED =
    31024;  // wparam 1: a login completed; lparam: error code
inline constexpr uint32_t WM_OPEN_CUSTOMER_SERVICE = 31025;
inline constexpr uint32_t WM_ACCOUNT_ERROR = 31028;  // lparam: error code

// Account error codes carried in lparam.
inline constexpr intptr_t kAccountDeviceLimit = -10;
inline constexpr intptr_t kAccountBadReply = -10002;
inline constexpr intptr_t kAccountTokenExpired = -10003;
inline constexpr intptr_t kAccountServerError = -10005;

// Where the library posts its messages; called from the library's threads.
class IMessageSink {
public:
    virtual void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;

protected:
    ~IMessageSink() = default;
};

// Opens an http or https address in the user's browser.
class IUrlOpener {
public:
    virtual bool OpenUrl(const std::string& url) = 0;

protected:
    ~IUrlOpener() = default;
};

// Settings of this implementation that the product strings do not carry.
struct ServiceOptions {
    std::string dataFolder;         // per-user folder for the token and caches; empty: the default
    std::string caFile;             // trusted certificates; empty: the system's
    std::string supportPage;        // customer-service page when the server names none
    int32_t confirmStartMs = 3000;  // longest wait of ConfirmStart
    int32_t pollIntervalMs = 2000;  // login poll
    int32_t pollLimitMs = 10 * 60 * 1000;
    int32_t connectTimeoutMs = 3000;
    int32_t totalTimeoutMs = 10000;
    int32_t loggerFlushMs = 2000;  // longest wait of IUserLogger::Stop
    size_t loggerCapacity = 256;   // queued events; the oldest drop beyond it
};

class IUserPageService {
public:
    // Starts fetching the product configuration; the token goes to
    // IUserProductInfo::ConfirmStart.
    virtual uintptr_t BeginSession(int flag) = 0;
    // The address of a service page: `base` + `path` + the members of the
    // JSON object as query parameters, then the product id and version.
    // Empty when the path or base is not acceptable.
    virtual std::wstring BuildPageUrl(const wchar_t* json, const wchar_t* path,
                                      const wchar_t* base) = 0;
    virtual void OpenCustomerService(const wchar_t* displayName, const wchar_t* sourceTag, int flag,
                                     const wchar_t* apiBase) = 0;
    // Compact JSON about the system for pages: no identifiers.
    virtual std::wstring GetSystemInfo() = 0;

protected:
    ~IUserPageService() = default;
};

class IUserProductInfo {
public:
    virtual std::wstring GetLatestVersionCode() = 0;
    virtual bool IsAccountEnabled() = 0;
    virtual std::wstring GetWebPageUrl() = 0;
    virtual void SetWebPageUrl(const wchar_t* url) = 0;
    virtual bool IsAdEnabled() = 0;
    virtual std::wstring GetLogSwitch() = 0;
    // Empty when the key has no value.
    virtual std::wstring GetServerValue(const wchar_t* key) = 0;
    // Waits a bounded time for the configuration of the session; true also
    // when it could not be fetched (the cached or empty values stand).
    virtual bool ConfirmStart(uintptr_t token) = 0;
    // Empty once the service has answered this run's configuration request;
    // otherwise why the values above are not the service's word (no answer
    // yet, no connection, an error status, an unreadable reply).
    virtual std::wstring GetConfigFailure() = 0;

protected:
    ~IUserProductInfo() = default;
};

class IUserLocalInfo {
public:
    virtual std::wstring GetVersionCode() = 0;
    virtual std::wstring GetVersionInfo() = 0;
    virtual std::wstring GetMachineCode() = 0;

protected:
    ~IUserLocalInfo() = default;
};

class IUserInfo {
public:
    // Empty while nobody is logged in.
    virtual std::wstring GetUserId() = 0;
    virtual std::wstring GetDisplayName() = 0;
    virtual std::wstring GetAvatarUrl() = 0;
    // "0" starts a new login (fresh nonce, polling); the code travels with
    // the next synchronisation.
    virtual void SetTriggerCode(const wchar_t* code) = 0;
    virtual bool IsLoggedIn() = 0;
    virtual void SyncAtStartup(bool flag) = 0;
    virtual void SyncAfterNotice(bool flag) = 0;
    virtual void Logout() = 0;
    virtual bool IsDeviceLimitReached() = 0;

protected:
    ~IUserInfo() = default;
};

class IUserLogger {
public:
    virtual void Start() = 0;
    // Sends what is queued for a bounded time, then ends the sender.
    virtual void Stop() = 0;
    // Queues one event and returns at once; never blocks on the network.
    virtual void Send(const wchar_t* typeCode, const wchar_t* json) = 0;
    virtual void SetStartupText2(const wchar_t* text) = 0;
    virtual void SetStartupText1(const wchar_t* text) = 0;
    virtual void SetOption(int option) = 0;

protected:
    ~IUserLogger() = default;
};

class IUserExport {
public:
    // Ends the library's threads; called once before the library is unloaded.
    virtual void Release() = 0;
    // Null: messages are dropped. The sink must outlive the library's use.
    virtual void SetMainWindow(IMessageSink* sink) = 0;
    virtual void SetConfigPath(const wchar_t* path) = 0;
    virtual IUserPageService* GetPageService() = 0;
    virtual IUserProductInfo* GetProductInfo() = 0;
    virtual IUserLocalInfo* GetLocalInfo() = 0;
    virtual IUserInfo* GetUserInfo() = 0;
    virtual IUserLogger* GetLogger() = 0;
    virtual void SetSecondBaseUrl(const wchar_t* url, int flag) = 0;
    // Product id is the first argument here (the service keys everything
    // by it); then version code, the two service codes, API key, API base.
    virtual bool Initialize(const wchar_t* productId, const wchar_t* versionCode,
                            const wchar_t* serviceCode1, const wchar_t* serviceCode2,
                            const wchar_t* apiKey, const wchar_t* apiBase, int flag,
                            const wchar_t* trailing) = 0;
    // Before Initialize.
    virtual void SetServiceOptions(const ServiceOptions& options) = 0;
    virtual void SetUrlOpener(IUrlOpener* opener) = 0;

protected:
    ~IUserExport() = default;
};

inline constexpr char kUserExportName[] = "GetORVANExport";
// The root; the same object on every call until Release.
using GetUserExport = IUserExport* (*)(void* loader);

}  // namespace orvan

extern "C" orvan::IUserExport* GetORVANExport(void* loader);
