#pragma once

// A web engine for tests: views record what the program asks of them (loads,
// scripts, bindings, geometry), and the test plays the page's part: load
// outcomes, URL changes, content sizes, new-window requests and page calls.
// No real page, no network, no time of its own.

#include <memory>
#include <string>
#include <vector>

#include "webengine/web_engine.h"

namespace webengine {

class FakeWebEngine;

class FakeWebView : public IWebView {
public:
    FakeWebView(FakeWebEngine& engine, IWebViewClient* client);
    ~FakeWebView() override;

    void SetHostWindow(platform::HWND host) override { this->host = host; }
    void SetGeometry(int x, int y, int width, int height) override;
    void SetVisible(bool visible) override { this->visible = visible; }
    void SetScalePercent(int percent) override { scalePercent = percent; }
    void SetBackgroundColor(unsigned int argb) override { background = argb; }
    void SetCaptionHeight(int pixels) override { captionHeight = pixels; }
    void SetBindings(const WebBindings& bindings) override { this->bindings = bindings; }
    void Load(const std::wstring& url) override;
    void Stop() override;
    void RunScript(const std::wstring& script) override { scripts.push_back(script); }
    void SetFocus() override { ++focusCalls; }
    ViewSize ContentSize() const override { return contentSize; }

    // --- the page's part ---
    void FinishLoad(bool succeeded);
    void ChangeUrl(const std::wstring& url);
    void SetContentSize(int width, int height);
    void RequestNewWindow(const std::wstring& url);
    // A page at `origin` calls `name`. Like the real engine, only bound
    // functions called from the bound origin reach the client; true when the
    // call was delivered.
    bool Call(const std::wstring& name, const std::vector<WebValue>& args,
              const std::wstring& origin);
    // The fixed answer of a synchronous function in a page at `origin`;
    // empty when the page has no such function.
    std::wstring CallConstant(const std::wstring& name, const std::wstring& origin) const;
    bool IsBound(const std::wstring& name) const;

    // --- what the program asked ---
    platform::HWND host = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    int scalePercent = 100;
    unsigned int background = 0;
    int captionHeight = 0;
    WebBindings bindings;
    std::vector<std::wstring> loads;
    std::vector<std::wstring> scripts;
    int stops = 0;
    int focusCalls = 0;
    ViewSize contentSize;
    // False plays an engine that lets calls from any origin through, for
    // the client's own check.
    bool checksOrigin = true;

private:
    FakeWebEngine& m_engine;
    IWebViewClient* m_client;
};

class FakeWebEngine : public IWebEngine {
public:
    std::unique_ptr<IWebView> CreateView(IWebViewClient* client) override;

    // Views alive, oldest first.
    const std::vector<FakeWebView*>& Views() const { return m_views; }
    FakeWebView* LastView() const { return m_views.empty() ? nullptr : m_views.back(); }
    // When set, CreateView gives none.
    bool refuseViews = false;
    int viewsCreated = 0;
    // Every view's loads and stops, kept after the views are gone.
    std::vector<std::wstring> loads;
    int stops = 0;

private:
    friend class FakeWebView;
    std::vector<FakeWebView*> m_views;
};

}  // namespace webengine
