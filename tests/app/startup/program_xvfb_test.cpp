// The real program on a real window system: an X server of its own (Xvfb),
// the Qt xcb platform, the program's own settings folders. The window
// system asks the main window to close, the exit question is answered with
// Enter, and the program must end with 0 after writing its settings. A
// second copy started meanwhile must hand over to the first and end with 0.

#include <gtest/gtest.h>

#include "tests/support/test_media.h"
#include "tests/support/x_server.h"

// Xlib's macros (None, Bool, Status...) last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A child process that is killed (and reaped) when the object goes.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        for (const std::string& add : extraEnv) {
            const std::string key = add.substr(0, add.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
            env.push_back(add);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    }
    ~Child() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    // The exit code once the child has ended within the time; nothing when
    // it is still running or was ended by a signal.
    std::optional<int> WaitExit(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!m_status) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_status = status;
                break;
            }
            if (Clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!WIFEXITED(*m_status)) return std::nullopt;
        return WEXITSTATUS(*m_status);
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Polls `found` until it answers or the time is up.
bool WaitFor(const std::function<bool()>& found, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (found()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A mapped top-level window with this title, or 0.
Window FindWindow(Display* display, const std::string& title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window result = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !result; ++i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable) {
            continue;
        }
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) result = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return result;
}

// Whether `upper` is stacked above `lower` among the root's children.
bool IsAbove(Display* display, Window upper, Window lower) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return false;
    }
    int upperAt = -1;
    int lowerAt = -1;
    for (unsigned i = 0; i < count; ++i) {  // bottom to top
        if (children[i] == upper) upperAt = static_cast<int>(i);
        if (children[i] == lower) lowerAt = static_cast<int>(i);
    }
    if (children) XFree(children);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

void SendCloseRequest(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void SendKey(Display* display, Window window, KeySym key) {
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.subwindow = None;
        event.xkey.time = CurrentTime;
        event.xkey.x = event.xkey.y = 1;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(display, key);
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
}

// The settings file is UTF-16LE: ASCII text as it is stored there.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProgramOnX11, ClosesAfterTheExitQuestionWithItsSettingsWritten) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh)";
    fhtest::XServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    Display* display = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(display, nullptr);

    fhtest::TempDir home;
    const std::string runtime = home.File("run");
    mkdir(runtime.c_str(), 0700);
    const std::vector<std::string> env{
        "DISPLAY=" + server.Name(),      "QT_QPA_PLATFORM=xcb",
        "HOME=" + home.path().string(),  "XDG_DATA_HOME=" + home.File("data"),
        "XDG_CONFIG_HOME=" + home.File("config"), "XDG_RUNTIME_DIR=" + runtime,
    };
    Child program({FH_PROGRAM_PATH}, env);
    ASSERT_TRUE(program.Started());

    Window main = 0;
    ASSERT_TRUE(WaitFor([&] { return (main = FindWindow(display, "Fernhollow Video Compressor")) != 0; },
                        std::chrono::seconds(30)))
        << "the main window did not appear";

    // Another window covers it; a second copy hands over, the first one
    // comes to the top, and the second ends with 0.
    const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 800, 0,
                                             0, 0);
    XMapRaised(display, cover);
    XSync(display, False);
    ASSERT_TRUE(IsAbove(display, cover, main));
    Child second({FH_PROGRAM_PATH}, env);
    EXPECT_EQ(second.WaitExit(std::chrono::seconds(30)), 0);
    EXPECT_TRUE(WaitFor([&] { return IsAbove(display, main, cover); }, std::chrono::seconds(10)))
        << "the first window was not raised";
    XDestroyWindow(display, cover);
    XSync(display, False);

    SendCloseRequest(display, main);
    Window question = 0;
    ASSERT_TRUE(WaitFor([&] { return (question = FindWindow(display, "Tips")) != 0; },
                        std::chrono::seconds(15)))
        << "the exit question did not appear";
    EXPECT_NE(FindWindow(display, "Fernhollow Video Compressor"), 0u) << "closed without asking";
    // The question may be mapped before it takes keys: answer again while it
    // is still there.
    std::optional<int> exitCode;
    for (int attempt = 0; attempt < 6 && !exitCode; ++attempt) {
        if ((question = FindWindow(display, "Tips")) != 0) SendKey(display, question, XK_Return);
        exitCode = program.WaitExit(std::chrono::seconds(5));
    }
    EXPECT_EQ(exitCode, 0);
    const std::string config = ReadFile(home.File("data") + "/FHVideoCompressor/config.ini");
    EXPECT_NE(config.find(Utf16("[VIDEO]")), std::string::npos);
    EXPECT_NE(config.find(Utf16("[GIF]")), std::string::npos);
    XCloseDisplay(display);
}

}  // namespace
