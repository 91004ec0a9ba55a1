#pragma once

// The object a page's bound functions reach through the web channel, and
// the script that defines those functions in the page.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

#include "webengine/web_engine.h"

namespace webengine::qt {

class PageBridge : public QObject {
    Q_OBJECT
public:
    using Handler =
        std::function<void(const std::wstring& name, const std::vector<WebValue>& args)>;
    explicit PageBridge(Handler handler) : m_handler(std::move(handler)) {}

    // Called by the page (asynchronously, on the UI thread).
    Q_INVOKABLE void call(const QString& name, const QVariantList& args);

private:
    Handler m_handler;
};

// The name the page's channel knows the bridge by.
inline constexpr char kBridgeObjectName[] = "fhBridge";

// A script that, in a page of the bindings' origin only, connects the web
// channel and defines the bound functions (calls made before the channel is
// up are queued) and the constant ones. `channelScript` is qwebchannel.js.
QString BuildBindingScript(const WebBindings& bindings, const QString& channelScript);

// `text` as a JSON string literal, safe inside a script.
QString JsonStringLiteral(const QString& text);

}  // namespace webengine::qt
