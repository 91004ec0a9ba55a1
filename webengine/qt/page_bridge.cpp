/*
 * Carries calls from a page's script to a native handler and builds the scripts that set this up.
 * BuildPageFunctionsScript defines window functions: each constant's function returns its fixed
 * value, and each bound function fires a document event carrying its name and arguments as JSON.
 * BuildBridgeScript listens for that event, keeps only bound names, and passes the calls through a
 * QWebChannel object to PageBridge::call. Both scripts return early on a page from any other
 * origin, and every text placed in them goes through JsonStringLiteral.
 */
#include "webengine/qt/page_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>

namespace webengine::qt {

namespace {

WebValue ToWebValue(const QVariant& value) {
    WebValue result;
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            result.isNumber = true;
            // Numbers pass through a double and are cut toward zero: 2.9 becomes 2 and -2.9
            // becomes -2.
            result.number = static_cast<long long>(value.toDouble());
            break;
        case QMetaType::Bool:
            result.isNumber = true;
            result.number = value.toBool() ? 1 : 0;
            break;
        // Every other type, strings included, arrives as text from QVariant::toString.
        default:
            result.text = value.toString().toStdWString();
            break;
    }
    return result;
}

}  // namespace

// Converts each argument in order; without a handler the call is dropped after conversion.
void PageBridge::call(const QString& name, const QVariantList& args) {
    std::vector<WebValue> values;
    values.reserve(static_cast<size_t>(args.size()));
    for (const QVariant& arg : args) values.push_back(ToWebValue(arg));
    if (m_handler) m_handler(name.toStdWString(), values);
}

// Quotes text by serializing a one-element JSON array and dropping the brackets: a"b becomes
// ["a\"b"], then "a\"b". Because of this, names and values cannot break out of the generated
// script.
QString JsonStringLiteral(const QString& text) {
    QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);  // drop [ ]
    // Older script engines end a literal at these two.
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return json;
}

namespace {

// The check sits inside the script's wrapping function, so its return leaves that function and
// defines nothing.
QString OriginCheck(const WebBindings& bindings) {
    return QStringLiteral("if (window.location.origin !== %1) return;\n")
        .arg(JsonStringLiteral(QString::fromStdWString(bindings.origin)));
}

}  // namespace

QString BuildPageFunctionsScript(const WebBindings& bindings) {
    QString script = QStringLiteral("(function(){\n'use strict';\n") + OriginCheck(bindings);
    for (const auto& constant : bindings.constants) {
        // Each value is bound in its own closure, so the window function returns the value fixed
        // when the script was built.
        script += QStringLiteral("(function(v){ window[%1] = function(){ return v; }; })(%2);\n")
                      .arg(JsonStringLiteral(QString::fromStdWString(constant.name)),
                           JsonStringLiteral(QString::fromStdWString(constant.value)));
    }
    // Without bound functions, no event code is emitted and only the constants are defined.
    if (!bindings.functions.empty()) {
        // The page's later changes to these built-ins do not reach the calls.
        script += QStringLiteral(
                      "var fire = EventTarget.prototype.dispatchEvent, doc = document,\n"
                      "    Custom = CustomEvent, json = JSON.stringify,\n"
                      "    slice = Array.prototype.slice, event = %1;\n")
                      .arg(JsonStringLiteral(QString::fromLatin1(kCallEventName)));
        // Each stub fires the call event on document with detail set to the JSON of [name,
        // arguments]. For example, f(1, 'a') sends ["f",[1,"a"]].
        for (const auto& name : bindings.functions) {
            script += QStringLiteral(
                          "(function(n){ window[n] = function(){ fire.call(doc, new Custom(event, "
                          "{detail: json([n, slice.call(arguments)])})); }; })(%1);\n")
                          .arg(JsonStringLiteral(QString::fromStdWString(name)));
        }
    }
    script += QStringLiteral("})();\n");
    return script;
}

// connect builds a QWebChannel, whose constructor this script expects channelScript to provide.
QString BuildBridgeScript(const WebBindings& bindings, const QString& channelScript) {
    QString script = QStringLiteral("(function(){\n'use strict';\n") + OriginCheck(bindings);
    // A map without a prototype, so names such as toString are not found as bound through
    // inheritance.
    script += QStringLiteral("var names = Object.create(null);\n");
    for (const auto& name : bindings.functions) {
        script += QStringLiteral("names[%1] = true;\n")
                      .arg(JsonStringLiteral(QString::fromStdWString(name)));
    }
    script += channelScript;
    // Registered before any script of the page: runs before the page's own
    // beforeunload and pagehide handlers.
    script += QStringLiteral(
                  "\nvar leaving = false, bridge = null, queue = [], tries = 0;\n"
                  "function leave(){ leaving = true; queue = []; }\n"
                  "window.addEventListener('beforeunload', leave, true);\n"
                  "window.addEventListener('pagehide', leave, true);\n"
                  "function send(n, a){ if (bridge) bridge.call(n, a); else queue.push([n, a]); }\n"
                  "document.addEventListener(%2, function(e){\n"
                  "  if (leaving || typeof e.detail !== 'string') return;\n"
                  "  var c; try { c = JSON.parse(e.detail); } catch (x) { return; }\n"
                  "  if (!Array.isArray(c) || typeof c[0] !== 'string' || names[c[0]] !== true ||\n"
                  "      !Array.isArray(c[1])) return;\n"
                  "  send(c[0], c[1]);\n"
                  "}, true);\n"
                  "function connect(){\n"
                  "  if (leaving) return;\n"
                  "  if (window.qt && window.qt.webChannelTransport) {\n"
                  "    new QWebChannel(window.qt.webChannelTransport, function(ch){\n"
                  "      bridge = ch.objects.%1;\n"
                  "      var waiting = queue; queue = [];\n"
                  "      if (!leaving) waiting.forEach(function(c){ bridge.call(c[0], c[1]); });\n"
                  "    });\n"
                  "  } else if (++tries < 500) { setTimeout(connect, 10); }\n"
                  "}\n"
                  "connect();\n"
                  "})();\n")
                  .arg(QString::fromLatin1(kBridgeObjectName),
                       JsonStringLiteral(QString::fromLatin1(kCallEventName)));
    // The listener drops events whose detail is not a string, is not valid JSON, or is not [bound
    // name, array]. connect polls for the channel transport every 10 ms, up to 500 tries (about
    // five seconds), and calls wait in the queue meanwhile. Leaving the page empties the queue and
    // stops further sends.
    return script;
}

}  // namespace webengine::qt
