// Which window system Qt would reach, judged before Qt starts: platforms
// without a display server always start, xcb and wayland only when their
// server answers, and the first of a list that starts is enough.

#include "kit/qt/display_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "support/test_media.h"
#include "support/x_server.h"

namespace {

using kit::qt::DisplayEnvironment;
using kit::qt::DisplayProblem;

// A socket that accepts connections as a compositor's does.
platform::UniqueFd ListenAt(const std::string& path) {
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 1) != 0) {
        return platform::UniqueFd(-1);
    }
    return fd;
}

TEST(DisplayProbe, NamesWhatQtCouldNotReach) {
    const fhtest::TempDir runtime;
    const platform::UniqueFd compositor = ListenAt(runtime.File("wayland-test"));
    ASSERT_GE(compositor.Get(), 0);
    const std::string deadX = fhtest::UnusedDisplayName();
    const std::string deadXWhy = "cannot open the display \"" + deadX + "\"";
    const std::string run = runtime.path().string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        DisplayEnvironment env;  // platform, DISPLAY, WAYLAND_DISPLAY, WAYLAND_SOCKET, runtime
        std::string problem;
    } cases[] = {
        {"offscreen needs no display", {"prog"}, {"offscreen", "", "", "", ""}, ""},
        {"offscreen with options", {"prog"}, {"offscreen:configfile=/x.json", "", "", "", ""}, ""},
        {"the argument wins over the variable",
         {"prog", "-platform", "offscreen"},
         {"xcb", "", "", "", ""},
         ""},
        {"no display at all",
         {"prog"},
         {"", "", "", "", ""},
         "no X display is set (DISPLAY is empty)"},
        {"an X display nobody serves", {"prog"}, {"", deadX, "", "", ""}, deadXWhy},
        {"xcb asked for by name", {"prog"}, {"xcb", deadX, "", "", ""}, deadXWhy},
        {"a list falls through to offscreen", {"prog"}, {"xcb;offscreen", deadX, "", "", ""}, ""},
        {"a compositor that answers", {"prog"}, {"", deadX, "wayland-test", "", run}, ""},
        {"a compositor by its path",
         {"prog"},
         {"wayland", "", runtime.File("wayland-test"), "", ""},
         ""},
        {"a connection handed over", {"prog"}, {"wayland", "", "", "3", ""}, ""},
        {"a compositor that is gone",
         {"prog"},
         {"", deadX, "wayland-gone", "", run},
         deadXWhy + " and cannot reach the Wayland display \"wayland-gone\""},
        {"wayland without a runtime folder",
         {"prog"},
         {"wayland", "", "", "", ""},
         "cannot reach the Wayland display \"wayland-0\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayProblem(c.args, c.env), c.problem) << c.name;
    }
}

}  // namespace
