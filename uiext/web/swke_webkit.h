#pragma once

// SWkeWebkit ("wkeWebkit"): a web page inside a layout. The engine's view
// (webengine/web_engine.h) is a native child of the host window, kept on the
// control's rectangle and shown while the control is; it takes its own
// input, focus and cursor. Without an engine the control stays empty.
//
// Attributes: "url" (loads it), "url_changeLoad" (a "url" equal to the
// current one, case-sensitive, is not loaded again), "corner" (radius in
// pixels, also the style's corner), "caption_height" (layout size, default
// 40: a left press in this top band moves the host window).
//
// A load of a URL that is not a "file:///" one, with the time-out enabled,
// is watched for 31 seconds of monotonic time. Results go twice: the event
// EventWkeNotify to subscribers and WM_WKE_LOADED posted to the host
// (wParam 0 loaded, -9999 failed, -9998 timed out; lParam the control's
// SWND). A load that ends without success is a failure. A time-out stops
// the load and swallows the end that stopping brings.
//
// UI thread only.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/layout_size.h"
#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"
#include "webengine/web_engine.h"

namespace kit {

inline constexpr UINT WM_WKE_LOADED = 1158;
inline constexpr WPARAM kWkeLoaded = 0;
inline constexpr WPARAM kWkeLoadFailed = static_cast<WPARAM>(-9999);
inline constexpr WPARAM kWkeLoadTimedOut = static_cast<WPARAM>(-9998);

enum WkeNotifyCode {
    WkeNotify_CreateView = 0,
    WkeNotify_LoadFinished = 1,
    WkeNotify_LoadFailed = 2,
    WkeNotify_UrlBegin = 3,
    WkeNotify_UrlEnd = 4,
    WkeNotify_Painted = 5,
    WkeNotify_UrlChanged = 6,
    WkeNotify_TimedOut = 7,
};

class EventWkeNotify : public TplEventArgs<EventWkeNotify> {
public:
    KIT_EVENT_ID_NAME(32071414, L"on_wkenotify")
    using TplEventArgs::TplEventArgs;
    int code = 0;
};

class SWkeWebkit : public SWindow, private webengine::IWebViewClient {
    SOUI_CLASS_NAME(SWindow, L"wkeWebkit")

public:
    static constexpr std::chrono::milliseconds kLoadTimeout{31000};

    SWkeWebkit();
    ~SWkeWebkit() override;

    // The engine's view; null before creation or without an engine.
    webengine::IWebView* GetWebView() const { return m_view.get(); }
    // The control of a view, or null.
    static SWkeWebkit* FromWebView(const webengine::IWebView* view);

    // The page's content size in the control's pixels.
    CSize GetContentSize() const;
    // For later loads.
    void EnableLoadTimeout(bool enable) { m_timeoutEnabled = enable; }
    void AttachHostWindow();
    void DetachHostWindow();
    // Unless "url_changeLoad" holds the same URL: stores and loads it.
    void SetUrl(const std::wstring& url);
    const std::wstring& GetUrl() const { return m_url; }
    void SetCaptionHeight(int height);
    int GetCornerRadius() const { return m_corner; }
    bool IsWatchingLoad() const { return m_watching; }
    // The functions the page may call, and the handler that gets the calls
    // the origin and the names let through.
    using PageCallHandler = std::function<void(SWkeWebkit& view, const std::wstring& name,
                                               const std::vector<webengine::WebValue>& args)>;
    void SetBindings(const webengine::WebBindings& bindings, PageCallHandler handler);
    void RunScript(const std::wstring& script);
    void FocusPage();

    CSize GetDesiredSize(int widthHint, int heightHint) override;
    void Move(const CRect& rect) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"url", OnAttrUrl)
        ATTR_CUSTOM(L"url_changeLoad", OnAttrChangeLoad)
        ATTR_CUSTOM(L"corner", OnAttrCorner)
        ATTR_CUSTOM(L"caption_height", OnAttrCaptionHeight)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_TIMER(OnTimer)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void OnInitFinished(SXmlNode node) override;
    void OnDestroy() override;
    void OnScaleChanged(int scale) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnSetFocus(SWND oldFocus) override;
    void OnTimer(UINT_PTR id);
    HRESULT OnAttrUrl(const std::wstring& value, BOOL loading);
    HRESULT OnAttrChangeLoad(const std::wstring& value, BOOL loading);
    HRESULT OnAttrCorner(const std::wstring& value, BOOL loading);
    HRESULT OnAttrCaptionHeight(const std::wstring& value, BOOL loading);

private:
    // --- webengine::IWebViewClient ---
    void OnNewWindowBlocked(const std::wstring& url) override;
    void OnLoadBegin() override;
    void OnLoadProgress() override;
    void OnLoadFinished(bool succeeded) override;
    void OnUrlChanged(const std::wstring& url) override;
    void OnContentSizeChanged() override;
    void OnPageCall(const std::wstring& name, const std::vector<webengine::WebValue>& args,
                    const std::wstring& origin) override;

    bool CreateView();
    void LoadUrl();
    void StartLoadWatch();
    void StopLoadWatch();
    void OnLoadWatchDue();
    void Notify(int code);
    void PostLoaded(WPARAM state);
    void SyncView();
    int CaptionPixels() const;
    bool VisibleInHost() const;

    std::unique_ptr<webengine::IWebView> m_view;
    std::wstring m_url;
    bool m_changeLoad = false;
    int m_corner = 0;
    SLayoutSize m_captionHeight;
    bool m_timeoutEnabled = true;
    bool m_watching = false;
    bool m_timedOut = false;
    bool m_created = false;
    webengine::WebBindings m_bindings;
    PageCallHandler m_pageCalls;
};

void RegisterWebControls(class SApplication& app);

}  // namespace kit
