/*
 * Wraps the service library in two layers: CUserDllLoader opens the module and looks up its
 * export, and CBLLUserMgr is the process-wide object that owns a loader and forwards each call to
 * the root interface the export returns. The library path and failure handler are globals read
 * when the singleton is created, all under one mutex. Init hands the product strings to the
 * library once, Start adds the message sink, session and logger, and the destructor stops the
 * logger before releasing the root and unloading the module.
 */
#include "online/user_mgr.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/files/path_helpers.h"
#include "base/json/json_builder.h"
#include "base/system/message_box.h"
#include "online/service_config.h"
#include "platform/utf.h"

namespace {

constexpr char kUserLibrary[] = "liborvan.so";

std::mutex g_instanceMutex;
std::unique_ptr<CBLLUserMgr> g_instance;
std::string g_libraryPath;
std::function<void(const std::string&)> g_loadFailure;

// Falls back to the bare file name when the executable's folder cannot be found.
std::string DefaultLibraryPath() {
    std::wstring folder;
    if (!ShareCode::GetExeDir(folder)) {
        return kUserLibrary;
    }
    return platform::WideToUtf8(folder) + kUserLibrary;
}

void DefaultLoadFailure(const std::string& error) {
    std::fprintf(stderr, "online: %s\n", error.c_str());
    ShareCode::MessageBoxFormat(0, L"can't load orvan", L"Tip", 0, 0);
    std::exit(-1);
}

}  // namespace

// Product id, version code and both service codes are fixed for this build; only the four settings
// come from config, converted from UTF-8, and the logger texts, reserved fields and trailing stay
// empty.
ProductStrings MakeProductStrings(const ServiceConfig& config, const std::wstring& configPath) {
    using platform::Utf8ToWide;
    ProductStrings strings;
    strings.productId = L"FHVideoCompressor";
    strings.configPath = configPath;
    strings.versionCode = L"267";
    strings.serviceCode1 = L"001";
    strings.serviceCode2 = L"510";
    strings.apiKey = Utf8ToWide(config.apiKey);
    strings.apiBase = Utf8ToWide(config.apiBase);
    strings.secondBase = Utf8ToWide(config.secondBase);
    strings.webPageUrl = Utf8ToWide(config.productPage);
    return strings;
}

// ---- CUserDllLoader ---------------------------------------------------------

CUserDllLoader::CUserDllLoader(const std::string& path) {
    m_module = platform::LoadLibrary(path);
    if (m_module == nullptr) {
        m_error = "cannot load " + path + ": " + platform::LastLibraryError();
        return;
    }
    m_export = reinterpret_cast<orvan::GetUserExport>(
        platform::GetProcAddress(m_module, orvan::kUserExportName));
    // Without the export the module is freed again, so IsLoaded is false, Root returns null and
    // Error holds the reason.
    if (m_export == nullptr) {
        m_error = std::string("no export ") + orvan::kUserExportName + " in " + path;
        platform::FreeLibrary(m_module);
        m_module = nullptr;
    }
}

CUserDllLoader::~CUserDllLoader() {
    Unload();
}

// The export is called with this loader on every call, so no root pointer is cached here.
orvan::IUserExport* CUserDllLoader::Root() {
    return m_export != nullptr ? m_export(this) : nullptr;
}

// Release runs while the module is still mapped, since the root's code lives in it. Clearing both
// members makes a second call do nothing, which matters because ~CBLLUserMgr calls Unload and the
// loader's destructor then calls it again.
void CUserDllLoader::Unload() {
    if (orvan::IUserExport* root = Root()) {
        root->Release();
    }
    m_export = nullptr;
    if (m_module != nullptr) {
        platform::FreeLibrary(m_module);
        m_module = nullptr;
    }
}

// ---- CBLLUserMgr --------------------------------------------------------------

// Posts the library's messages to the main window's handle (dropped once the
// window is gone).
class CBLLUserMgr::WindowSink final : public orvan::IMessageSink {
public:
    explicit WindowSink(platform::HWND window) : m_window(window) {}
    void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
        platform::PostMessage(m_window, message, wparam, lparam);
    }

