#pragma once

// The object a page's bound functions reach through the web channel, and
// the two scripts that make those functions in a page of the bound origin.
//
// The channel lives in a world of its own: the page's scripts never see its
// transport. The functions in the page's world only hand a call over (a DOM
// event with the call as JSON); the script in the channel's world checks
// the name, forwards it, and stops forwarding for good once the page starts
// to leave (beforeunload, pagehide), so that a page on its way out reaches
// nothing, whatever its unload handlers do.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QWebEngineScript>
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

// The name the channel knows the bridge by.
inline constexpr char kBridgeObjectName[] = "fhBridge";
// The script world of the channel and of the script that uses it.
inline constexpr quint32 kBridgeWorld = QWebEngineScript::ApplicationWorld;
// The DOM event that carries a call from the page's world to the bridge's.
inline constexpr char kCallEventName[] = "fh-bridge-call";

// For the page's world: in a page of the bindings' origin only, the
// constant functions (answered in the page) and the bound ones (handed
// over as kCallEventName events).
QString BuildPageFunctionsScript(const WebBindings& bindings);

// For kBridgeWorld: in a page of the bindings' origin only, connects the
// channel (calls made before it is up are queued) and forwards the bound
// names until the page starts to leave. `channelScript` is qwebchannel.js.
QString BuildBridgeScript(const WebBindings& bindings, const QString& channelScript);

// `text` as a JSON string literal, safe inside a script.
QString JsonStringLiteral(const QString& text);

}  // namespace webengine::qt
