// The real program on a real window system: an X server of its own (Xvfb),
// the Qt xcb platform, the program's own settings folders, and the product
// service pointed at a loopback port where nothing listens. The window
// system asks the main window to close, the exit question is answered with
// Enter, and the program must end with 0 after writing its settings. A
// second copy started meanwhile must hand over to the first and end with 0.
// The program starts its web engine and crash catcher, and a clean end
// leaves neither crash reports nor engine processes behind.

#include <gtest/gtest.h>

#include "platform/local_socket.h"
#include "platform/unique_fd.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_tree.h"
#include "tests/support/program_log.h"
#include "tests/support/test_media.h"
#include "tests/support/x_desktop.h"
#include "tests/support/x_server.h"
#include "tests/support/x_windows.h"

// Xlib's macros (None, Bool, Status...) last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Polls `found` until it answers or the time is up.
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

// A 32-bit property of the window as longs (Xlib's format-32 unit); empty
// when it is not set.
std::vector<long> LongsProperty(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1L << 24, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
}

// The edge lengths of the images in _NET_WM_ICON (width, height, pixels...).
std::vector<std::string> IconSizes(Display* display, Window window) {
    const std::vector<long> icon = LongsProperty(display, window, "_NET_WM_ICON");
    std::vector<std::string> sizes;
    for (size_t at = 0; at + 2 <= icon.size();) {
        const long width = icon[at];
        const long height = icon[at + 1];
        if (width <= 0 || height <= 0) break;
        sizes.push_back(std::to_string(width) + "x" + std::to_string(height));
        at += 2 + static_cast<size_t>(width * height);
    }
    std::sort(sizes.begin(), sizes.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) < std::stoi(b);
    });
    return sizes;
}

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window's rectangle on the root window.
WindowPlace PlaceOf(Display* display, Window window) {
    WindowPlace place;
    XWindowAttributes attrs;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &attrs)) {
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place.x, &place.y,
                              &child);
        place.width = attrs.width;
        place.height = attrs.height;
    }
    return place;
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

// A loopback port where nothing listens: bound, never listening, so every
// connection is refused at once. Held while the object lives.
class RefusingPort {
public:
    RefusingPort() {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (m_socket >= 0) close(m_socket);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// Whether `read` gives a text with `line` within 30 s; `seen` holds the
// last text read. The engine's start comes after the window's first paint.
bool PollForText(const std::function<std::string()>& read, const std::string& line,
                 std::string& seen) {
    return fhtest::PollUntil(
        [&] {
            seen = read();
            return seen.find(line) != std::string::npos;
        },
        fhtest::Scaled(std::chrono::seconds(30)));
}

// "pid: command line" of each process, for messages.
std::string CommandLines(const std::vector<pid_t>& pids) {
    std::string text;
    for (const pid_t pid : pids) {
        std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        text.append("\n").append(std::to_string(pid)).append(": ").append(line);
    }
    return text;
}

bool IsWebEngineProcess(pid_t pid) {
    return ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find("QtWebEngineProcess") !=
           std::string::npos;
}

// Every run: its own X server and home, the service unreachable.
class ProgramOnX11 : public ::testing::Test {
protected:
    void SetUp() override { StartServer("1280x800x24"); }

    // `screen`: WIDTHxHEIGHTxDEPTH; `dpi`: the desktop's font DPI (Xft.dpi),
    // 0 for none.
    void StartServer(const std::string& screen, int dpi = 0) {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh)";
        m_server = std::make_unique<fhtest::XServer>(screen);
        ASSERT_FALSE(m_server->Name().empty()) << "Xvfb did not start";
        ASSERT_EQ(m_server->BusProblem(), "");
        display = XOpenDisplay(m_server->Name().c_str());
        ASSERT_NE(display, nullptr);
        XSetErrorHandler(fhtest::IgnoreXErrors);
        if (dpi > 0) {
            // As a desktop sets it: the resources every client reads at start.
            const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
            XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources.data()),
                            static_cast<int>(resources.size()));
            XSync(display, False);
        }
        ASSERT_NE(m_service.Port(), 0);
        const std::string runtime = home.File("run");
        mkdir(runtime.c_str(), 0700);
        env = m_server->ClientEnv();
        env.insert(env.end(),
                   {"QT_QPA_PLATFORM=xcb", "HOME=" + home.path().string(),
                    "XDG_DATA_HOME=" + home.File("data"), "XDG_CONFIG_HOME=" + home.File("config"),
                    "XDG_CACHE_HOME=" + home.File("cache"), "XDG_RUNTIME_DIR=" + runtime,
                    "FH_SERVICE_BASE=" + m_service.Base()});
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        display = nullptr;
    }

    // A fresh server in place of the one SetUp started.
    void RestartServer(const std::string& screen, int dpi) {
        TearDown();
        m_server.reset();
        StartServer(screen, dpi);
    }

    Window WaitForWindow(const std::string& title, std::chrono::seconds limit) {
        Window window = 0;
        fhtest::PollUntil([&] { return (window = fhtest::FindWindow(display, title)) != 0; },
                          fhtest::Scaled(limit));
        return window;
    }

    // Sends `key` to the window named `title` until it has gone: a dialog may
    // be mapped before it takes keys. False when it is still there at `limit`.
    bool AnswerUntilGone(const std::string& title, KeySym key, std::chrono::seconds limit) {
        return fhtest::PollUntil(
            [&] {
                const Window window = fhtest::FindWindow(display, title);
                if (window != 0) SendKey(display, window, key);
                return window == 0;
            },
            fhtest::Scaled(limit));
    }

    // Asks the main window to close and confirms the exit question; the
    // program's exit code.
    std::optional<int> CloseThroughTheExitQuestion(fhtest::ChildProcess& program, Window main) {
        SendCloseRequest(display, main);
        Window question = WaitForWindow("Tips", std::chrono::seconds(15));
        EXPECT_NE(question, 0u) << "the exit question did not appear";
        EXPECT_NE(fhtest::FindWindow(display, "Fernhollow Video Compressor"), 0u)
            << "closed without asking";
        // The question may be mapped before it takes keys: answer again while
        // it is still there.
        std::optional<int> exitCode;
        for (int attempt = 0; attempt < 6 && !exitCode; ++attempt) {
            if ((question = fhtest::FindWindow(display, "Tips")) != 0)
                SendKey(display, question, XK_Return);
            exitCode = program.WaitExit(fhtest::Scaled(std::chrono::seconds(5)));
        }
        return exitCode;
    }

    // A copy of the program in a folder of its own, with only the named
    // files of its folder beside it; its path.
    std::string ProgramAlone(const std::vector<std::string>& companions) {
        const std::filesystem::path program(FH_PROGRAM_PATH);
        const std::filesystem::path folder = home.path() / "alone";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(program, folder / program.filename());
        for (const std::string& name : companions) {
            std::filesystem::copy_file(program.parent_path() / name, folder / name);
        }
        return (folder / program.filename()).string();
    }

    const std::string& ServerName() const { return m_server->Name(); }
    // What the programs this test ran left running once they ended.
    std::vector<pid_t> LeftBehind() const { return fhtest::LeftBehind(m_server->Pids()); }

    // The crash catcher's reports of this home.
    std::vector<std::string> CrashReports() const {
        std::vector<std::string> reports;
        std::error_code error;
        for (const auto& item :
             std::filesystem::directory_iterator(home.File("cache/dravesk"), error)) {
            if (item.path().filename().string().rfind("crash-", 0) == 0)
                reports.push_back(item.path());
        }
        return reports;
    }

    fhtest::TempDir home;
    Display* display = nullptr;
    std::vector<std::string> env;

