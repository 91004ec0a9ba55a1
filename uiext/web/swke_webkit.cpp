/*
 * Hosts a web engine view inside a kit control. The view is created once, when the control's
 * initialisation finishes, attached to the container's host window, and kept at the control's
 * rectangle and visibility on every move, paint and visibility change. A static map from view to
 * control lets engine-side code find the control. Loading goes through LoadUrl with an optional
 * watch, either an installed IWebLoadTimer or kit timer 31. A watch that fires stops the view, and
 * the outcome is posted to the host as WM_WKE_LOADED and fired as EventWkeNotify codes. Page calls
 * reach the handler only for bound names from the bound origin.
 */
#include "uiext/web/swke_webkit.h"

#include <algorithm>
#include <cwctype>

#include "kit/app/application.h"
#include "kit/core/attr_parsers.h"
#include "kit/wnd/swnd_container.h"
#include "platform/window_messages.h"
#include "uiext/web/web_load_timer.h"
#include "webengine/node_loader.h"

namespace kit {

namespace {

// The kit timer that runs the load watch when no test source is installed:
// host timers run on monotonic time.
constexpr UINT kLoadWatchTimer = 31;

// A function-local static, built on first use and shared by every control.
std::map<const webengine::IWebView*, SWkeWebkit*>& ViewMap() {
    static std::map<const webengine::IWebView*, SWkeWebkit*> map;
    return map;
}

bool IsFileUrl(const std::wstring& url) {
    static const std::wstring prefix = L"file:///";
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (static_cast<wchar_t>(std::towlower(url[i])) != prefix[i]) return false;
    }
    return true;
}

// COLORREF (0xAABBGGRR) to 0xAARRGGBB.
unsigned int ToArgb(COLORREF color) {
    const unsigned int c = static_cast<unsigned int>(color);
    // Alpha and green stay; red and blue swap bytes. Example: 0x00332211 gives 0x00112233.
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

}  // namespace

// The caption height starts at 40 in the kit's default unit.
SWkeWebkit::SWkeWebkit() : m_captionHeight(40, SLayoutSize::GetDefaultUnit()) {
    AddEvent(EventWkeNotify::EventID, EventWkeNotify::EventName());
    // The native view shows and hides with the control.
    subscribeEvent(EventSwndVisibleChanged::EventID, [this](EventArgs*) {
        SyncView();
        return false;
    });
}

SWkeWebkit::~SWkeWebkit() {
    StopLoadWatch();
    // The map entry goes with the control, so FromWebView never returns a destroyed one.
    if (m_view) ViewMap().erase(m_view.get());
}

SWkeWebkit* SWkeWebkit::FromWebView(const webengine::IWebView* view) {
    const auto it = ViewMap().find(view);
    return it == ViewMap().end() ? nullptr : it->second;
}

void SWkeWebkit::OnInitFinished(SXmlNode node) {
    SWindow::OnInitFinished(node);
    // The flag makes a second initialisation do nothing. The view must exist before LoadUrl, which
    // loads the URL stored while attributes were read.
    if (!m_created) {
        m_created = true;
        CreateView();
        LoadUrl();
        SetAttribute(L"focusable", L"1", FALSE);
    }
}

bool SWkeWebkit::CreateView() {
    webengine::IWebEngine* engine = webengine::GetWebEngine();
    if (!engine) return false;
    m_view = engine->CreateView(this);
    if (!m_view) return false;
    // Registered right after creation, before the settings and host window are applied.
    ViewMap()[m_view.get()] = this;
    m_view->SetBackgroundColor(ToArgb(GetStyle().GetBkgndColor()));
    m_view->SetScalePercent(GetScale());
    m_view->SetCaptionHeight(CaptionPixels());
    if (!m_bindings.origin.empty()) m_view->SetBindings(m_bindings);
    AttachHostWindow();
    return true;
}

void SWkeWebkit::OnDestroy() {
    StopLoadWatch();
    if (m_view) {
        ViewMap().erase(m_view.get());
        // The view is detached from the host window before it is released.
        m_view->SetHostWindow(nullptr);
        m_view.reset();
    }
    SWindow::OnDestroy();
}

void SWkeWebkit::AttachHostWindow() {
    if (!m_view) return;
    ISwndContainer* container = GetContainer();
    m_view->SetHostWindow(container ? container->GetHostHwnd() : nullptr);
    SyncView();
}

void SWkeWebkit::DetachHostWindow() {
    if (m_view) m_view->SetHostWindow(nullptr);
}

bool SWkeWebkit::VisibleInHost() const {
    // Shown even without room (size "0,0" while a page loads): the engine
    // lays a page out only in a shown view.
    return IsVisible(TRUE) != FALSE;
}

void SWkeWebkit::SyncView() {
    if (!m_view) return;
    const CRect rect = GetWindowRect();
    m_view->SetGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    m_view->SetVisible(VisibleInHost());
}

void SWkeWebkit::Move(const CRect& rect) {
    SWindow::Move(rect);
    SyncView();
}

void SWkeWebkit::OnPaint(IRenderTarget* rt) {
    // The engine paints its own widget; here only what may have moved.
    SyncView();
    SWindow::OnPaint(rt);
}

void SWkeWebkit::OnSetFocus(SWND oldFocus) {
    SWindow::OnSetFocus(oldFocus);
    if (m_view) m_view->SetFocus();
}

void SWkeWebkit::OnScaleChanged(int scale) {
    SWindow::OnScaleChanged(scale);
    if (m_view) {
        m_view->SetScalePercent(scale);
        m_view->SetCaptionHeight(CaptionPixels());
    }
}

int SWkeWebkit::CaptionPixels() const {
    return m_captionHeight.ToPixel(GetScale());
}

void SWkeWebkit::SetCaptionHeight(int height) {
    m_captionHeight = SLayoutSize(static_cast<float>(height), SLayoutSize::GetDefaultUnit());
    if (m_view) m_view->SetCaptionHeight(CaptionPixels());
}

CSize SWkeWebkit::GetContentSize() const {
    if (!m_view) return CSize(0, 0);
    const webengine::ViewSize size = m_view->ContentSize();
    return CSize(size.width, size.height);
}

CSize SWkeWebkit::GetDesiredSize(int, int) {
    return GetContentSize();
}

void SWkeWebkit::SetBindings(const webengine::WebBindings& bindings, PageCallHandler handler) {
    m_bindings = bindings;
    m_pageCalls = std::move(handler);
    if (m_view) m_view->SetBindings(m_bindings);
}

void SWkeWebkit::RunScript(const std::wstring& script) {
    if (m_view) m_view->RunScript(script);
}

void SWkeWebkit::FocusPage() {
    SetFocus();
    if (m_view) m_view->SetFocus();
}

// --- loading ---

HRESULT SWkeWebkit::OnAttrUrl(const std::wstring& value, BOOL loading) {
    if (loading) {
        m_url = value;  // loaded once the view exists
    } else {
        // After loading, a changed URL attribute goes through SetUrl and loads at once.
        SetUrl(value);
    }
    return S_FALSE;
}

HRESULT SWkeWebkit::OnAttrChangeLoad(const std::wstring& value, BOOL) {
    // Any non-zero integer turns it on; an unparsable value turns it off.
    m_changeLoad = attr::ParseInt(value).value_or(0) != 0;
    return S_FALSE;
}

HRESULT SWkeWebkit::OnAttrCorner(const std::wstring& value, BOOL) {
    m_corner = attr::ParseInt(value).value_or(0);
    return S_FALSE;
}

HRESULT SWkeWebkit::OnAttrCaptionHeight(const std::wstring& value, BOOL) {
    // An unparsable value leaves the height unchanged.
    if (auto size = SLayoutSize::Parse(value)) {
        m_captionHeight = *size;
        if (m_view) m_view->SetCaptionHeight(CaptionPixels());
    }
    return S_FALSE;
}

void SWkeWebkit::SetUrl(const std::wstring& url) {
    // With changeLoad set, the same URL again does nothing; without it, the page reloads.
    if (m_changeLoad && url == m_url) return;
    m_url = url;
    LoadUrl();
}

void SWkeWebkit::LoadUrl() {
    if (!m_view) return;
    // Any watch of the previous load ends first. An empty URL loads nothing and starts no watch.
    StopLoadWatch();
    m_timedOut = false;
    if (m_url.empty()) return;
    // The watch is started before Load, so a finish the engine reports meanwhile finds it running
    // and stops it.
    if (m_timeoutEnabled) StartLoadWatch();
    m_view->Load(m_url);
}

void SWkeWebkit::StartLoadWatch() {
    // File URLs and empty URLs are never watched.
    if (m_url.empty() || IsFileUrl(m_url)) return;
    m_timedOut = false;
    m_watching = true;
    if (IWebLoadTimer* timer = GetWebLoadTimer()) {
        timer->Arm(this, kLoadTimeout, [this] { OnLoadWatchDue(); });
    } else {
        // Without a test timer source, the kit timer fires after kLoadTimeout milliseconds.
        SetTimer(kLoadWatchTimer, static_cast<UINT>(kLoadTimeout.count()));
    }
}

void SWkeWebkit::StopLoadWatch() {
    // Only an armed watch is cancelled, so stopping twice is harmless.
    if (!m_watching) return;
    m_watching = false;
    if (IWebLoadTimer* timer = GetWebLoadTimer()) {
        timer->Cancel(this);
    } else {
        KillTimer(kLoadWatchTimer);
    }
}

void SWkeWebkit::OnTimer(UINT_PTR id) {
    if (id != kLoadWatchTimer) {
        // Other timer ids are left unhandled for the rest of the message map.
        SetMsgHandled(FALSE);
        return;
    }
    // The timer is killed so the watch fires only once.
    KillTimer(kLoadWatchTimer);
    OnLoadWatchDue();
}

void SWkeWebkit::OnLoadWatchDue() {
    // A due watch that was already stopped, or whose view is gone, is ignored.
    if (!m_view || !m_watching) return;
    m_watching = false;
    // The flag is set before Stop, so the finish that stopping brings is swallowed by
    // OnLoadFinished rather than reported as a failure.
    m_timedOut = true;
    m_view->Stop();
    PostLoaded(kWkeLoadTimedOut);
    Notify(WkeNotify_TimedOut);
}

void SWkeWebkit::PostLoaded(WPARAM state) {
    ISwndContainer* container = GetContainer();
    const HWND host = container ? container->GetHostHwnd() : nullptr;
    // The control's SWND travels in lParam so the host can tell which control loaded. Without a
    // host window, nothing is posted.
    if (host) platform::PostMessage(host, WM_WKE_LOADED, state, static_cast<LPARAM>(GetSwnd()));
}

void SWkeWebkit::Notify(int code) {
    EventWkeNotify evt(this);
    evt.code = code;
    FireEvent(evt);
}

// --- the engine's callbacks ---

void SWkeWebkit::OnNewWindowBlocked(const std::wstring&) {
    Notify(WkeNotify_CreateView);
}

void SWkeWebkit::OnLoadBegin() {
    Notify(WkeNotify_UrlBegin);
}

void SWkeWebkit::OnLoadProgress() {
    Notify(WkeNotify_UrlEnd);
}

void SWkeWebkit::OnLoadFinished(bool succeeded) {
    if (m_timedOut) {
        // The end that stopping the timed-out load brought.
        m_timedOut = false;
        return;
    }
    // A finish within the timeout ends the watch before the outcome is reported.
    StopLoadWatch();
    if (succeeded) {
        PostLoaded(kWkeLoaded);
        Notify(WkeNotify_LoadFinished);
    } else {
        PostLoaded(kWkeLoadFailed);
        Notify(WkeNotify_LoadFailed);
    }
}

void SWkeWebkit::OnUrlChanged(const std::wstring&) {
    Notify(WkeNotify_UrlChanged);
}

void SWkeWebkit::OnContentSizeChanged() {
    Notify(WkeNotify_Painted);
}

void SWkeWebkit::OnPageCall(const std::wstring& name, const std::vector<webengine::WebValue>& args,
                            const std::wstring& origin) {
    // Only the bound names, only from the bound origin.
    if (m_bindings.origin.empty() || origin != m_bindings.origin) return;
    if (std::find(m_bindings.functions.begin(), m_bindings.functions.end(), name) ==
        m_bindings.functions.end()) {
        return;
    }
    // The handler gets the control, the bound name and the arguments as passed; without a handler
    // the call is dropped.
    if (m_pageCalls) m_pageCalls(*this, name, args);
}

void RegisterWebControls(SApplication& app) {
    // Registers the control class with the application's window classes.
    app.RegisterWindowClass<SWkeWebkit>();
}

}  // namespace kit
