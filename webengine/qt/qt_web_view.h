#pragma once

// One web view: a QWebEngineView with a page of the engine's profile, a web
// channel for the page's calls, pop-ups refused, and a caption band that
// moves the host window.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

#include "webengine/web_engine.h"

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace webengine::qt {

class PageBridge;
class ViewPage;

class QtWebView : public QObject, public IWebView {
public:
    QtWebView(QWebEngineProfile& profile, const QString& channelScript, IWebViewClient* client);
    ~QtWebView() override;

    void SetHostWindow(platform::HWND host) override;
    void SetGeometry(int x, int y, int width, int height) override;
    void SetVisible(bool visible) override;
    void SetScalePercent(int percent) override;
    void SetBackgroundColor(unsigned int argb) override;
    void SetCaptionHeight(int pixels) override { m_captionHeight = pixels; }
    void SetBindings(const WebBindings& bindings) override;
    void Load(const std::wstring& url) override;
    void Stop() override;
    void RunScript(const std::wstring& script) override;
    void SetFocus() override;
    ViewSize ContentSize() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPageCall(const std::wstring& name, const std::vector<WebValue>& args);
    void UpdateShown();

    IWebViewClient* m_client;
    QString m_channelScript;
    WebBindings m_bindings;
    std::unique_ptr<PageBridge> m_bridge;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<ViewPage> m_page;
    // The host window owns the widget while it is its child; the guard
    // tells whether the host has already deleted it.
    std::unique_ptr<QWebEngineView> m_view;
    QPointer<QWebEngineView> m_viewGuard;
    QRect m_geometry;
    bool m_visible = false;
    bool m_hasHost = false;
    int m_captionHeight = 0;
    // A navigation of the main frame to another origin is under way.
    bool m_leaving = false;
};

}  // namespace webengine::qt
