#include "kit/qt/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool XDisplayOpens(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

// The compositor's socket: WAYLAND_DISPLAY as a path, or a name in the
// runtime folder.
bool WaylandSocketAccepts(const DisplayEnvironment& env, const std::string& name) {
    if (!env.waylandSocket.empty()) return true;  // a connection handed over already
    const std::string path = name[0] == '/' ? name : env.runtimeDir + "/" + name;
    if (name[0] != '/' && env.runtimeDir.empty()) return false;
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.Get() >= 0 &&
           ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

DisplayEnvironment DisplayEnvironment::FromProcess() {
    return {Env("QT_QPA_PLATFORM"), Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("WAYLAND_SOCKET"),
            Env("XDG_RUNTIME_DIR")};
}

std::string DisplayProblem(const std::vector<std::string>& args, const DisplayEnvironment& env) {
    std::string chosen = PlatformArgument(args);
    if (chosen.empty()) chosen = env.qpaPlatform;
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
            } else if (!XDisplayOpens(env.display)) {
                why = "cannot open the display \"" + env.display + "\"";
            }
        } else if (name.rfind("wayland", 0) == 0) {
            const std::string socket =
                env.waylandDisplay.empty() ? "wayland-0" : env.waylandDisplay;
            if (!WaylandSocketAccepts(env, socket)) {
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

}  // namespace kit::qt
