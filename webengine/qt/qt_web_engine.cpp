#include "webengine/qt/qt_web_engine.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <chrono>
#include <cstdio>

#include "webengine/qt/qt_web_view.h"
#include "webengine/qt/store_close_wait.h"

namespace webengine::qt {

namespace {

// The cookie store writes its last changes as it closes, well within this
// even on a loaded machine; past it the engine's end goes on without them.
constexpr std::chrono::seconds kCookieStoreCloseLimit{5};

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

QtWebEngine::~QtWebEngine() {
    if (!m_profile) return;
    // Chromium keeps new cookies in memory and writes them as the store
    // closes, on its own threads, some time after the profile goes; a
    // program that ends first would lose the user's sign-in.
    StoreCloseWait cookiesWritten(
        QFile::encodeName(m_profile->persistentStoragePath() + QStringLiteral("/Cookies"))
            .toStdString());
    m_profile.reset();
    if (cookiesWritten.Wait(kCookieStoreCloseLimit) == StoreClose::kStillOpen) {
        std::fprintf(stderr, "web engine: the cookie store was not closed in time\n");
    }
}

std::unique_ptr<IWebView> QtWebEngine::CreateView(IWebViewClient* client) {
    if (!client) return nullptr;
    return std::make_unique<QtWebView>(*m_profile, m_channelScript, client);
}

}  // namespace webengine::qt