private:
    platform::HWND m_window;
};

// Read only by the constructor, so a path set after the first Instance has no effect until
// ReleaseInstance and a new Instance.
void CBLLUserMgr::SetLibraryPath(const std::string& path) {
    std::lock_guard lock(g_instanceMutex);
    g_libraryPath = path;
}

void CBLLUserMgr::SetLoadFailureHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(g_instanceMutex);
    g_loadFailure = std::move(handler);
}

// Creation happens under the lock, but the failure handler runs after it is released, so a handler
// may call these statics without deadlocking on the non-recursive mutex. Only the creating call
// reports a failure; the instance is kept either way, so a handler that returns leaves callers
// with a manager whose accessors all return null.
CBLLUserMgr* CBLLUserMgr::Instance() {
    std::function<void(const std::string&)> failure;
    std::string error;
    CBLLUserMgr* instance = nullptr;
    {
        std::lock_guard lock(g_instanceMutex);
        if (!g_instance) {
            g_instance.reset(new CBLLUserMgr());
            if (!g_instance->m_loader->IsLoaded()) {
                error = g_instance->m_loader->Error();
                failure = g_loadFailure ? g_loadFailure : DefaultLoadFailure;
            }
        }
        instance = g_instance.get();
    }
    if (failure) {
        failure(error);
    }
    return instance;
}

// The manager is moved out under the lock and destroyed when this function returns, so the logger
// stop and unload run without holding the mutex; a later Instance creates and loads afresh.
void CBLLUserMgr::ReleaseInstance() {
    std::unique_ptr<CBLLUserMgr> instance;
    {
        std::lock_guard lock(g_instanceMutex);
        instance = std::move(g_instance);
    }
}

CBLLUserMgr::CBLLUserMgr()
    : m_loader(std::make_unique<CUserDllLoader>(g_libraryPath.empty() ? DefaultLibraryPath()
                                                                      : g_libraryPath)) {}

CBLLUserMgr::~CBLLUserMgr() {
    // The logger first: its last events go out before the library goes.
    if (orvan::IUserLogger* logger = GetLogger()) {
        logger->Stop();
    }
    // The body unloads before any member is destroyed, so the window sink is freed only after the
    // library is gone.
    m_loader->Unload();
}

void CBLLUserMgr::SetServiceOptions(const orvan::ServiceOptions& options) {
    if (orvan::IUserExport* root = m_loader->Root()) {
        root->SetServiceOptions(options);
    }
}

void CBLLUserMgr::SetUrlOpener(orvan::IUrlOpener* opener) {
    if (orvan::IUserExport* root = m_loader->Root()) {
        root->SetUrlOpener(opener);
    }
}

bool CBLLUserMgr::Init(const ProductStrings& strings) {
    orvan::IUserExport* root = m_loader->Root();
    if (m_initialized || root == nullptr) {
        return false;
    }
    m_initialized = true;
    // The kept copy drops configPath, which is only handed on; the root gets the config path and
    // web page address before Initialize.
    m_strings = strings;
    m_strings.configPath.clear();
    root->SetConfigPath(strings.configPath.c_str());
    root->GetProductInfo()->SetWebPageUrl(strings.webPageUrl.c_str());
    root->Initialize(strings.productId.c_str(), strings.versionCode.c_str(),
                     strings.serviceCode1.c_str(), strings.serviceCode2.c_str(),
                     strings.apiKey.c_str(), strings.apiBase.c_str(), 1, strings.trailing.c_str());
    return true;
}

bool CBLLUserMgr::Start(platform::HWND mainWindow, const ProductStrings& strings) {
    // The sink is owned here and lives until the manager is destroyed or this overload is called
    // again.
    m_windowSink = std::make_unique<WindowSink>(mainWindow);
    return Start(m_windowSink.get(), strings);
}

