#pragma once

// The embedded web engine behind a seam. The program sees only these
// interfaces; the engine itself is the shared object "libnode.so" next to the
// executable (Qt WebEngine, webengine/qt/), reached through its exports
// (webengine/node_exports.h), or the fake of the tests (webengine/fake/).
//
// Everything here runs on the UI thread, and a view calls its client on the
// UI thread only. A view lives until its owner destroys it; it never calls
// its client after that.

#include <memory>
#include <string>
#include <vector>

#include "platform/window_messages.h"

namespace webengine {

// An argument of a page call: texts stay texts, numbers are read as integers
// (a text argument read as an integer is its leading decimal number).
struct WebValue {
    std::wstring text;
    bool isNumber = false;
    long long number = 0;

    std::wstring Text() const;
    int Int() const;
};

// What a page may call. The engine defines exactly these functions in pages
// whose origin is `origin` ("scheme://host[:port]") and in no other page; the
// synchronous ones return their fixed text without a round trip.
struct WebBindings {
    std::wstring origin;
    std::vector<std::wstring> functions;
    struct Constant {
        std::wstring name;
        std::wstring value;
    };
    std::vector<Constant> constants;
};

class IWebViewClient {
public:
    virtual ~IWebViewClient() = default;
    // A page asked for a new window; the engine opened none.
    virtual void OnNewWindowBlocked(const std::wstring& url) = 0;
    virtual void OnLoadBegin() = 0;
    virtual void OnLoadProgress() = 0;
    // The main frame's load ended: succeeded, or failed, or stopped.
    virtual void OnLoadFinished(bool succeeded) = 0;
    virtual void OnUrlChanged(const std::wstring& url) = 0;
    virtual void OnContentSizeChanged() = 0;
    // A bound function was called by the page, whose origin at the time of
    // the call is `origin`; the client decides whether it acts.
    virtual void OnPageCall(const std::wstring& name, const std::vector<WebValue>& args,
                            const std::wstring& origin) = 0;
};

struct ViewSize {
    int width = 0;
    int height = 0;
};

class IWebView {
public:
    virtual ~IWebView() = default;

    // The view becomes a child of the host window (null: none, hidden).
    virtual void SetHostWindow(platform::HWND host) = 0;
    // The view's rectangle in the host's client pixels.
    virtual void SetGeometry(int x, int y, int width, int height) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Page pixels per CSS pixel, in percent (the control's scale).
    virtual void SetScalePercent(int percent) = 0;
    // 0xAARRGGBB; alpha 0 is a transparent view.
    virtual void SetBackgroundColor(unsigned int argb) = 0;
    // A press in the top band of this many pixels moves the host window.
    virtual void SetCaptionHeight(int pixels) = 0;
    virtual void SetBindings(const WebBindings& bindings) = 0;

    virtual void Load(const std::wstring& url) = 0;
    virtual void Stop() = 0;
    // Runs a script the program built in the current page; the result is
    // not used.
    virtual void RunScript(const std::wstring& script) = 0;
    virtual void SetFocus() = 0;
    // The page's content size in view pixels.
    virtual ViewSize ContentSize() const = 0;
};

class IWebEngine {
public:
    virtual ~IWebEngine() = default;
    // A new view; null when the engine cannot make one.
    virtual std::unique_ptr<IWebView> CreateView(IWebViewClient* client) = 0;
};

// The origin "scheme://host[:port]" of an http or https address (default
// ports left out, host in lower case); empty for any other address.
std::wstring OriginOf(const std::wstring& url);

}  // namespace webengine
