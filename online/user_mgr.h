#pragma once

// The process-wide front of the account and product service library
// ("liborvan.so" next to the executable, reached through its export
// "GetORVANExport"). Every online part asks its values through here.
//
// Threads: Instance, Init, Start and ReleaseInstance belong to the UI thread
// (start-up and shut-down). The accessors and the service's interfaces may be
// used from any thread once Init has run; the library is thread-safe.

#include <functional>
#include <memory>
#include <string>

#include "extlibs/orvan/user_export.h"
#include "platform/dynamic_library.h"
#include "platform/window_messages.h"

// The strings of CBLLUserMgr::Init, in the library's order.
struct ProductStrings {
    std::wstring productId;     // 1
    std::wstring configPath;    // 2: the settings file, handed on, not kept
    std::wstring versionCode;   // 3
    std::wstring serviceCode1;  // 4
    std::wstring serviceCode2;  // 5
    std::wstring apiKey;        // 6: a setting
    std::wstring apiBase;       // 7: a setting
    std::wstring secondBase;    // 8: a setting
    std::wstring webPageUrl;    // 9: a setting
    std::wstring loggerText1;   // 10
    std::wstring loggerText2;   // 11
    std::wstring reserved12;
    std::wstring reserved13;
    std::wstring reserved14;
    std::wstring trailing;  // 15
};

struct ServiceConfig;

// This build's strings with the service addresses and key of `config`.
ProductStrings MakeProductStrings(const ServiceConfig& config, const std::wstring& configPath);

// Loads the library at construction and keeps its export.
class CUserDllLoader {
public:
    explicit CUserDllLoader(const std::string& path);
    ~CUserDllLoader();
    CUserDllLoader(const CUserDllLoader&) = delete;
    CUserDllLoader& operator=(const CUserDllLoader&) = delete;

    bool IsLoaded() const { return m_export != nullptr; }
    const std::string& Error() const { return m_error; }
    // The root, asked from the export on every call; null when not loaded.
    orvan::IUserExport* Root();
    // Release on the root, then the library is unloaded.
    void Unload();

private:
    platform::HMODULE m_module = nullptr;
    orvan::GetUserExport m_export = nullptr;
    std::string m_error;
};

class CBLLUserMgr {
public:
    // Before the first Instance: the library to load (default: "liborvan.so"
    // in the executable's folder) and what happens when it cannot be loaded
    // (default: the message box "can't load orvan" and exit code -1).
    static void SetLibraryPath(const std::string& path);
    static void SetLoadFailureHandler(std::function<void(const std::string& error)> handler);

    // Created on first use; the library is loaded then.
    static CBLLUserMgr* Instance();
    // Destroys the singleton: logger stopped, library released and unloaded.
    static void ReleaseInstance();

    // Before Init: settings of our service (data folder, CA file, bounds).
    void SetServiceOptions(const orvan::ServiceOptions& options);
    void SetUrlOpener(orvan::IUrlOpener* opener);

    // Once per process; a second call changes nothing and returns false.
    bool Init(const ProductStrings& strings);
    // Init (a no-op after start-up), the main window, the second base, the
    // session; starts the logger only when the log switch is exactly "1".
    // Returns the result of ConfirmStart.
    bool Start(platform::HWND mainWindow, const ProductStrings& strings);
    // The same with messages going to `sink` (which must outlive the
    // service) instead of a window.
    bool Start(orvan::IMessageSink* sink, const ProductStrings& strings);
    void SyncUserAtStartup(bool flag);
    void Logout();

    orvan::IUserPageService* GetPageService();
    orvan::IUserProductInfo* GetProductInfo();
    orvan::IUserLocalInfo* GetLocalInfo();
    orvan::IUserInfo* GetUserInfo();
    orvan::IUserLogger* GetLogger();

    // Page addresses on the API base; empty when the service cannot build one.
    std::wstring GetLoginUrl(const std::wstring& theme = L"default");
    std::wstring GetAboutUrl(const std::wstring& theme = L"default");
    std::wstring GetUserCenterUrl(const std::wstring& theme = L"default");
    // Any service page: the JSON members become query parameters.
    std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& path,
                              const std::wstring& base);

    const ProductStrings& Strings() const { return m_strings; }

    ~CBLLUserMgr();
    CBLLUserMgr(const CBLLUserMgr&) = delete;
    CBLLUserMgr& operator=(const CBLLUserMgr&) = delete;

private:
    class WindowSink;

    CBLLUserMgr();
    std::wstring PageUrl(const std::wstring& path, const std::wstring& theme);

    std::unique_ptr<CUserDllLoader> m_loader;
    std::unique_ptr<WindowSink> m_windowSink;
    ProductStrings m_strings;
    bool m_initialized = false;
};