private:
    std::unique_ptr<fhtest::XServer> m_server;
    RefusingPort m_service;
};

TEST_F(ProgramOnX11, ClosesAfterTheExitQuestionWithItsSettingsWritten) {
    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = env});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear";

    // Another window covers it; a second copy hands over, the first one
    // comes to the top, and the second ends with 0.
    const Window cover =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 800, 0, 0, 0);
    XMapRaised(display, cover);
    XSync(display, False);
    ASSERT_TRUE(IsAbove(display, cover, main));
    fhtest::ChildProcess second({FH_PROGRAM_PATH}, {.env = env});
    EXPECT_EQ(second.WaitExit(fhtest::Scaled(std::chrono::seconds(30))), 0);
    EXPECT_TRUE(fhtest::PollUntil([&] { return IsAbove(display, main, cover); },
                                  fhtest::Scaled(std::chrono::seconds(10))))
        << "the first window was not raised";
    XDestroyWindow(display, cover);
    XSync(display, False);

    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0);
    const std::string config = ReadFile(home.File("data") + "/FHVideoCompressor/config.ini");
    EXPECT_NE(config.find(Utf16("[VIDEO]")), std::string::npos);
    EXPECT_NE(config.find(Utf16("[GIF]")), std::string::npos);
}

// "Open With": files on the command line are added as if dropped (a file
// that cannot be added brings the report of rejected files), and a second
// start, from another folder with a relative name, hands its file to the
// running window and ends with 0.
TEST_F(ProgramOnX11, FilesOnTheCommandLineAreAddedAndASecondStartHandsItsFilesOver) {
    std::ofstream(home.File("first.txt")) << "not a video";
    std::filesystem::create_directories(home.File("elsewhere"));
    std::ofstream(home.File("elsewhere/second.txt")) << "not a video";
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({FH_PROGRAM_PATH, home.File("first.txt")},
                                 {.env = env, .errorFile = log});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    ASSERT_NE(WaitForWindow("Tips", std::chrono::seconds(30)), 0u)
        << "the command line's file was not added\n"
        << ReadFile(log);
    ASSERT_TRUE(AnswerUntilGone("Tips", XK_Escape, std::chrono::seconds(15)));

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(home.File("elsewhere"));
    fhtest::ChildProcess second({FH_PROGRAM_PATH, "second.txt"}, {.env = env});
    std::filesystem::current_path(previous);
    EXPECT_EQ(second.WaitExit(fhtest::Scaled(std::chrono::seconds(30))), 0);
    EXPECT_NE(WaitForWindow("Tips", std::chrono::seconds(30)), 0u)
        << "the second start's file did not reach the running window\n"
        << ReadFile(log);
    EXPECT_TRUE(AnswerUntilGone("Tips", XK_Escape, std::chrono::seconds(15)));
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
}

// What program_state_driver tells of its window: "page N", a "row PATH"
// per listed file, a "report TEXT" per row of an open report.
class StateFile {
public:
    explicit StateFile(std::string path) : m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }
    // Whether the text comes to be `expected` within 60 s, the rows in any
    // order (copies started together reach the window in any order);
    // `seen` holds the last text read.
    bool Reaches(const std::string& expected, std::string& seen) const {
        return fhtest::PollUntil(
            [&] {
                seen = ReadFile(m_path);
                return RowsSorted(seen) == RowsSorted(expected);
            },
            fhtest::Scaled(std::chrono::seconds(60)));
    }
    // Whether the text stays `expected` (rows in any order) for 2 s.
    bool Stays(const std::string& expected) const {
        return !fhtest::PollUntil(
            [&] { return RowsSorted(ReadFile(m_path)) != RowsSorted(expected); },
            std::chrono::seconds(2));
    }

private:
    static std::string RowsSorted(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        const auto isRow = [](const std::string& line) { return line.rfind("row ", 0) == 0; };
        const auto first = std::find_if(lines.begin(), lines.end(), isRow);
        std::sort(first, std::find_if_not(first, lines.end(), isRow));
        std::string sorted;
        for (const std::string& line : lines) sorted += line + "\n";
        return sorted;
    }

    std::string m_path;
};

// A later copy of the real program started with `files`; its exit code.
std::optional<int> HandOver(const std::vector<std::string>& env,
                            const std::vector<std::string>& files) {
    std::vector<std::string> args{FH_PROGRAM_PATH};
    args.insert(args.end(), files.begin(), files.end());
    fhtest::ChildProcess second(args, {.env = env});
    return second.WaitExit(fhtest::Scaled(std::chrono::seconds(30)));
}

// "Open With" after a GIF session (the page is remembered): the videos on
// the command line pick the Video page and are listed, nothing reported.
// Then a later copy hands over a video and a GIF: the page shown takes the
// video, the report tells what to do with the GIF. A GIF alone asks to
// clear the list for the GIF page, and is listed there.
TEST_F(ProgramOnX11, FilesFromOutsidePickThePageOfTheirKind) {
    const std::string folder = home.File("data") + "/FHVideoCompressor";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.ini") << "[PUBLIC]\nsessiontype=2\n";
    for (const char* name : {"a.mp4", "b.mp4", "d.mp4"})
        std::filesystem::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), home.File(name));
    std::filesystem::copy_file(fhtest::MediaPath("animated.gif"), home.File("c.gif"));
    const StateFile state(home.File("state"));
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program(
        {FH_STATE_DRIVER_PATH, state.Path(), home.File("a.mp4"), home.File("b.mp4")},
        {.env = env, .errorFile = log});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    const std::string rowA = "row " + home.File("a.mp4") + "\n";
    const std::string rowB = "row " + home.File("b.mp4") + "\n";
    const std::string rowD = "row " + home.File("d.mp4") + "\n";
    std::string seen;
    EXPECT_TRUE(state.Reaches("page 1\n" + rowA + rowB, seen)) << seen << ReadFile(log);

    EXPECT_EQ(HandOver(env, {home.File("c.gif"), home.File("d.mp4")}), 0);
    EXPECT_TRUE(state.Reaches("page 1\n" + rowA + rowB + rowD +
                                  "report A GIF: add it on the GIF page\nreport " +
                                  home.File("c.gif") + "\n",
                              seen))
        << seen << ReadFile(log);
    ASSERT_NE(WaitForWindow("Tips", std::chrono::seconds(15)), 0u);
    EXPECT_TRUE(AnswerUntilGone("Tips", XK_Return, std::chrono::seconds(15)));
    EXPECT_TRUE(state.Reaches("page 1\n" + rowA + rowB + rowD, seen)) << seen;

    // The question may be mapped before it takes keys: answered until the
    // page has changed.
    EXPECT_EQ(HandOver(env, {home.File("c.gif")}), 0);
    EXPECT_TRUE(fhtest::PollUntil(
        [&] {
            if (const Window question = fhtest::FindWindow(display, "Tips"))
                SendKey(display, question, XK_Return);
            return ReadFile(state.Path()).rfind("page 2\n", 0) == 0;
        },
        fhtest::Scaled(std::chrono::seconds(30))))
        << ReadFile(state.Path());
    EXPECT_TRUE(state.Reaches("page 2\nrow " + home.File("c.gif") + "\n", seen)) << seen;
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
}

