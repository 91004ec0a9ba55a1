#include "kit/qt/display_probe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/unique_fd.h"

namespace kit::qt {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The platform Qt is told to use on the command line; empty when none.
std::string PlatformArgument(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-platform" || args[i] == "--platform") {
            return i + 1 < args.size() ? args[i + 1] : "";
        }
    }
    return {};
}

// xcb_connect waits for the server's answer without a bound, so it runs on
// a thread of its own; after the bound the answer is no longer waited for
// and the thread ends whenever the server answers or hangs up (or with the
// process).
bool XDisplayOpens(const std::string& display, std::chrono::milliseconds bound) {
    struct Attempt {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool opened = false;
    };
    const auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, display] {
        xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
        const bool opened = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        const std::lock_guard lock(attempt->mutex);
        attempt->done = true;
        attempt->opened = opened;
        attempt->ended.notify_one();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    return attempt->ended.wait_for(lock, bound, [&] { return attempt->done; }) && attempt->opened;
}

// One round trip of the Wayland protocol: wl_display.sync (object 1,
// opcode 0, a new callback id 2) must bring an event within the bound.
bool WaylandAnswers(int fd, std::chrono::milliseconds bound) {
    const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof sync)) {
        return false;
    }
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(bound.count())) != 1) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 1;
}

// The compositor's socket: WAYLAND_DISPLAY as a path, or a name in the
// runtime folder.
bool WaylandDisplayAnswers(const DisplayEnvironment& env, const std::string& name,
                           std::chrono::milliseconds bound) {
    if (!env.waylandSocket.empty()) return true;  // a connection handed over already
    const std::string path = name[0] == '/' ? name : env.runtimeDir + "/" + name;
    if (name[0] != '/' && env.runtimeDir.empty()) return false;
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Non-blocking: a compositor whose queue is full refuses at once.
    const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    return fd.Get() >= 0 &&
           ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           WaylandAnswers(fd.Get(), bound);
}

std::string ChosenPlatforms(const std::vector<std::string>& args, const DisplayEnvironment& env) {
    const std::string chosen = PlatformArgument(args);
    return chosen.empty() ? env.qpaPlatform : chosen;
}

}  // namespace

DisplayEnvironment DisplayEnvironment::FromProcess() {
    return {Env("QT_QPA_PLATFORM"), Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("WAYLAND_SOCKET"),
            Env("XDG_RUNTIME_DIR")};
}

std::string DisplayProblem(const std::vector<std::string>& args, const DisplayEnvironment& env,
                           std::chrono::milliseconds answerBound) {
    const std::string chosen = ChosenPlatforms(args, env);
    const auto deadline = std::chrono::steady_clock::now() + answerBound;
    const auto left = [&deadline] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()));
    };
    std::vector<std::string> platforms;
    if (!chosen.empty()) {
        platforms = Split(chosen, ';');
    } else {
        platforms = {"xcb"};
        if (!env.waylandDisplay.empty() || !env.waylandSocket.empty()) {
            platforms.push_back("wayland");
        }
    }
    std::string problem;
    for (const std::string& entry : platforms) {
        // "name:option=value" gives the plugin options.
        const std::string name = entry.substr(0, entry.find(':'));
        std::string why;
        if (name == "xcb") {
            if (env.display.empty()) {
                why = "no X display is set (DISPLAY is empty)";
            } else if (!XDisplayOpens(env.display, left())) {
                why = "cannot open the display \"" + env.display + "\"";
            }
        } else if (name.rfind("wayland", 0) == 0) {
            const std::string socket =
                env.waylandDisplay.empty() ? "wayland-0" : env.waylandDisplay;
            if (!WaylandDisplayAnswers(env, socket, left())) {
                why = "cannot reach the Wayland display \"" + socket + "\"";
            }
        } else if (name.empty()) {
            continue;
        }
        if (why.empty()) return {};
        problem += (problem.empty() ? "" : " and ") + why;
    }
    return problem;
}

bool DisplayUsableOrSay(int argc, char** argv, const char* program) {
    const std::vector<std::string> args(argv, argv + argc);
    const std::string problem = DisplayProblem(args, DisplayEnvironment::FromProcess());
    if (problem.empty()) return true;
    std::fprintf(stderr, "%s: %s; run it inside a graphical session\n", program, problem.c_str());
    return false;
}

namespace {

PlatformStartGuard* g_startGuard = nullptr;

// Qt's multi-line messages on one line, bounded.
std::string OneLine(std::string text) {
    constexpr size_t kMaxReason = 400;
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    const size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    if (text.size() > kMaxReason) text = text.substr(0, kMaxReason) + "...";
    return text;
}

}  // namespace

PlatformStartGuard::PlatformStartGuard(int argc, char** argv, const char* program) {
    std::string platform = ChosenPlatforms(std::vector<std::string>(argv, argv + argc),
                                           DisplayEnvironment::FromProcess());
    if (platform.empty()) platform = "xcb";
    m_line = std::string(program) + ": Qt cannot start the platform \"" + platform + "\"";
    g_startGuard = this;
    m_previous = qInstallMessageHandler(&PlatformStartGuard::OnMessage);
}

PlatformStartGuard::~PlatformStartGuard() {
    qInstallMessageHandler(m_previous);
    g_startGuard = nullptr;
    for (const Held& held : m_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
        qt_message_output(held.type, context, held.text);
    }
}

void PlatformStartGuard::OnMessage(QtMsgType type, const QMessageLogContext& context,
                                   const QString& text) {
    PlatformStartGuard* guard = g_startGuard;
    if (!guard) return;
    if (type != QtFatalMsg) {
        guard->m_held.push_back({type, context.category ? context.category : "", text});
        return;
    }
    // Qt aborts after a fatal message: the process ends here instead, before
    // anything was written, with Qt's own reason in the line: what it said
    // of its platform plugins, else the fatal message itself.
    std::string reason;
    for (const Held& held : guard->m_held) {
        if (held.category.rfind("qt.qpa", 0) != 0) continue;
        reason += (reason.empty() ? "" : "; ") + held.text.toStdString();
    }
    if (reason.empty()) reason = text.toStdString();
    const std::string line =
        guard->m_line + " (Qt: " + OneLine(reason) + "); run it inside a graphical session\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace kit::qt
