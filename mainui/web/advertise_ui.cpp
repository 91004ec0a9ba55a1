/*
 * Bridges a dynamically loaded advertising library and the advertisement web view. The loader
 * opens the library and requires four exports. It takes the manager from the first export; without
 * the library, a manager that does nothing stands in. The bridge registers itself with the manager
 * and binds "adClick" in the view. It turns pushed statuses into scripts, queued under a mutex. A
 * post to the Relay window wakes the UI thread, whose Deliver drains the queue and sends each
 * script to the main window. Destruction closes the queue, unbinds the view and destroys the
 * relay, then frees the library last.
 */
#include "mainui/web/advertise_ui.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "base/system/copy_data.h"
#include "mainui/web/page_policy.h"
#include "uiext/web/swke_webkit.h"

namespace kit {

namespace {

// Stands in when the library is missing: takes every call, does nothing.
class NullAdvertiseMgr final : public pelku::IBLLAdvertiseMgr {
public:
    void Reserved() override {}
    void OnAdClick(const std::wstring&, const std::wstring&, const std::wstring&) override {}
    void RegisterUI(pelku::IBLLAdvertiseMgrInterface*) override {}
    void SetUserId(const std::wstring&) override {}
};

// A stateless instance shared by every bridge that has no manager of its own.
NullAdvertiseMgr g_nullManager;

constexpr UINT kDeliverPending = WM_USER + 1;
// Statuses waiting at most; older ones go first when more arrive.
constexpr size_t kMaxPending = 64;

}  // namespace

// A message-only window on the UI thread: pushed statuses reach it by post.
class CBLLAdvertiseUI::Relay : public SNativeWnd {
public:
    // The window exists as soon as the relay does, so Init can read its handle right away.
    explicit Relay(CBLLAdvertiseUI& owner) : m_owner(owner) { CreateNative(); }
    ~Relay() override { DestroyWindow(); }
    BOOL ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT& result, DWORD) override {
        // Other messages return FALSE and are left to default handling.
        if (msg != kDeliverPending) return FALSE;
        m_owner.Deliver();
        result = 0;
        return TRUE;
    }

private:
    CBLLAdvertiseUI& m_owner;
};

// --- loader ---

CBLLAdvertiseMgrLoader::CBLLAdvertiseMgrLoader(const std::string& path) {
    m_module = platform::LoadLibrary(path);
    if (!m_module) {
        m_error = "can't load pelku: " + platform::LastLibraryError();
        return;
    }
    auto get = reinterpret_cast<pelku::GetAdvertiseMgrFn>(
        platform::GetProcAddress(m_module, pelku::kGetAdvertiseMgr));
    // All four exports must be present, although only two are used. If one is missing, the library
    // is unloaded and the manager stays null, so Manager() falls back.
    const bool complete = get && platform::GetProcAddress(m_module, pelku::kGetAdvertiseMgr2) &&
                          platform::GetProcAddress(m_module, pelku::kReleaseAdvertiseMgr) &&
                          platform::GetProcAddress(m_module, pelku::kReleaseAdvertiseMgr2);
    if (!complete) {
        m_error = "can't get pelku function";
        platform::FreeLibrary(m_module);
        m_module = nullptr;
        return;
    }
    m_release = reinterpret_cast<pelku::ReleaseAdvertiseMgrFn>(
        platform::GetProcAddress(m_module, pelku::kReleaseAdvertiseMgr));
    m_manager = get();
}

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader() {
    if (!m_module) return;
    // The release function lives in the module, so it must run before FreeLibrary.
    if (m_release) m_release();
    platform::FreeLibrary(m_module);
}

pelku::IBLLAdvertiseMgr* CBLLAdvertiseMgrLoader::Manager() const {
    // Never returns null.
    return m_manager ? m_manager : &g_nullManager;
}

std::string CBLLAdvertiseMgrLoader::DefaultPath() {
    char buffer[PATH_MAX];
    // readlink does not add a terminator. A result that fills the buffer may be truncated, so it
    // falls back to the bare name. "/opt/app/bin/prog" gives "/opt/app/bin/libpelku.so"; with no
    // '/', npos + 1 wraps to 0 and the result is just "libpelku.so".
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(buffer)) return "libpelku.so";
    std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "libpelku.so";
}

// --- bridge ---

CBLLAdvertiseUI::CBLLAdvertiseUI() : CBLLAdvertiseUI(CBLLAdvertiseMgrLoader::DefaultPath()) {}