// Hand-overs never lose files: two 0.1 s apart (the second may come while the
// first one's add dialog is open), one while the report of files turned
// away is open (the report stays until the user closes it, then the file
// comes in), and ten in a row. Every later copy ends with 0.
TEST_F(ProgramOnX11, EveryHandOverLandsAndLeavesOpenDialogsOpen) {
    std::vector<std::string> clips;
    for (int i = 0; i < 13; ++i) {
        clips.push_back(home.File("clip" + std::to_string(10 + i) + ".mp4"));
        std::filesystem::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), clips.back());
    }
    std::ofstream(home.File("broken.mp4")) << "not a video";
    // The desktop of the user who saw files lost: a window manager alone.
    if (const std::string missing = fhtest::XDesktop::Missing(fhtest::XDesktop::Compositor::none);
        !missing.empty())
        GTEST_SKIP() << missing << " is not installed (scripts/deps.sh)";
    const fhtest::XDesktop desktop(display, ServerName(), fhtest::XDesktop::Compositor::none);
    ASSERT_EQ(desktop.Problem(), "");
    const StateFile state(home.File("state"));
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({FH_STATE_DRIVER_PATH, state.Path()},
                                 {.env = env, .errorFile = log});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    std::string seen;
    ASSERT_TRUE(state.Reaches("page 1\n", seen)) << seen;
    const auto rows = [&](size_t count) {
        std::string text = "page 1\n";
        for (size_t i = 0; i < count; ++i) text += "row " + clips[i] + "\n";
        return text;
    };

    fhtest::ChildProcess first({FH_PROGRAM_PATH, clips[0]}, {.env = env});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the gap the user left
    fhtest::ChildProcess second({FH_PROGRAM_PATH, clips[1]}, {.env = env});
    EXPECT_EQ(first.WaitExit(fhtest::Scaled(std::chrono::seconds(30))), 0);
    EXPECT_EQ(second.WaitExit(fhtest::Scaled(std::chrono::seconds(30))), 0);
    EXPECT_TRUE(state.Reaches(rows(2), seen)) << seen << ReadFile(log);

    EXPECT_EQ(HandOver(env, {home.File("broken.mp4")}), 0);
    const std::string reported = rows(2) + "report Not a media file that can be read\nreport " +
                                 home.File("broken.mp4") + "\n";
    ASSERT_TRUE(state.Reaches(reported, seen)) << seen << ReadFile(log);
    const Window report = WaitForWindow("Tips", std::chrono::seconds(15));
    ASSERT_NE(report, 0u);
    EXPECT_EQ(HandOver(env, {clips[2]}), 0);
    // Still the report alone, over a list without the file, a while later.
    EXPECT_TRUE(state.Stays(reported)) << ReadFile(state.Path());
    EXPECT_EQ(fhtest::FindWindow(display, "Tips"), report) << "the report was closed";
    // In front, with the keys: Enter closes it.
    EXPECT_EQ(LongsProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW"),
              std::vector<long>{static_cast<long>(report)})
        << "the report lost the keys to the main window";
    SendKey(display, report, XK_Return);
    EXPECT_TRUE(state.Reaches(rows(3), seen)) << seen << ReadFile(log);

    std::vector<std::unique_ptr<fhtest::ChildProcess>> copies;
    for (size_t i = 3; i < clips.size(); ++i)
        copies.push_back(std::make_unique<fhtest::ChildProcess>(
            std::vector<std::string>{FH_PROGRAM_PATH, clips[i]},
            fhtest::ChildProcess::Options{.env = env}));
    for (const auto& copy : copies)
        EXPECT_EQ(copy->WaitExit(fhtest::Scaled(std::chrono::seconds(30))), 0);
    EXPECT_TRUE(state.Reaches(rows(clips.size()), seen)) << seen << ReadFile(log);
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
}

// A later copy whose files no running window takes (the lock is held, no
// one answers) says so, once, and ends with an error.
TEST_F(ProgramOnX11, AHandOverNobodyTakesEndsWithAnError) {
    const std::string lockPath = home.File("run") + "/FHVideoCompressor.lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    std::ofstream(home.File("a.mp4")) << "x";
    const std::string errors = home.File("errors");
    fhtest::ChildProcess second({FH_PROGRAM_PATH, home.File("a.mp4")},
                                {.env = env, .errorFile = errors});
    const std::optional<int> exitCode = second.WaitExit(fhtest::Scaled(std::chrono::seconds(30)));
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_NE(*exitCode, 0);
    const std::string said = ReadFile(errors);
    const size_t line = said.find("did not take the files");
    EXPECT_NE(line, std::string::npos) << said;
    EXPECT_EQ(said.find("did not take the files", line + 1), std::string::npos)
        << "said twice: " << said;
    close(lock);
}

