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
            result.number = static_cast<long long>(value.toDouble());
            break;
        case QMetaType::Bool:
            result.isNumber = true;
            result.number = value.toBool() ? 1 : 0;
            break;
        default:
            result.text = value.toString().toStdWString();
            break;
    }
    return result;
}

}  // namespace

void PageBridge::call(const QString& name, const QVariantList& args) {
    std::vector<WebValue> values;
    values.reserve(static_cast<size_t>(args.size()));
    for (const QVariant& arg : args) values.push_back(ToWebValue(arg));
    if (m_handler) m_handler(name.toStdWString(), values);
}

QString JsonStringLiteral(const QString& text) {
    QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);  // drop [ ]
    // Older script engines end a literal at these two.
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return json;
}

QString BuildBindingScript(const WebBindings& bindings, const QString& channelScript) {
    QString script;
    script += QStringLiteral("(function(){\n'use strict';\nif (window.location.origin !== ");
    script += JsonStringLiteral(QString::fromStdWString(bindings.origin));
    script += QStringLiteral(") return;\n");
    for (const auto& constant : bindings.constants) {
        script += QStringLiteral("(function(v){ window[%1] = function(){ return v; }; })(%2);\n")
                      .arg(JsonStringLiteral(QString::fromStdWString(constant.name)),
                           JsonStringLiteral(QString::fromStdWString(constant.value)));
    }
    if (!bindings.functions.empty()) {
        script += channelScript;
        script +=
            QStringLiteral(
                "\nvar bridge = null, queue = [], tries = 0;\n"
                "function send(n, a){ if (bridge) bridge.call(n, a); else queue.push([n, a]); }\n"
                "function connect(){\n"
                "  if (window.qt && window.qt.webChannelTransport) {\n"
                "    new QWebChannel(window.qt.webChannelTransport, function(ch){\n"
                "      bridge = ch.objects.%1;\n"
                "      queue.forEach(function(c){ bridge.call(c[0], c[1]); }); queue = [];\n"
                "    });\n"
                "  } else if (++tries < 500) { setTimeout(connect, 10); }\n"
                "}\n"
                "connect();\n")
                .arg(QString::fromLatin1(kBridgeObjectName));
        for (const auto& name : bindings.functions) {
            script += QStringLiteral(
                          "(function(n){ window[n] = function(){ send(n, "
                          "Array.prototype.slice.call(arguments)); }; })(%1);\n")
                          .arg(JsonStringLiteral(QString::fromStdWString(name)));
        }
    }
    script += QStringLiteral("})();\n");
    return script;
}

}  // namespace webengine::qt
