#pragma once

// The engine on Qt WebEngine: one persistent profile in a private folder
// (cookies and local storage in stores of their own, kept across runs),
// and views that are native child widgets of the kit's host windows. Its
// end (after every view is gone) returns once the cookie store is written.

#include <QString>
#include <memory>

#include "webengine/web_engine.h"

class QWebEngineProfile;

namespace webengine::qt {

class QtWebEngine : public IWebEngine {
public:
    // False when the folder cannot be made private.
    static std::unique_ptr<QtWebEngine> Create(const std::string& profileFolder);
    ~QtWebEngine() override;

    std::unique_ptr<IWebView> CreateView(IWebViewClient* client) override;

private:
    QtWebEngine() = default;
    std::unique_ptr<QWebEngineProfile> m_profile;
    QString m_channelScript;
};

}  // namespace webengine::qt