// A later copy asks the first one once: its start checks the lock without
// asking, and then hands its files over in one request, which the first copy
// (here a stand-in that takes every request) takes.
TEST_F(ProgramOnX11, ALaterCopyHandsItsFilesOverOnce) {
    const std::string run = home.File("run");
    const platform::UniqueFd lock(
        open((run + "/FHVideoCompressor.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock.Valid());
    ASSERT_EQ(flock(lock.Get(), LOCK_EX | LOCK_NB), 0);
    std::mutex mutex;
    std::vector<std::string> requests;
    const std::unique_ptr<platform::LocalLineServer> first = platform::LocalLineServer::Start(
        platform::ListenLocalSocket(run + "/FHVideoCompressor.sock", nullptr),
        [&](const std::string& request) {
            const std::lock_guard<std::mutex> hold(mutex);
            requests.push_back(request);
            return std::string("1");
        },
        64 * 1024);
    ASSERT_NE(first, nullptr);
    std::ofstream(home.File("a.mp4")) << "x";
    const std::string errors = home.File("errors");
    fhtest::ChildProcess second({FH_PROGRAM_PATH, home.File("a.mp4")},
                                {.env = env, .errorFile = errors});
    EXPECT_EQ(second.WaitExit(fhtest::Scaled(std::chrono::seconds(30))), 0) << ReadFile(errors);
    const std::lock_guard<std::mutex> hold(mutex);
    ASSERT_EQ(requests.size(), 1u) << ReadFile(errors);
    EXPECT_EQ(requests[0], "open " + home.File("a.mp4"));
}

// A second start right after the first, while the first copy holds the lock
// and is still on its way to its window, waits for that window and hands its
// file over: the file is listed and the second start ends with 0. The first
// copy's cold start is held at its hardware-encoder check (a stand-in helper
// beside it that waits on a FIFO) until it has told the second to wait, or
// the second has ended.
TEST_F(ProgramOnX11, ASecondStartWhileTheFirstIsStartingHandsItsFileOver) {
    const std::string clip = home.File("early.mp4");
    std::filesystem::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), clip);
    const std::string gate = home.File("gate");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const std::filesystem::path slow = home.path() / "slow";
    std::filesystem::create_directories(slow);
    const std::filesystem::path driver = slow / "program_state_driver";
    std::filesystem::copy_file(FH_STATE_DRIVER_PATH, driver);
    std::ofstream(slow / "Tulmarin") << "#!/bin/sh\nread -r line < '" << gate << "'\nexit 2\n";
    std::filesystem::permissions(slow / "Tulmarin", std::filesystem::perms::owner_all);
    // The check runs only on a settings file that has no answer yet.
    const std::string dataHome = home.File("data");
    std::filesystem::create_directories(dataHome + "/FHVideoCompressor");
    std::ofstream(dataHome + "/FHVideoCompressor/config.ini") << "[PUBLIC]\nsessiontype=1\n";

    const StateFile state(home.File("state"));
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({driver.string(), state.Path()}, {.env = env, .errorFile = log});
    ASSERT_TRUE(program.Started());
    // The socket comes right after the lock: from then on a start is a
    // later copy.
    const std::string socket = home.File("run") + "/FHVideoCompressor.sock";
    ASSERT_TRUE(fhtest::PollUntil([&] { return access(socket.c_str(), F_OK) == 0; },
                                  fhtest::Scaled(std::chrono::seconds(30))))
        << ReadFile(log);
    const std::string errors = home.File("errors");
    fhtest::ChildProcess second({FH_PROGRAM_PATH, clip}, {.env = env, .errorFile = errors});
    const std::string told = "a later copy waits for the main window";
    EXPECT_TRUE(fhtest::PollUntil(
        [&] {
            return second.WaitExit(std::chrono::milliseconds(0)) ||
                   (ReadFile(log) + fhtest::ProgramLogText(dataHome)).find(told) !=
                       std::string::npos;
        },
        fhtest::Scaled(std::chrono::seconds(30))));
    EXPECT_EQ(fhtest::FindWindow(display, "Fernhollow Video Compressor"), 0u)
        << "the first copy had its window already";
    // The check goes on once the helper reads the line.
    EXPECT_TRUE(fhtest::PollUntil(
        [&] {
            const int fifo = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fifo < 0) return false;  // no reader yet
            const bool written = write(fifo, "go\n", 3) == 3;
            close(fifo);
            return written;
        },
        fhtest::Scaled(std::chrono::seconds(30))));

    EXPECT_EQ(second.WaitExit(fhtest::Scaled(std::chrono::seconds(30))), 0) << ReadFile(errors);
    std::string seen;
    EXPECT_TRUE(state.Reaches("page 1\nrow " + clip + "\n", seen)) << seen << ReadFile(log);
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
}

// A path too long to hand over is told in one short line, never printed
// whole, and the start ends with an error; the other files still go.
TEST_F(ProgramOnX11, APathTooLongToHandOverIsToldInOneShortLine) {
    const std::string clip = home.File("clip.mp4");
    std::filesystem::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), clip);
    const std::string tooLong = home.File(std::string(40 * 1024, 'x') + ".mp4");
    const StateFile state(home.File("state"));
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({FH_STATE_DRIVER_PATH, state.Path()},
                                 {.env = env, .errorFile = log});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    std::string seen;
    ASSERT_TRUE(state.Reaches("page 1\n", seen)) << seen;

    const std::string errors = home.File("errors");
    fhtest::ChildProcess second({FH_PROGRAM_PATH, tooLong, clip},
                                {.env = env, .errorFile = errors});
    const std::optional<int> exitCode = second.WaitExit(fhtest::Scaled(std::chrono::seconds(30)));
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_NE(*exitCode, 0);
    const std::string told = ReadFile(errors);
    EXPECT_EQ(told.find(std::string(100, 'x')), std::string::npos) << "the path was printed";
    const size_t at = told.find("path is too long");
    ASSERT_NE(at, std::string::npos) << told.substr(0, 1000);
    const size_t start = told.rfind('\n', at) == std::string::npos ? 0 : told.rfind('\n', at) + 1;
    const std::string line = told.substr(start, told.find('\n', at) - start);
    EXPECT_LT(line.size(), 100u) << line;
    EXPECT_TRUE(state.Reaches("page 1\nrow " + clip + "\n", seen)) << seen << ReadFile(log);
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
}

// What the window manager is told of the main window: a normal application
// window with the logo at every icon size, a minimum size of its layout's
// at its scale, and a place inside the screen, also when the screen is too
// small for the scaled layout (192 DPI on 1920 x 1080: 200 %). The user's
// QT_SCALE_FACTOR of 2 scales it as 192 DPI does, and only once.
TEST_F(ProgramOnX11, MainWindowIsANormalWindowInsideTheScreenWithItsMinimumSize) {
    struct Case {
        const char* screen;
        int dpi;
        const char* scaleFactor;
        int screenWidth;
        int screenHeight;
        int minWidth;
        int minHeight;
    };
    const Case cases[] = {
        {"1280x800x24", 0, nullptr, 1280, 800, 870, 610},
        {"1920x1080x24", 192, nullptr, 1920, 1080, 1740, 1080},
        {"1920x1080x24", 0, "2", 1920, 1080, 1740, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " at " + std::to_string(c.dpi) + " DPI, factor " +
                     (c.scaleFactor ? c.scaleFactor : "none"));
        if (c.dpi || c.scaleFactor) RestartServer(c.screen, c.dpi);
        ASSERT_NE(display, nullptr);
        std::vector<std::string> programEnv = env;
        if (c.scaleFactor) programEnv.push_back(std::string("QT_SCALE_FACTOR=") + c.scaleFactor);
        fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = programEnv});
        ASSERT_TRUE(program.Started());
        const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
        ASSERT_NE(main, 0u) << "the main window did not appear";

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(display, main, &hints, &supplied));
        EXPECT_TRUE(hints.flags & PMinSize);
        EXPECT_EQ(hints.min_width, c.minWidth);
        EXPECT_EQ(hints.min_height, c.minHeight);

        // The window types in order of preference; a frameless window
        // names KDE's override type first, which others skip.
        std::vector<std::string> types;
        for (const long atom : LongsProperty(display, main, "_NET_WM_WINDOW_TYPE")) {
            char* name = XGetAtomName(display, static_cast<Atom>(atom));
            if (!name) continue;
            if (std::string(name) != "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE") types.push_back(name);
            XFree(name);
        }
        EXPECT_EQ(types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
        // The icon comes once the window has painted.
        const std::vector<std::string> iconSizes = {"16x16", "24x24",   "32x32",  "48x48",
                                                    "64x64", "128x128", "256x256"};
        EXPECT_TRUE(fhtest::PollUntil([&] { return IconSizes(display, main) == iconSizes; },
                                      fhtest::Scaled(std::chrono::seconds(10))))
            << ::testing::PrintToString(IconSizes(display, main));

        // Placed and sized once the window system has it.
        WindowPlace place;
        EXPECT_TRUE(fhtest::PollUntil(
            [&] {
                place = PlaceOf(display, main);
                return place.width >= c.minWidth && place.height >= c.minHeight;
            },
            fhtest::Scaled(std::chrono::seconds(10))));
        EXPECT_GE(place.x, 0);
        EXPECT_GE(place.y, 0);
        EXPECT_LE(place.x + place.width, c.screenWidth);
        EXPECT_LE(place.y + place.height, c.screenHeight);

        EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0);
    }
}

