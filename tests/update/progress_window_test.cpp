// The updater's side of its window: a stand-in window program that notes
// what it is told and answers; one that dies at once must not harm the
// update; without a display none is started.

#include "programs/voup/progress_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QT_QPA_PLATFORM", "offscreen", 1); }
    void TearDown() override { ::unsetenv("QT_QPA_PLATFORM"); }

    std::string Program(const std::string& body) {
        const fs::path path = m_dir.path() / "VoUpWindow";
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    fs::path Told() const { return m_dir.path() / "told"; }

    fhtest::TempDir m_dir;
    std::atomic<bool> m_cancel{false};
};

TEST_F(ProgressWindowTest, TheWindowIsToldTheDownloadAndItsCancelIsTaken) {
    voup::ProgressWindow window(
        Program("while read -r line; do echo \"$line\" >> '" + Told().string() +
                "'; [ \"$line\" = installing ] && echo cancel; done\n"),
        m_cancel);
    ASSERT_TRUE(window.Open("268", 5000));
    window.Done(2500);
    window.Installing();
    for (int i = 0; i < 250 && !m_cancel; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(m_cancel);
    window.Close();
    EXPECT_EQ(Read(Told()), "version 268 5000\ndone 2500\ninstalling\n");
}

TEST_F(ProgressWindowTest, AWindowThatDiesLeavesTheUpdaterUnharmed) {
    voup::ProgressWindow window(Program("exit 1\n"), m_cancel);
    window.Open("268", 5000);
    std::this_thread::sleep_for(200ms);
    // Writing to a window that is gone neither kills nor blocks.
    for (int i = 0; i < 1000; ++i) window.Installing();
    window.Close();
    EXPECT_FALSE(m_cancel);
}

TEST_F(ProgressWindowTest, WithoutADisplayNoWindowIsStarted) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) ::unsetenv(name);
    voup::ProgressWindow window(Program("touch '" + Told().string() + "'\n"), m_cancel);
    EXPECT_FALSE(window.Open("268", 5000));
    window.Close();
    EXPECT_FALSE(fs::exists(Told()));
}

}  // namespace
