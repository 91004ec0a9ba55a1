// Which window system Qt would reach, judged before Qt starts: platforms
// without a display server always start, xcb and wayland only when their
// server answers within the bound, and the first of a list that starts is
// enough.

#include "kit/qt/display_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "support/silent_x_display.h"
#include "support/test_media.h"
#include "support/x_server.h"

namespace {

using kit::qt::DisplayEnvironment;
using kit::qt::DisplayProblem;
using namespace std::chrono_literals;

// A socket that accepts connections as a compositor's does.
platform::UniqueFd ListenAt(const std::string& path) {
    // Returns a Unix stream socket listening at path. Any failure to bind or listen yields an
    // invalid descriptor, which callers check with Get() < 0.
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most sizeof sun_path - 1 bytes into the zeroed address keeps the path terminated;
    // longer paths are cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 1) != 0) {
        return platform::UniqueFd(-1);
    }
    return fd;
}

// A compositor that answers every request with one event of the same size,
// as a wl_display.sync is answered, until it goes.
class AnsweringCompositor {
public:
    // The serving thread starts only if the socket listens and the stop pipe opens. Otherwise
    // Listening() stays false and the destructor has nothing to stop.
    explicit AnsweringCompositor(const std::string& path) : m_listen(ListenAt(path)) {
        int stop[2];
        if (m_listen.Get() < 0 || ::pipe(stop) != 0) return;
        m_stopRead = platform::UniqueFd(stop[0]);
        m_stopWrite = platform::UniqueFd(stop[1]);
        m_thread = std::thread([this] { Serve(); });
    }
    ~AnsweringCompositor() {
        if (!m_thread.joinable()) return;
        (void)!::write(m_stopWrite.Get(), "x", 1);
        m_thread.join();
    }
    AnsweringCompositor(const AnsweringCompositor&) = delete;
    AnsweringCompositor& operator=(const AnsweringCompositor&) = delete;

    bool Listening() const { return m_thread.joinable(); }

private:
    // Serves one connection per wake-up: it reads exactly one 12-byte request and sends the same
    // 12 bytes back, an answer of equal size.
    void Serve() {
        for (;;) {
            pollfd wait[2] = {{m_listen.Get(), POLLIN, 0}, {m_stopRead.Get(), POLLIN, 0}};
            // Waits without a timeout. A poll error or a readable stop pipe ends the thread, and
            // the stop check wins even when a client is also waiting.
            if (::poll(wait, 2, -1) < 0 || (wait[1].revents & POLLIN)) return;
            const platform::UniqueFd client(
                ::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            uint32_t request[3];
            // MSG_WAITALL blocks until all 12 bytes arrive or the peer closes; a short read gets
            // no answer.
            if (client.Get() >= 0 && ::recv(client.Get(), request, sizeof request, MSG_WAITALL) ==
                                         static_cast<ssize_t>(sizeof request)) {
                (void)!::send(client.Get(), request, sizeof request, MSG_NOSIGNAL);
            }
        }
    }

    platform::UniqueFd m_listen;
    // Stays invalid until the constructor manages to open the pipe.
    platform::UniqueFd m_stopRead{-1};
    platform::UniqueFd m_stopWrite{-1};
    std::thread m_thread;
};

TEST(DisplayProbe, NamesWhatQtCouldNotReach) {
    const fhtest::TempDir runtime;
    const AnsweringCompositor compositor(runtime.File("wayland-test"));
    ASSERT_TRUE(compositor.Listening());
    // This socket listens, but no thread ever accepts or answers. A connect succeeds through the
    // backlog and then hears nothing, which makes it the silent compositor.
    const platform::UniqueFd silentCompositor = ListenAt(runtime.File("wayland-silent"));
    ASSERT_GE(silentCompositor.Get(), 0);
    const fhtest::SilentXDisplay silentX(100);
    ASSERT_FALSE(silentX.Name().empty());
    const std::string deadX = fhtest::UnusedDisplayName();
    const std::string deadXWhy = "cannot open the display \"" + deadX + "\"";
    // Passed as the runtime folder, so relative WAYLAND_DISPLAY names such as wayland-test resolve
    // to the sockets made above.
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
        {"an X display that takes the connection and never answers",
         {"prog"},
         {"", silentX.Name(), "", "", ""},
         "cannot open the display \"" + silentX.Name() + "\""},
        {"a compositor that takes the connection and never answers",
         {"prog"},
         {"wayland", "", "wayland-silent", "", run},
         "cannot reach the Wayland display \"wayland-silent\""},
        {"both silent: one bound for the whole check",
         {"prog"},
         {"xcb;wayland", silentX.Name(), "wayland-silent", "", run},
         "cannot open the display \"" + silentX.Name() +
             "\" and cannot reach the Wayland display \"wayland-silent\""},
    };
    // Every case gets the same 500 ms bound. An empty problem means Qt could start; any other text
    // names what it could not reach.
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayProblem(c.args, c.env, 500ms), c.problem) << c.name;
    }
}

}  // namespace
