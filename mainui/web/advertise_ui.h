#pragma once

// The bridge between the advertising library ("libpelku.so",
// extlibs/pelku/advertise_export.h) and the bottom bar's advertisement web
// view. Without the library, or with one of its exports missing, the bridge
// uses a manager of its own that ignores every call: the bottom bar works.
//
// The page may call "adClick" (and nothing else), from the origin of the
// advertisement base only. A status the library pushes (from any thread)
// becomes the script adStatus("<status>") and reaches the main window as a
// WM_COPYDATA record of code 20002 (base/system/copy_data.h) sent on the UI
// thread, with the script lent for the send; the library's thread never
// waits for the UI. A status pushed before the main window is known is
// dropped.
//
// Construct, set up and destroy on the UI thread.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extlibs/pelku/advertise_export.h"
#include "kit/msg/native_wnd.h"
#include "kit/wnd/swindow.h"
#include "platform/dynamic_library.h"
#include "webengine/web_engine.h"

namespace kit {

class SWkeWebkit;
class CBLLAdvertiseUI;

// Implemented by the bottom bar.
class IBLLAdvertiseUI {
public:
    virtual ~IBLLAdvertiseUI() = default;
    // Gives the current user id to the bridge's manager (SetUserId).
    virtual void SyncUserId(CBLLAdvertiseUI& bridge) = 0;
};

// Loads the library and keeps its exports; the manager of the library, or
// one that ignores every call.
class CBLLAdvertiseMgrLoader {
public:
    explicit CBLLAdvertiseMgrLoader(const std::string& path);
    virtual ~CBLLAdvertiseMgrLoader();
    CBLLAdvertiseMgrLoader(const CBLLAdvertiseMgrLoader&) = delete;
    CBLLAdvertiseMgrLoader& operator=(const CBLLAdvertiseMgrLoader&) = delete;

    bool IsLoaded() const { return m_module != nullptr; }
    const std::string& Error() const { return m_error; }
    pelku::IBLLAdvertiseMgr* Manager() const;

    // "<executable's folder>/libpelku.so".
    static std::string DefaultPath();

private:
    platform::HMODULE m_module = nullptr;
    pelku::IBLLAdvertiseMgr* m_manager = nullptr;
    pelku::ReleaseAdvertiseMgrFn m_release = nullptr;
    std::string m_error;
};

class CBLLAdvertiseUI : public pelku::IBLLAdvertiseMgrInterface {
public:
    // The library at its default place.
    CBLLAdvertiseUI();
    explicit CBLLAdvertiseUI(const std::string& libraryPath);
    // Tests: a manager of their own (not owned), no library.
    explicit CBLLAdvertiseUI(pelku::IBLLAdvertiseMgr* manager);
    ~CBLLAdvertiseUI() override;
    CBLLAdvertiseUI(const CBLLAdvertiseUI&) = delete;
    CBLLAdvertiseUI& operator=(const CBLLAdvertiseUI&) = delete;

    void SetWebView(SWkeWebkit* view);
    void SetMainWnd(HWND mainWnd) { m_mainWnd.store(mainWnd); }
    void SetHostUI(IBLLAdvertiseUI* host) { m_host = host; }
    // The advertisement base address: its origin is the only one whose
    // pages may call.
    void SetAdBase(const std::wstring& base) { m_adBase = base; }
    pelku::IBLLAdvertiseMgr* Manager() const { return m_manager; }

    // --- pelku::IBLLAdvertiseMgrInterface ---
    void PushAdStatus(const std::wstring& status) override;
    // Binds "adClick" in the web view; `host` is not used.
    bool BindJsFunctions(void* host) override;

    // The script a status becomes.
    static std::wstring AdStatusScript(const std::wstring& status);

private:
    class Relay;
    void Init();
    void OnAdClick(const std::vector<webengine::WebValue>& args);
    void Deliver();

    std::unique_ptr<CBLLAdvertiseMgrLoader> m_loader;
    pelku::IBLLAdvertiseMgr* m_manager = nullptr;
    SWkeWebkit* WebView() const;

    SWND m_view = 0;  // by handle: the view may go before the bridge
    std::atomic<HWND> m_mainWnd{nullptr};
    IBLLAdvertiseUI* m_host = nullptr;
    std::wstring m_adBase;
    std::unique_ptr<Relay> m_relay;
    std::mutex m_mutex;
    HWND m_relayWnd = nullptr;           // under m_mutex; null once closing
    std::deque<std::wstring> m_pending;  // under m_mutex: scripts waiting for the UI thread
};

}  // namespace kit