CBLLAdvertiseUI::CBLLAdvertiseUI(const std::string& libraryPath)
    : m_loader(std::make_unique<CBLLAdvertiseMgrLoader>(libraryPath)) {
    // The failure is only logged; the bridge is still built, around the do-nothing manager.
    if (!m_loader->IsLoaded()) {
        std::fprintf(stderr, "advertising library: %s; no advertisements\n",
                     m_loader->Error().c_str());
    }
    m_manager = m_loader->Manager();
    Init();
}

CBLLAdvertiseUI::CBLLAdvertiseUI(pelku::IBLLAdvertiseMgr* manager)
    : m_manager(manager ? manager : &g_nullManager) {
    Init();
}

CBLLAdvertiseUI::~CBLLAdvertiseUI() {
    {
        // Once this is null, PushAdStatus calls from library threads return before they queue or
        // post.
        std::lock_guard lock(m_mutex);
        m_relayWnd = nullptr;
    }
    // Unbinding removes the callback that captures this bridge, before the bridge goes.
    if (SWkeWebkit* view = WebView()) view->SetBindings(webengine::WebBindings{}, nullptr);
    m_relay.reset();
    // The library is released last, after nothing can reach the bridge.
    m_loader.reset();
}

void CBLLAdvertiseUI::Init() {
    // The relay exists before RegisterUI, so a status pushed right after registration has a window
    // to post to.
    m_relay = std::make_unique<Relay>(*this);
    {
        std::lock_guard lock(m_mutex);
        m_relayWnd = m_relay->GetHwnd();
    }
    m_manager->RegisterUI(this);
}

void CBLLAdvertiseUI::SetWebView(SWkeWebkit* view) {
    m_view = view ? view->GetSwnd() : 0;
}

SWkeWebkit* CBLLAdvertiseUI::WebView() const {
    // Null when the window is gone or is not an SWkeWebkit.
    return m_view ? dynamic_cast<SWkeWebkit*>(SWindowMgr::GetWindow(m_view)) : nullptr;
}

bool CBLLAdvertiseUI::BindJsFunctions(void*) {
    SWkeWebkit* view = WebView();
    if (!view) return false;
    webengine::WebBindings bindings;
    // An empty origin binds no functions, but the bindings are still set, which replaces any
    // earlier ones.
    bindings.origin = webengine::OriginOf(m_adBase);
    if (!bindings.origin.empty()) bindings.functions = {L"adClick"};
    view->SetBindings(bindings, [this](SWkeWebkit&, const std::wstring& name,
                                       const std::vector<webengine::WebValue>& args) {
        if (name == L"adClick") OnAdClick(args);
    });
    return true;
}

void CBLLAdvertiseUI::OnAdClick(const std::vector<webengine::WebValue>& args) {
    // The user id is synced before every click, so the manager sees the current user.
    if (m_host) m_host->SyncUserId(*this);
    auto arg = [&args](size_t i) { return i < args.size() ? args[i].Text() : std::wstring(); };
    // The first argument is required; a missing second or third argument becomes empty.
    if (!arg(0).empty()) m_manager->OnAdClick(arg(0), arg(1), arg(2));
}

std::wstring CBLLAdvertiseUI::AdStatusScript(const std::wstring& status) {
    return ScriptCall(L"adStatus", status);
}

void CBLLAdvertiseUI::PushAdStatus(const std::wstring& status) {
    if (!m_mainWnd.load()) return;
    // The script is built outside the lock.
    std::wstring script = AdStatusScript(status);
    std::lock_guard lock(m_mutex);
    if (!m_relayWnd) return;
    // At 64 waiting scripts, the 65th push drops the oldest.
    if (m_pending.size() >= kMaxPending) m_pending.pop_front();
    m_pending.push_back(std::move(script));
    // One post per push. A later Deliver may find the queue already emptied and send nothing.
    PostMessage(m_relayWnd, kDeliverPending, 0, 0);
}

void CBLLAdvertiseUI::Deliver() {
    std::deque<std::wstring> scripts;
    {
        std::lock_guard lock(m_mutex);
        // The swap keeps the lock short. Pushes made during the sends go to a fresh queue, and
        // their posts bring another Deliver.
        scripts.swap(m_pending);
    }
    const HWND mainWnd = m_mainWnd.load();
    for (const std::wstring& script : scripts) {
        ShareCode::CopyDataPacket record;
        record.code = ShareCode::kCopyDataAdScript;
        // The script is lent by pointer; it lives in `scripts` until the loop ends.
        ShareCode::SendCopyDataRecord(record, mainWnd, 0, &script);
    }
}

}  // namespace kit
