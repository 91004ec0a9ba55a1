// The main of tests that need real host windows: one QApplication on the
// offscreen platform (unless another offscreen configuration was asked for),
// with the kit's Qt backend installed, for all tests of the program. Qt's
// run-time files go to a folder of this run, never to the user's home.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "kit/qt/qt_backend.h"

namespace {

// A private run-time folder (0700, as Qt asks) removed at the end.
class RuntimeDir {
public:
    RuntimeDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fh-kit-qt-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
            setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
        }
    }
    ~RuntimeDir() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;

private:
    std::string m_path;
};

QtMessageHandler g_standardHandler = nullptr;

// The offscreen platform says so on every call it does not support (raise,
// size hints); that is expected here and no news.
void DropExpectedNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    if (g_standardHandler) {
        g_standardHandler(type, context, text);
    } else {
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.startsWith("offscreen")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    RuntimeDir runtime;
    kit::qt::QtBackend::PrepareEnvironment();
    g_standardHandler = qInstallMessageHandler(&DropExpectedNoise);
    QApplication app(argc, argv);
    int result = 0;
    {
        kit::qt::QtBackend backend;
        result = RUN_ALL_TESTS();
        // Windows released during the tests go before the backend does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
