#include "program/web_engine_run.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "kit/qt/display_connection.h"
#include "kit/qt/qt_backend.h"
#include "platform/utf.h"
#include "platform/xdg_dirs.h"
#include "program/program_log.h"
#include "webengine/node_loader.h"

namespace {

constexpr char kNoSandbox[] = "--no-sandbox";

// The X connection is known to have broken (the server ended, the client
// killed): the loop's next pass ends the program, so the engine's processes
// are not started for nothing. The engine's start on a connection that
// breaks unseen is safe as well: nothing of it uses the display's GL.
bool DisplayGone() {
    if (!kit::qt::DisplayConnectionBroken()) return false;
    LogProgramLine(L"web engine not started: the display connection is gone");
    return true;
}

QtMessageHandler g_previousHandler = nullptr;
bool g_quieting = false;

// Without GL in the process the engine says once, as it sets up its drawing,
// that it found no graphics backend: that is as meant, and the terminal
// stays quiet.
void QuietNoGraphicsBackend(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("No suitable graphics backend")))
        return;
    if (g_previousHandler) g_previousHandler(type, context, text);
}

}  // namespace

bool SandboxRefusesRoot(bool isRoot, bool disableSandboxSet, const std::string& chromiumFlags,
                        const std::vector<std::string>& arguments) {
    if (!isRoot || disableSandboxSet) return false;
    std::istringstream flags(chromiumFlags);
    std::string flag;
    while (flags >> flag) {
        if (flag == kNoSandbox) return false;
    }
    // The engine takes its flags from the arguments after this marker.
    const auto engineArgs = std::find(arguments.begin(), arguments.end(), "--webEngineArgs");
    return std::find(engineArgs, arguments.end(), kNoSandbox) == arguments.end();
}

WebEngineRun::WebEngineRun(std::vector<std::string> arguments)
    : m_arguments(std::move(arguments)) {}

WebEngineRun::~WebEngineRun() {
    webengine::DeferWebEngineStart(nullptr);
    webengine::WkeShutdown();
    if (g_quieting) qInstallMessageHandler(g_previousHandler);
    g_quieting = false;
}

void WebEngineRun::StartWhenNeeded() const {
    webengine::DeferWebEngineStart([this] { Start(); });
}

bool WebEngineRun::Start() const {
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (SandboxRefusesRoot(::geteuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr,
                           flags ? flags : "", m_arguments)) {
        LogProgramLine(
            L"web engine not started, web views stay empty: its sandbox does not run as "
            L"root (QTWEBENGINE_DISABLE_SANDBOX=1 switches it off)");
        return false;
    }
    // The engine's browser reads it on this thread with no bound: a FIFO there
    // would freeze the window for good.
    if (!platform::UserDirsFileIsPlain()) {
        LogProgramLine(
            L"web engine not started, web views stay empty: user-dirs.dirs is not a regular file");
        return false;
    }
    if (DisplayGone()) return false;
    // Before the engine's library loads: it looks for the context then.
    kit::qt::QtBackend::PrepareWebEngine();
    if (!g_quieting) g_previousHandler = qInstallMessageHandler(&QuietNoGraphicsBackend);
    g_quieting = true;
    if (!webengine::WkeInitialize()) {
        LogProgramLine(L"web engine unavailable, web views stay empty: " +
                       platform::Utf8ToWide(webengine::WkeLastError()));
        return false;
    }
    LogProgramLine(L"web engine started");
    return true;
}
