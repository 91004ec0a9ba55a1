#include "webengine/qt/qt_web_engine.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "webengine/qt/qt_web_view.h"

namespace webengine::qt {

namespace {

// Makes every missing folder of `path`; the last one, new or not, private.
bool MakePrivateFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    if (!QDir().mkpath(QString::fromStdString(path))) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    return ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::unique_ptr<QtWebEngine> QtWebEngine::Create(const std::string& profileFolder) {
    if (!MakePrivateFolder(profileFolder)) return nullptr;
    std::unique_ptr<QtWebEngine> engine(new QtWebEngine());
    // A named profile is a persistent one (not off the record).
    engine->m_profile = std::make_unique<QWebEngineProfile>(QStringLiteral("default"));
    const QString folder = QString::fromStdString(profileFolder);
    engine->m_profile->setPersistentStoragePath(folder);
    engine->m_profile->setCachePath(folder + QStringLiteral("/cache"));
    engine->m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    QWebEngineSettings* settings = engine->m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channel.open(QIODevice::ReadOnly)) {
        engine->m_channelScript = QString::fromUtf8(channel.readAll());
    }
    return engine;
}

QtWebEngine::~QtWebEngine() = default;

std::unique_ptr<IWebView> QtWebEngine::CreateView(IWebViewClient* client) {
    if (!client) return nullptr;
    return std::make_unique<QtWebView>(*m_profile, m_channelScript, client);
}

}  // namespace webengine::qt
