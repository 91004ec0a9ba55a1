#pragma once

// Our account and product service: one object behind the six interfaces of
// user_export.h. All state sits behind one mutex and getters return copies;
// one worker thread runs the configuration fetch, user synchronisation,
// login polling and log-out in turn, and the logger has its own sender.
//
// Requests (all with the client key header, no redirects):
//   GET  <api>api/v1/client/config   configuration, cached for offline starts
//   GET  <api>api/v1/user/info       user sync, bearer token
//   GET  <api>api/v1/login/poll      login by nonce
//   POST <api>api/v1/user/logout     bearer token, best effort
//   POST <second>api/v1/log/event    usage events

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "extlibs/orvan/event_logger.h"
#include "extlibs/orvan/local_store.h"
#include "extlibs/orvan/service_http.h"
#include "extlibs/orvan/user_export.h"

namespace orvan {

struct ServerConfig {
    std::string latestVersion;
    bool accountEnabled = false;
    bool adEnabled = false;
    std::string logSwitch;
    std::string webPageUrl;
    std::map<std::string, std::string> values;
};

class AccountService final : public IUserExport,
                             public IUserPageService,
                             public IUserProductInfo,
                             public IUserLocalInfo,
                             public IUserInfo,
                             public IUserLogger {
public:
    AccountService();
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    // IUserExport
    void Release() override;
    void SetMainWindow(IMessageSink* sink) override;
    void SetConfigPath(const wchar_t* path) override;
    IUserPageService* GetPageService() override { return this; }
    IUserProductInfo* GetProductInfo() override { return this; }
    IUserLocalInfo* GetLocalInfo() override { return this; }
    IUserInfo* GetUserInfo() override { return this; }
    IUserLogger* GetLogger() override { return this; }
    void SetSecondBaseUrl(const wchar_t* url, int flag) override;
    bool Initialize(const wchar_t* productId, const wchar_t* versionCode,
                    const wchar_t* serviceCode1, const wchar_t* serviceCode2, const wchar_t* apiKey,
                    const wchar_t* apiBase, int flag, const wchar_t* trailing) override;
    void SetServiceOptions(const ServiceOptions& options) override;
    void SetUrlOpener(IUrlOpener* opener) override;

    // IUserPageService
    uintptr_t BeginSession(int flag) override;
    std::wstring BuildPageUrl(const wchar_t* json, const wchar_t* path,
                              const wchar_t* base) override;
    void OpenCustomerService(const wchar_t* displayName, const wchar_t* sourceTag, int flag,
                             const wchar_t* apiBase) override;
    std::wstring GetSystemInfo() override;

    // IUserProductInfo
    std::wstring GetLatestVersionCode() override;
    bool IsAccountEnabled() override;
    std::wstring GetWebPageUrl() override;
    void SetWebPageUrl(const wchar_t* url) override;
    bool IsAdEnabled() override;
    std::wstring GetLogSwitch() override;
    std::wstring GetServerValue(const wchar_t* key) override;
    bool ConfirmStart(uintptr_t token) override;
    std::wstring GetConfigFailure() override;

    // IUserLocalInfo
    std::wstring GetVersionCode() override;
    std::wstring GetVersionInfo() override;
    std::wstring GetMachineCode() override;

    // IUserInfo
    std::wstring GetUserId() override;
    std::wstring GetDisplayName() override;
    std::wstring GetAvatarUrl() override;
    void SetTriggerCode(const wchar_t* code) override;
    bool IsLoggedIn() override;
    void SyncAtStartup(bool flag) override;
    void SyncAfterNotice(bool flag) override;
    void Logout() override;
    bool IsDeviceLimitReached() override;

    // IUserLogger
    void Start() override;
    void Stop() override;
    void Send(const wchar_t* typeCode, const wchar_t* json) override;
    void SetStartupText2(const wchar_t* text) override;
    void SetStartupText1(const wchar_t* text) override;
    void SetOption(int option) override;

    // The data folder in use (after Initialize).
    std::string DataFolder() const;

private:
    using Task = std::function<void()>;

    void Queue(Task task);
    void RunWorker();
    void StopWorker();
    void PostToWindow(uint32_t message, uintptr_t wparam, intptr_t lparam);

    HttpCall MakeCall(const std::string& base, const std::string& path,
                      const std::map<std::string, std::string>& query) const;
    void FetchConfig(uintptr_t session);
    void SyncUser(const std::string& trigger);
    void PollLogin();
    void SendEvent(const LogEvent& event, const std::atomic<bool>& abort);
    // Drops the stored user after the server refused its token.
    void DropUser();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    ServiceOptions m_options;
    bool m_initialized = false;
    std::string m_dataFolder;
    std::string m_productId;
    std::string m_versionCode;
    std::string m_serviceCode1;
    std::string m_serviceCode2;
    std::string m_apiKey;
    std::string m_apiBase;
    std::string m_secondBase;
    std::string m_defaultWebPage;
    std::string m_machineCode;
    std::string m_trigger;
    ServerConfig m_config;
    // Empty once this run's configuration came from the service.
    std::string m_configFailure = "the service has not answered yet";
    uintptr_t m_lastSession = 0;
    std::set<uintptr_t> m_sessionsDone;
    std::optional<StoredUser> m_user;
    bool m_deviceLimit = false;
    std::string m_nonce;
    bool m_polling = false;
    std::chrono::steady_clock::time_point m_pollNext;
    std::chrono::steady_clock::time_point m_pollDeadline;
    IMessageSink* m_sink = nullptr;
    IUrlOpener* m_opener = nullptr;

    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::atomic<bool> m_abort{false};
    std::thread m_worker;
    std::unique_ptr<EventLogger> m_logger;
};

// Parses a configuration reply; nullopt when it is not the expected object.
// Server-supplied addresses that are not https are dropped.
std::optional<ServerConfig> ParseServerConfig(const std::string& text);

}  // namespace orvan
