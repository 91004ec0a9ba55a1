// The installed program: a prefix of the test's own filled by
// `cmake --install`, checked as a desktop would use it. The launcher in
// PREFIX/bin is started from an unrelated folder on an X server of the
// test's own: it must find its libraries and configuration beside the real
// executable, carry the window class the desktop entry names, and hand a
// second start over to the first.

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/program_log.h"
#include "tests/support/test_media.h"
#include "tests/support/x_server.h"
#include "tests/support/x_windows.h"

// Xlib's macros last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kAppId[] = "io.fernhollow.VideoCompressor";
constexpr char kTitle[] = "Fernhollow Video Compressor";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The exit code of a tool run to its end; its standard error in `log`.
int RunTool(const std::vector<std::string>& args, const std::string& log) {
    fhtest::ChildProcess tool(args, {.errorFile = log});
    if (!tool.Started()) return -1;
    return tool.WaitExit(std::chrono::seconds(120)).value_or(-1);
}

// Width and height from a PNG's header; 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    const auto be32 = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
        return value;
    };
    return {be32(16), be32(20)};
}

// The value of `key` in the desktop entry text.
std::string EntryValue(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// One installation for every test of the suite.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = std::make_unique<fhtest::TempDir>();
        // A blank in the prefix, as in a home folder's name, must hold everywhere.
        s_prefix = s_root->path() / "my prefix";
        s_installCode =
            RunTool({FH_CMAKE_COMMAND, "--install", FH_BUILD_DIR, "--prefix", s_prefix.string()},
                    s_root->File("install.log"));
    }
    static void TearDownTestSuite() { s_root.reset(); }

    void SetUp() override {
        ASSERT_EQ(s_installCode, 0) << ReadFile(s_root->path() / "install.log");
    }

    static fs::path AppDir() { return s_prefix / "lib/fhvideocompressor"; }
    static fs::path DesktopFile() {
        return s_prefix / "share/applications" / (std::string(kAppId) + ".desktop");
    }

    static inline std::unique_ptr<fhtest::TempDir> s_root;
    static inline fs::path s_prefix;
    static inline int s_installCode = -1;
};

TEST_F(Installed, TheProgramFolderHoldsWhatTheProgramLoadsBesideItself) {
    for (const char* name :
         {"FHVideoCompressor", "Tulmarin", "VoUp", "VoUpWindow", "FHCrashReport"}) {
        EXPECT_EQ(access((AppDir() / name).c_str(), X_OK), 0) << name;
    }
    for (const char* name :
         {"liborvan.so", "libpelku.so", "libdravesk.so", "libnode.so", "service.json"}) {
        EXPECT_TRUE(fs::is_regular_file(AppDir() / name)) << name;
    }
    struct stat info {};
    ASSERT_EQ(stat((AppDir() / "service.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);

    const fs::path launcher = s_prefix / "bin/fhvideocompressor";
    ASSERT_TRUE(fs::is_symlink(launcher));
    EXPECT_EQ(fs::canonical(launcher), fs::canonical(AppDir() / "FHVideoCompressor"));
}

TEST_F(Installed, DesktopEntryAndMetadataPassTheirValidators) {
    std::string log = s_root->File("desktop-file-validate.log");
    EXPECT_EQ(RunTool({"/usr/bin/desktop-file-validate", DesktopFile().string()}, log), 0)
        << ReadFile(log);
    log = s_root->File("appstreamcli.log");
    const fs::path metainfo = s_prefix / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml");
    EXPECT_EQ(RunTool({"/usr/bin/appstreamcli", "validate", "--no-net", metainfo.string()}, log), 0)
        << ReadFile(log);
    const std::string entry = ReadFile(DesktopFile());
    // Quoted, so that the blank stays inside the one argument; a file
    // manager's "Open With" hands its files after it. A named path: GCC 12
    // at -O3 warns falsely (-Wrestrict) on a literal + a temporary string.
    const std::string program = (s_prefix / "bin/fhvideocompressor").string();
    EXPECT_EQ(EntryValue(entry, "Exec"), "\"" + program + "\" %F");
    for (const char* type : {"video/mp4;", "video/x-matroska;", "video/mp2t;", "image/gif;"}) {
        EXPECT_NE(EntryValue(entry, "MimeType").find(type), std::string::npos) << type;
    }
    EXPECT_EQ(EntryValue(entry, "Icon"), kAppId);
}

TEST_F(Installed, IconsComeInEveryThemeSize) {
    const fs::path theme = s_prefix / "share/icons/hicolor";
    for (const uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path png = theme / folder / "apps" / (std::string(kAppId) + ".png");
        EXPECT_EQ(PngSize(png), std::make_pair(size, size)) << png;
    }
    const std::string svg = ReadFile(theme / "scalable/apps" / (std::string(kAppId) + ".svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

// Started by its launcher from a folder of its own, the program comes up
// with its libraries (no "can't load orvan" end; the web engine runs), its
// window's class is the one the entry names, and a second start hands over.
TEST_F(Installed, TheLauncherStartsTheProgramFromAnyFolder) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    fhtest::TempDir home;
    fhtest::XServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ASSERT_EQ(server.BusProblem(), "");
    Display* display = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(fhtest::IgnoreXErrors);
    const std::string runtime = home.File("run");
    mkdir(runtime.c_str(), 0700);
    std::vector<std::string> env = server.ClientEnv();
    env.insert(env.end(),
               {"QT_QPA_PLATFORM=xcb", "HOME=" + home.path().string(),
                "XDG_DATA_HOME=" + home.File("data"), "XDG_CONFIG_HOME=" + home.File("config"),
                "XDG_CACHE_HOME=" + home.File("cache"), "XDG_RUNTIME_DIR=" + runtime,
                // Nothing listens there: the program runs offline.
                "FH_SERVICE_BASE=http://127.0.0.1:9/",
                // The engine's sandbox cannot run as root in CI.
                "QTWEBENGINE_DISABLE_SANDBOX=1"});
    const fs::path previous = fs::current_path();
    fs::current_path(home.path());
    const std::string launcher = (s_prefix / "bin/fhvideocompressor").string();
    const std::string log = home.File("program.log");
    fhtest::ChildProcess program({launcher}, {.env = env, .errorFile = log});
    fs::current_path(previous);
    ASSERT_TRUE(program.Started());

    Window main = 0;
    ASSERT_TRUE(fhtest::PollUntil([&] { return (main = fhtest::FindWindow(display, kTitle)) != 0; },
                                  std::chrono::seconds(30)))
        << "the main window did not appear\n"
        << ReadFile(log);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(display, main, &hint));
    const std::string windowClass = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(windowClass, EntryValue(ReadFile(DesktopFile()), "StartupWMClass"));
    // Progress lines go to the program's log, not the terminal; the engine
    // starts once the window has painted.
    std::string written;
    EXPECT_TRUE(fhtest::PollUntil(
        [&] {
            written = ReadFile(log) + fhtest::ProgramLogText(home.File("data"));
            return written.find("web engine started") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << written;

    fhtest::ChildProcess second({launcher}, {.env = env});
    EXPECT_EQ(second.WaitExit(std::chrono::seconds(30)), 0);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitExit(std::chrono::seconds(30)), 128 + SIGTERM) << ReadFile(log);
    XCloseDisplay(display);
}

}  // namespace
