// The real program, and the updater's window, started where no window
// system answers (none set, none there, one that never answers, a Qt
// platform that does not exist): each says so in one line on standard error,
// with Qt's own reason where Qt gave one, and ends with an exit code of its
// own, not with Qt's abort and not by waiting for ever, before it has written
// anything.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/support/child_process.h"
#include "tests/support/silent_x_display.h"
#include "tests/support/test_media.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProgramDisplayTest, WithoutADisplayItSaysSoAndWritesNothing) {
    const std::string deadX = fhtest::UnusedDisplayName();
    const fhtest::SilentXDisplay silentX(200);
    ASSERT_FALSE(silentX.Name().empty());
    const struct {
        const char* name;
        std::vector<std::string> display;  // changes to the environment
        std::string named;                 // in the message
        std::string qtSaid = {};           // Qt's reason, in the message too
    } cases[] = {
        {"no display set", {"DISPLAY", "QT_QPA_PLATFORM"}, "DISPLAY is empty"},
        {"a display nobody serves", {"DISPLAY=" + deadX, "QT_QPA_PLATFORM"}, "\"" + deadX + "\""},
        {"xcb asked for by name", {"DISPLAY=" + deadX, "QT_QPA_PLATFORM=xcb"}, "\"" + deadX + "\""},
        {"a display that never answers",
         {"DISPLAY=" + silentX.Name(), "QT_QPA_PLATFORM"},
         "\"" + silentX.Name() + "\""},
        {"a Qt platform that does not exist",
         {"DISPLAY=" + deadX, "QT_QPA_PLATFORM=bogus"},
         "\"bogus\"",
         "(Qt: Could not find the Qt platform plugin \"bogus\""},
    };
    const struct {
        const char* path;
        std::string name;
    } programs[] = {{FH_PROGRAM_PATH, "FHVideoCompressor"}, {FH_VOUP_WINDOW_PATH, "VoUpWindow"}};
    for (const auto& [path, name] : programs)
        for (const auto& c : cases) {
            SCOPED_TRACE(name + ": " + c.name);
            const fhtest::TempDir home;
            const fhtest::TempDir logs;
            const std::vector<fs::path> folders = {home.path() / "home", home.path() / "data",
                                                   home.path() / "config", home.path() / "run"};
            for (const fs::path& folder : folders) fs::create_directory(folder);
            fs::permissions(folders[3], fs::perms::owner_all);
            std::vector<std::string> env = {"HOME=" + folders[0].string(),
                                            "XDG_DATA_HOME=" + folders[1].string(),
                                            "XDG_CONFIG_HOME=" + folders[2].string(),
                                            "XDG_RUNTIME_DIR=" + folders[3].string(),
                                            "WAYLAND_DISPLAY",
                                            "WAYLAND_SOCKET",
                                            "XDG_SESSION_TYPE"};
            env.insert(env.end(), c.display.begin(), c.display.end());
            const fs::path errors = logs.path() / "stderr.txt";

            fhtest::ChildProcess program({path}, {.env = env, .errorFile = errors.string()});
            ASSERT_TRUE(program.Started());
            const std::optional<int> status = program.WaitStatus(60s);
            ASSERT_TRUE(status.has_value()) << "the program did not end";
            ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
            EXPECT_NE(WEXITSTATUS(*status), 0);

            const std::string said = ReadAll(errors);
            EXPECT_EQ(said.rfind(name + ": ", 0), 0u) << said;
            EXPECT_NE(said.find(c.named), std::string::npos) << said;
            EXPECT_NE(said.find(c.qtSaid), std::string::npos) << said;
            EXPECT_NE(said.find("graphical session\n"), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
            for (const fs::path& folder : folders) {
                EXPECT_TRUE(fs::is_empty(folder)) << folder << " was written";
            }
        }
}

}  // namespace