// One channel (0: blue, 8: green, 16: red) of a 0xRRGGBB pixel.
int Channel(unsigned long pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// The owner's mask, "#33333388", laid over `under`.
unsigned long Dimmed(unsigned long under) {
    unsigned long out = 0;
    for (const int shift : {0, 8, 16}) {
        const int value = (Channel(under, shift) * (255 - 0x88) + 0x33 * 0x88 + 127) / 255;
        out |= static_cast<unsigned long>(value) << shift;
    }
    return out;
}

bool Near(unsigned long a, unsigned long b, int tolerance) {
    for (const int shift : {0, 8, 16}) {
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    }
    return true;
}

bool NearBlack(unsigned long pixel) {
    return Channel(pixel, 0) < 48 && Channel(pixel, 8) < 48 && Channel(pixel, 16) < 48;
}

// The pixel once it holds still for a while (a window being drawn or faded
// in changes it), or the last one read when it does not within the time.
unsigned long SettledPixel(Display* display, int x, int y) {
    unsigned long last = fhtest::ScreenPixel(display, x, y);
    auto since = Clock::now();
    fhtest::PollUntil(
        [&] {
            const unsigned long now = fhtest::ScreenPixel(display, x, y);
            if (now != last) since = Clock::now();
            last = now;
            return Clock::now() - since >= std::chrono::milliseconds(600);
        },
        fhtest::Scaled(std::chrono::seconds(10)));
    return last;
}

// What the screen shows of the window, 0xRRGGBB a pixel, row by row; empty
// when it cannot be read. (A translucent window's own picture is not what
// a desktop without a compositor shows.)
std::vector<unsigned long> WindowPicture(Display* display, Window window) {
    std::vector<unsigned long> pixels;
    const WindowPlace place = PlaceOf(display, window);
    const int width = place.width;
    const int height = place.height;
    if (width <= 0 || height <= 0) return pixels;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), place.x, place.y,
                  static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return pixels;
}

// The program's blue (#2F7BEA): filled buttons and the focus ring.
constexpr unsigned long kBlue = 0x2F7BEA;

size_t BluePixels(const std::vector<unsigned long>& picture) {
    return static_cast<size_t>(std::count_if(picture.begin(), picture.end(),
                                             [](unsigned long p) { return Near(p, kBlue, 60); }));
}

// The window's picture once it is drawn and holds still, or empty when it
// is not within the time. Until the program paints it, a mapped window
// shows black, the compositor's grey or, without a compositor, whatever
// was on the screen there, and a busy machine can leave it so for seconds;
// the drawn windows tested here hold a button filled with the program's
// blue.
std::vector<unsigned long> DrawnPicture(Display* display, Window window) {
    std::vector<unsigned long> last;
    const bool drawn = fhtest::PollUntil(
        [&] {
            std::vector<unsigned long> now = WindowPicture(display, window);
            const bool still = !now.empty() && now == last && BluePixels(now) >= 1000;
            last = std::move(now);
            return still;
        },
        fhtest::Scaled(std::chrono::seconds(30)));
    return drawn ? last : std::vector<unsigned long>{};
}

// The main window drawn and on the screen as drawn, with a probe point in
// its body beside where dialogs come, and the pixel there.
struct MainOnScreen {
    WindowPlace place;
    int probeX = 0;
    int probeY = 0;
    unsigned long pixel = 0;
};

void SettleMainWindow(Display* display, Window main, MainOnScreen* shown) {
    ASSERT_NE(main, 0u) << "the main window did not appear";
    ASSERT_TRUE(fhtest::PollUntil(
        [&] {
            shown->place = PlaceOf(display, main);
            return shown->place.width > 600;
        },
        fhtest::Scaled(std::chrono::seconds(10))));
    const WindowPlace& place = shown->place;
    shown->probeX = place.x + 40;
    shown->probeY = place.y + place.height - 40;
    // Drawn ("Add Files" is in the program's blue), and put on the screen
    // as drawn (a compositor does so a while later).
    ASSERT_FALSE(DrawnPicture(display, main).empty()) << "the main window was not drawn";
    EXPECT_TRUE(fhtest::PollUntil(
        [&] {
            const unsigned long own = fhtest::WindowPixel(display, main, shown->probeX - place.x,
                                                          shown->probeY - place.y);
            return !NearBlack(own) &&
                   fhtest::ScreenPixel(display, shown->probeX, shown->probeY) == own;
        },
        fhtest::Scaled(std::chrono::seconds(30))))
        << "the main window is not on the screen as it drew itself";
    shown->pixel = SettledPixel(display, shown->probeX, shown->probeY);
    ASSERT_FALSE(NearBlack(shown->pixel)) << std::hex << shown->pixel;
}