bool CBLLUserMgr::Start(orvan::IMessageSink* sink, const ProductStrings& strings) {
    orvan::IUserExport* root = m_loader->Root();
    if (root == nullptr) {
        return false;
    }
    // Init sees the strings with trailing cleared; its result is ignored, so after an earlier Init
    // this call only adds the sink, second base, session and logger.
    ProductStrings first14 = strings;
    first14.trailing.clear();
    Init(first14);
    root->SetMainWindow(sink);
    root->SetSecondBaseUrl(strings.secondBase.c_str(), 0);
    const uintptr_t token = root->GetPageService()->BeginSession(0);
    // The session token goes straight to ConfirmStart, whose answer Start returns regardless of
    // the logger steps after it.
    const bool result = root->GetProductInfo()->ConfirmStart(token);
    if (root->GetProductInfo()->GetLogSwitch() == L"1") {
        orvan::IUserLogger* logger = root->GetLogger();
        logger->SetStartupText1(strings.loggerText1.c_str());
        logger->SetStartupText2(strings.loggerText2.c_str());
        logger->Start();
        logger->SetOption(0);
    }
    return result;
}

void CBLLUserMgr::SyncUserAtStartup(bool flag) {
    if (orvan::IUserInfo* user = GetUserInfo()) {
        // The trigger code is set before the sync; without user info nothing happens.
        user->SetTriggerCode(L"1");
        user->SyncAtStartup(flag);
    }
}

void CBLLUserMgr::Logout() {
    if (orvan::IUserInfo* user = GetUserInfo()) {
        user->Logout();
    }
}

orvan::IUserPageService* CBLLUserMgr::GetPageService() {
    orvan::IUserExport* root = m_loader->Root();
    return root != nullptr ? root->GetPageService() : nullptr;
}

orvan::IUserProductInfo* CBLLUserMgr::GetProductInfo() {
    orvan::IUserExport* root = m_loader->Root();
    return root != nullptr ? root->GetProductInfo() : nullptr;
}

orvan::IUserLocalInfo* CBLLUserMgr::GetLocalInfo() {
    orvan::IUserExport* root = m_loader->Root();
    return root != nullptr ? root->GetLocalInfo() : nullptr;
}

orvan::IUserInfo* CBLLUserMgr::GetUserInfo() {
    orvan::IUserExport* root = m_loader->Root();
    return root != nullptr ? root->GetUserInfo() : nullptr;
}

orvan::IUserLogger* CBLLUserMgr::GetLogger() {
    orvan::IUserExport* root = m_loader->Root();
    return root != nullptr ? root->GetLogger() : nullptr;
}

std::wstring CBLLUserMgr::BuildPageUrl(const std::wstring& json, const std::wstring& path,
                                       const std::wstring& base) {
    orvan::IUserPageService* pages = GetPageService();
    return pages != nullptr ? pages->BuildPageUrl(json.c_str(), path.c_str(), base.c_str())
                            : std::wstring();
}

// The user id is empty when no user info is available, and the base is m_strings.apiBase, which
// stays empty until Init has stored the strings.
std::wstring CBLLUserMgr::PageUrl(const std::wstring& path, const std::wstring& theme) {
    orvan::IUserInfo* user = GetUserInfo();
    // Built with the JSON writer: a user id with a quote stays one value.
    ShareCode::CjJsonCpp json;
    json.SetString(L"u_id", user != nullptr ? user->GetUserId() : std::wstring());
    json.SetString(L"theme", theme);
    json.SetString(L"dev", L"soui");
    return BuildPageUrl(json.ToWString(), path, m_strings.apiBase);
}

std::wstring CBLLUserMgr::GetLoginUrl(const std::wstring& theme) {
    return PageUrl(L"Index/UserLogin/DoMergeLogin?", theme);
}

std::wstring CBLLUserMgr::GetAboutUrl(const std::wstring& theme) {
    return PageUrl(L"Index/UserLogin/About?", theme);
}

std::wstring CBLLUserMgr::GetUserCenterUrl(const std::wstring& theme) {
    return PageUrl(L"Index/UserLogin/UserCenterNew?", theme);
}