// The exit question is a modal dialog: a mask dims the main window under
// it, and the dialog is a translucent window with a soft shadow. On a
// desktop that blends (picom) and on one that does not (a window manager
// alone) the main window under the mask is its own picture dimmed, never
// near-black, and no black frame runs round the dialog.
TEST_F(ProgramOnX11, DialogDimsItsOwnerAndShowsNoBlackFrameWithOrWithoutACompositor) {
    using Compositor = fhtest::XDesktop::Compositor;
    for (const Compositor compositor : {Compositor::none, Compositor::picom}) {
        SCOPED_TRACE(compositor == Compositor::none ? "window manager alone" : "with picom");
        if (const std::string missing = fhtest::XDesktop::Missing(compositor); !missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/deps.sh)";
        RestartServer("1280x800x24", 0);
        ASSERT_NE(display, nullptr);
        const fhtest::XDesktop desktop(display, ServerName(), compositor);
        ASSERT_EQ(desktop.Problem(), "");
        fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = env});
        ASSERT_TRUE(program.Started());
        const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
        MainOnScreen shown;
        ASSERT_NO_FATAL_FAILURE(SettleMainWindow(display, main, &shown));
        const int probeX = shown.probeX;
        const int probeY = shown.probeY;
        const unsigned long before = shown.pixel;

        SendCloseRequest(display, main);
        const Window question = WaitForWindow("Tips", std::chrono::seconds(15));
        ASSERT_NE(question, 0u) << "the exit question did not appear";
        EXPECT_EQ(fhtest::CompositorRuns(display), compositor == Compositor::picom);
        // The mask comes before the dialog it serves.
        ASSERT_FALSE(DrawnPicture(display, question).empty()) << "the dialog was not drawn";
        EXPECT_TRUE(fhtest::PollUntil(
            [&] { return fhtest::ScreenPixel(display, probeX, probeY) != before; },
            fhtest::Scaled(std::chrono::seconds(30))))
            << "no mask over the main window";
        const unsigned long masked = SettledPixel(display, probeX, probeY);
        EXPECT_TRUE(Near(masked, Dimmed(before), 12))
            << std::hex << "under the mask " << masked << ", the main window " << before;
        EXPECT_FALSE(NearBlack(masked)) << std::hex << masked;

        // Across the dialog's left edge at half its height: from the
        // window's edge through its shadow margin into its body.
        const WindowPlace dialog = PlaceOf(display, question);
        const int edgeY = dialog.y + dialog.height / 2;
        std::ostringstream row;
        bool black = false;
        for (int x = dialog.x; x < dialog.x + 16; ++x) {
            const unsigned long pixel = SettledPixel(display, x, edgeY);
            row << std::hex << pixel << ' ';
            black = black || NearBlack(pixel);
        }
        EXPECT_FALSE(black) << "a black frame: " << row.str();
        EXPECT_FALSE(NearBlack(
            SettledPixel(display, dialog.x + dialog.width / 2, dialog.y + dialog.height - 12)));

        std::optional<int> exitCode;
        for (int attempt = 0; attempt < 6 && !exitCode; ++attempt) {
            if (fhtest::FindWindow(display, "Tips") != 0) SendKey(display, question, XK_Return);
            exitCode = program.WaitExit(fhtest::Scaled(std::chrono::seconds(5)));
        }
        EXPECT_EQ(exitCode, 0);
    }
}

// The pixels in which two pictures of one size differ.
std::vector<size_t> Changed(const std::vector<unsigned long>& a,
                            const std::vector<unsigned long>& b) {
    std::vector<size_t> changed;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) changed.push_back(i);
    }
    return changed;
}

// Sends Tab to `window` until a focus ring shows against `before` (the
// window may take keys a moment after it is mapped): the ring's pixels, the
// picture with it in `after`; empty when none showed. Half of the ring or
// more must be in the program's blue.
std::vector<size_t> TabUntilRing(Display* display, Window window,
                                 const std::vector<unsigned long>& before,
                                 std::vector<unsigned long>& after) {
    std::vector<size_t> ring;
    const bool shown = fhtest::PollUntil(
        [&] {
            SendKey(display, window, XK_Tab);
            return fhtest::PollUntil(
                [&] {
                    after = WindowPicture(display, window);
                    ring = Changed(before, after);
                    return ring.size() >= 40;
                },
                std::chrono::seconds(2));
        },
        fhtest::Scaled(std::chrono::seconds(15)));
    if (!shown) return {};
    const size_t blue = static_cast<size_t>(std::count_if(
        ring.begin(), ring.end(), [&](size_t i) { return Near(after[i], kBlue, 60); }));
    EXPECT_GE(blue * 2, ring.size()) << "the focus is not drawn in the program's blue";
    return ring;
}

// With a window manager and no compositor, as many desktops run: a dialog
// takes the keyboard. Tab draws the focus ring in the program's blue and
// moves it on; Esc closes the dialog and leaves the program running.
TEST_F(ProgramOnX11, DialogTakesTabAndEscOnADesktopWithoutACompositor) {
    using Compositor = fhtest::XDesktop::Compositor;
    if (const std::string missing = fhtest::XDesktop::Missing(Compositor::none); !missing.empty())
        GTEST_SKIP() << missing << " is not installed (scripts/deps.sh)";
    const fhtest::XDesktop desktop(display, ServerName(), Compositor::none);
    ASSERT_EQ(desktop.Problem(), "");
    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = env});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear";

    SendCloseRequest(display, main);
    const Window question = WaitForWindow("Tips", std::chrono::seconds(15));
    ASSERT_NE(question, 0u) << "the exit question did not appear";
    WindowPlace place;
    ASSERT_TRUE(fhtest::PollUntil(
        [&] {
            place = PlaceOf(display, question);
            return place.width > 100 && place.height > 100;
        },
        fhtest::Scaled(std::chrono::seconds(10))));
    // The OK button is in the program's blue, as the ring is; only new
    // pixels count for the ring.
    const std::vector<unsigned long> before = DrawnPicture(display, question);
    ASSERT_FALSE(before.empty()) << "the dialog was not drawn";

    // A ring in the program's blue after the first Tab.
    std::vector<unsigned long> first;
    const std::vector<size_t> ring = TabUntilRing(display, question, before, first);
    ASSERT_FALSE(ring.empty()) << "Tab drew no focus";

    // The next Tab moves the ring to another control.
    SendKey(display, question, XK_Tab);
    std::vector<unsigned long> second;
    EXPECT_TRUE(fhtest::PollUntil(
        [&] {
            second = WindowPicture(display, question);
            return !second.empty() && second != first;
        },
        fhtest::Scaled(std::chrono::seconds(10))))
        << "the second Tab did not move the focus";
    EXPECT_NE(Changed(before, second), ring);

    SendKey(display, question, XK_Escape);
    EXPECT_TRUE(fhtest::PollUntil([&] { return fhtest::FindWindow(display, "Tips") == 0; },
                                  fhtest::Scaled(std::chrono::seconds(15))))
        << "Esc did not close the dialog";
    EXPECT_FALSE(program.WaitExit(std::chrono::milliseconds(500)).has_value())
        << "Esc on the exit question ended the program";
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0);
}

// The top-level window (a child of the root) that holds the keyboard focus,
// or 0.
Window FocusedTopLevel(Display* display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    while (focus != 0 && focus != PointerRoot && focus != root) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root) return focus;
        focus = parent;
    }
    return 0;
}

// Whether `window` is `top` or lies inside it.
bool IsInside(Display* display, Window window, Window top) {
    const Window root = DefaultRootWindow(display);
    while (window != 0 && window != root) {
        if (window == top) return true;
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return false;
        if (children) XFree(children);
        window = parent;
    }
    return false;
}

// A click on the dimmed veil over the main window: the window manager
// gives the veil the focus, and the program hands it on to the dialog, so
// that the keyboard (sent where the focus is) still reaches the dialog and
// Esc closes it.
TEST_F(ProgramOnX11, AClickOnTheMaskLeavesTheKeyboardInTheDialog) {
    using Compositor = fhtest::XDesktop::Compositor;
    if (const std::string missing = fhtest::XDesktop::Missing(Compositor::none); !missing.empty())
        GTEST_SKIP() << missing << " is not installed (scripts/deps.sh)";
    const fhtest::XDesktop desktop(display, ServerName(), Compositor::none);
    ASSERT_EQ(desktop.Problem(), "");
    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = env});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear";

    SendCloseRequest(display, main);
    const Window question = WaitForWindow("Tips", std::chrono::seconds(15));
    ASSERT_NE(question, 0u) << "the exit question did not appear";
    const Window mask = WaitForWindow("mask", std::chrono::seconds(15));
    ASSERT_NE(mask, 0u) << "no mask over the main window";
    ASSERT_FALSE(DrawnPicture(display, question).empty()) << "the dialog was not drawn";
    const auto dialogHasFocus = [&] {
        const Window top = FocusedTopLevel(display);
        return top != 0 && IsInside(display, question, top);
    };
    ASSERT_TRUE(fhtest::PollUntil(dialogHasFocus, fhtest::Scaled(std::chrono::seconds(15))))
        << "the dialog never had the keyboard";

    // What the window manager does with a click on the veil: the focus goes
    // to it (done once the server has answered).
    XSetInputFocus(display, mask, RevertToParent, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(fhtest::PollUntil(dialogHasFocus, fhtest::Scaled(std::chrono::seconds(10))))
        << "the keyboard stayed with the veil";

    // Esc where the keyboard is now.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    ASSERT_NE(focus, 0u);
    SendKey(display, focus, XK_Escape);
    EXPECT_TRUE(fhtest::PollUntil([&] { return fhtest::FindWindow(display, "Tips") == 0; },
                                  fhtest::Scaled(std::chrono::seconds(15))))
        << "Esc did not reach the dialog";
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0);
}

// A batch whose every job succeeded ends with "Export Successful", whose
// one button has the keyboard: Tab shows the ring around it, Space opens
// the output folder in the desktop's file manager (here a stand-in for
// xdg-open that notes what it was asked to open) and closes the dialog.
TEST_F(ProgramOnX11, ExportSuccessfulButtonTakesTheKeyboard) {
    using Compositor = fhtest::XDesktop::Compositor;
    if (const std::string missing = fhtest::XDesktop::Missing(Compositor::none); !missing.empty())
        GTEST_SKIP() << missing << " is not installed (scripts/deps.sh)";
    const fhtest::XDesktop desktop(display, ServerName(), Compositor::none);
    ASSERT_EQ(desktop.Problem(), "");
    const std::string source = home.File("clip.mp4");
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
        "-c:v mpeg4 -q:v 5 '" +
        source + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string opened = home.File("opened");
    std::filesystem::create_directories(home.File("bin"));
    const std::string launcher = home.File("bin/xdg-open");
    std::ofstream(launcher) << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    std::vector<std::string> programEnv = env;
    const char* path = std::getenv("PATH");
    programEnv.push_back("PATH=" + home.File("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({FH_JOB_DRIVER_PATH, source},
                                 {.env = programEnv, .errorFile = log});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    const Window done = WaitForWindow("Export Successful", std::chrono::seconds(120));
    ASSERT_NE(done, 0u) << "the batch did not end in success\n" << ReadFile(log);
    const std::vector<unsigned long> before = DrawnPicture(display, done);
    ASSERT_FALSE(before.empty()) << "the dialog was not drawn";

    std::vector<unsigned long> after;
    ASSERT_FALSE(TabUntilRing(display, done, before, after).empty()) << "Tab drew no focus";

    SendKey(display, done, XK_space);
    EXPECT_TRUE(
        fhtest::PollUntil([&] { return fhtest::FindWindow(display, "Export Successful") == 0; },
                          fhtest::Scaled(std::chrono::seconds(15))))
        << "Space did not press the button";
    EXPECT_TRUE(fhtest::PollUntil([&] { return !ReadFile(opened).empty(); },
                                  fhtest::Scaled(std::chrono::seconds(15))))
        << "no folder was opened\n"
        << ReadFile(log);
    EXPECT_EQ(ReadFile(opened).rfind("file:///", 0), 0u) << ReadFile(opened);
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
}

// The windows of the window manager's client list whose state lacks
// `hint` ("_NET_WM_STATE_SKIP_TASKBAR": those a taskbar lists).
std::vector<Window> ClientsWithout(Display* display, const char* hint) {
    const long skip = static_cast<long>(XInternAtom(display, hint, False));
    std::vector<Window> without;
    for (const long client :
         LongsProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST")) {
        const std::vector<long> state =
            LongsProperty(display, static_cast<Window>(client), "_NET_WM_STATE");
        if (std::find(state.begin(), state.end(), skip) == state.end()) {
            without.push_back(static_cast<Window>(client));
        }
    }
    return without;
}

// A dialog and the mask that dims its owner are windows of their own that
// the window manager manages, yet the taskbar and the pager show the
// program once: as its main window.
TEST_F(ProgramOnX11, ADialogAddsNoTaskbarOrPagerEntry) {
    using Compositor = fhtest::XDesktop::Compositor;
    if (const std::string missing = fhtest::XDesktop::Missing(Compositor::none); !missing.empty())
        GTEST_SKIP() << missing << " is not installed (scripts/deps.sh)";
    const fhtest::XDesktop desktop(display, ServerName(), Compositor::none);
    ASSERT_EQ(desktop.Problem(), "");
    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = env});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear";

    SendCloseRequest(display, main);
    const Window question = WaitForWindow("Tips", std::chrono::seconds(15));
    ASSERT_NE(question, 0u) << "the exit question did not appear";
    const Window mask = WaitForWindow("mask", std::chrono::seconds(15));
    ASSERT_NE(mask, 0u) << "no mask over the main window";
    ASSERT_TRUE(fhtest::PollUntil(
        [&] {
            const std::vector<long> clients =
                LongsProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST");
            const auto listed = [&](Window w) {
                return std::find(clients.begin(), clients.end(), static_cast<long>(w)) !=
                       clients.end();
            };
            return listed(main) && listed(question) && listed(mask);
        },
        fhtest::Scaled(std::chrono::seconds(15))))
        << "the window manager does not manage the three windows";
    EXPECT_EQ(ClientsWithout(display, "_NET_WM_STATE_SKIP_TASKBAR"), std::vector<Window>{main});
    EXPECT_EQ(ClientsWithout(display, "_NET_WM_STATE_SKIP_PAGER"), std::vector<Window>{main});

    std::optional<int> exitCode;
    for (int attempt = 0; attempt < 6 && !exitCode; ++attempt) {
        if (fhtest::FindWindow(display, "Tips") != 0) SendKey(display, question, XK_Return);
        exitCode = program.WaitExit(fhtest::Scaled(std::chrono::seconds(5)));
    }
    EXPECT_EQ(exitCode, 0);
}

// Files dropped on the main window, one of them turned away: the report of
// what was turned away opens as "Adding files..." closes. Its mask shows
// the main window dimmed as the main window draws itself, on a desktop
// that blends and on one that does not, where the screen under the closing
// dialog is not yet drawn again when the report opens.
TEST_F(ProgramOnX11, ReportAfterAddingFilesDimsTheMainWindowAsItIsNow) {
    using Compositor = fhtest::XDesktop::Compositor;
    for (const Compositor compositor : {Compositor::none, Compositor::picom}) {
        SCOPED_TRACE(compositor == Compositor::none ? "window manager alone" : "with picom");
        if (const std::string missing = fhtest::XDesktop::Missing(compositor); !missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/deps.sh)";
        RestartServer("1280x800x24", 0);
        ASSERT_NE(display, nullptr);
        const fhtest::XDesktop desktop(display, ServerName(), compositor);
        ASSERT_EQ(desktop.Problem(), "");
        const std::string broken = home.File("broken.mp4");
        std::ofstream(broken) << "not a video";
        const std::string trigger = home.File("drop-now");
        std::filesystem::remove(trigger);
        fhtest::ChildProcess program({FH_DROP_DRIVER_PATH, trigger, broken}, {.env = env});
        ASSERT_TRUE(program.Started());
        const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
        MainOnScreen shown;
        ASSERT_NO_FATAL_FAILURE(SettleMainWindow(display, main, &shown));
        const int probeX = shown.probeX;
        const int probeY = shown.probeY;
        const unsigned long before = shown.pixel;

        std::ofstream(trigger) << "drop";
        const Window report = WaitForWindow("Tips", std::chrono::seconds(60));
        ASSERT_NE(report, 0u) << "no report of the file turned away";
        ASSERT_FALSE(DrawnPicture(display, report).empty()) << "the report was not drawn";
        const unsigned long masked = SettledPixel(display, probeX, probeY);
        EXPECT_TRUE(Near(masked, Dimmed(before), 12))
            << std::hex << "under the mask " << masked << ", the main window " << before;
        EXPECT_FALSE(NearBlack(masked)) << std::hex << masked;

        SendKey(display, report, XK_Return);
        EXPECT_TRUE(fhtest::PollUntil([&] { return fhtest::FindWindow(display, "Tips") == 0; },
                                      fhtest::Scaled(std::chrono::seconds(15))))
            << "Enter did not close the report";
        EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0);
    }
}

// Offline, the window comes without an error box; the web engine runs (its
// processes exist) and is gone with the program; the crash catcher is in
// place (its folder exists) and a clean end writes no report.
TEST_F(ProgramOnX11, StartsOfflineWithItsWebEngineAndEndsCleanly) {
    // What the program started stays in this process's tree when it ends.
    const fhtest::ChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.Active());
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = env, .errorFile = log});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    EXPECT_EQ(fhtest::FindWindow(display, "Tip"), 0u)
        << "an error box came with an unreachable service";
    // Progress lines go to the program's log, not the terminal; the engine
    // starts once the window has painted.
    const auto readWritten = [&] {
        return ReadFile(log) + fhtest::ProgramLogText(home.File("data"));
    };
    std::string written;
    EXPECT_TRUE(PollForText(readWritten, "web engine started", written)) << written;
    EXPECT_TRUE(fhtest::PollUntil(
        [&] {
            const std::vector<pid_t> processes = fhtest::Descendants(program.Pid());
            return std::any_of(processes.begin(), processes.end(), IsWebEngineProcess);
        },
        fhtest::Scaled(std::chrono::seconds(10))))
        << "no web engine process runs";
    EXPECT_TRUE(std::filesystem::is_directory(home.File("cache/dravesk"))) << "no crash catcher";

    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
    EXPECT_TRUE(CrashReports().empty());
    EXPECT_TRUE(fhtest::PollUntil([&] { return LeftBehind().empty(); },
                                  fhtest::Scaled(std::chrono::seconds(15))))
        << "processes of the program are left: " << CommandLines(LeftBehind());
}

// The engine's browser ends any process that runs it as root with its
// sandbox on; the program, which never switches the sandbox off, then runs
// without the engine instead of dying.
TEST_F(ProgramOnX11, AsRootWithTheSandboxOnItRunsWithoutTheWebEngine) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    env.push_back("QTWEBENGINE_DISABLE_SANDBOX");
    env.push_back("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = env, .errorFile = log});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    // Progress lines go to the program's log, not the terminal.
    const auto readWritten = [&] {
        return ReadFile(log) + fhtest::ProgramLogText(home.File("data"));
    };
    std::string written;
    EXPECT_TRUE(PollForText(readWritten, "web engine not started", written)) << written;
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
    EXPECT_TRUE(CrashReports().empty());
}

// Without the web engine's and the crash catcher's libraries (and the
// uploader) the program runs and ends as usual.
TEST_F(ProgramOnX11, RunsOnWithoutWebEngineAndCrashCatcher) {
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({ProgramAlone({"liborvan.so"})}, {.env = env, .errorFile = log});
    ASSERT_TRUE(program.Started());
    const Window main = WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30));
    ASSERT_NE(main, 0u) << "the main window did not appear\n" << ReadFile(log);
    std::string written;
    EXPECT_TRUE(PollForText([&] { return ReadFile(log); }, "web engine unavailable", written))
        << written;
    EXPECT_EQ(CloseThroughTheExitQuestion(program, main), 0) << ReadFile(log);
}

// A crash of the running program leaves one report that carries the
// product's identity from the service, and the process still ends by the
// signal.
TEST_F(ProgramOnX11, CrashIsReportedWithTheServiceIdentity) {
    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = env});
    ASSERT_TRUE(program.Started());
    ASSERT_NE(WaitForWindow("Fernhollow Video Compressor", std::chrono::seconds(30)), 0u)
        << "the main window did not appear";
    ASSERT_EQ(kill(program.Pid(), SIGSEGV), 0);
    const std::optional<int> status = program.WaitStatus(fhtest::Scaled(std::chrono::seconds(30)));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV);
    const std::vector<std::string> reports = CrashReports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = ReadFile(reports[0]);
    EXPECT_NE(report.find("\nvform=FHVideoCompressor 2.6.7"), std::string::npos) << report;
    const size_t mcode = report.find("\nmcode=");
    ASSERT_NE(mcode, std::string::npos) << report;
    EXPECT_EQ(report.find('\n', mcode + 1) - (mcode + 7), 32u) << "machine code missing\n"
                                                               << report;
}

// Without its service library the program shows the box and ends with -1
// before any window of its own exists.
TEST_F(ProgramOnX11, MissingServiceLibraryEndsWithABox) {
    fhtest::ChildProcess program({ProgramAlone({})}, {.env = env});
    ASSERT_TRUE(program.Started());
    Window box = WaitForWindow("Tip", std::chrono::seconds(30));
    ASSERT_NE(box, 0u) << "no box";
    EXPECT_EQ(fhtest::FindWindow(display, "Fernhollow Video Compressor"), 0u);
    std::optional<int> exitCode;
    for (int attempt = 0; attempt < 6 && !exitCode; ++attempt) {
        if ((box = fhtest::FindWindow(display, "Tip")) != 0) SendKey(display, box, XK_Return);
        exitCode = program.WaitExit(fhtest::Scaled(std::chrono::seconds(5)));
    }
    EXPECT_EQ(exitCode, 255);
}

}  // namespace
