// ui_tryout as a person runs it on generated media: a separate process that
// drives the real main window, offscreen and on an X server of its own.
// The rows it reports must be the files it was given, its outputs must be
// media that decode, and its pictures must be there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/media_info.h"
#include "support/test_media.h"
#include "support/x_server.h"
#include "tests/engine/e2e_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;               // -1: killed or did not end in time
    std::vector<std::string> lines;  // standard output
    std::string errors;              // error output
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool with `extraEnv` added to the environment, to its end or
// until the time is up (then it is killed).
ToolRun RunTryout(const std::vector<std::string>& arguments, const fs::path& logs,
                  const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> words = {FH_UI_TRYOUT};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& add : extraEnv) {
        const std::string key = add.substr(0, add.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        env.push_back(add);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path out = logs / "stdout.txt";
    const fs::path err = logs / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (spawned != 0) return run;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::istringstream lines(ReadAll(out));
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    run.errors = ReadAll(err);
    return run;
}

// The fields of a row line; src and out hold no spaces in these tests.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

// The engine reads it as media with moving pictures that decode.
bool Plays(const std::string& path) {
    MCMediaInfoReader reader;
    const std::unique_ptr<MCMediaInfo> info = reader.Open(path.c_str());
    if (!info || !info->hasVideo || info->duration <= 0) return false;
    reader.Close();
    const e2e::MediaFacts facts = e2e::ReadMedia(path, true);
    return facts.opened && facts.First(AVMEDIA_TYPE_VIDEO).decodedFrames > 1;
}

bool IsPng(const fs::path& path) {
    const std::string data = ReadAll(path);
    return data.size() > 1000 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

// Checks the rows against the sources: each succeeded with an output in
// `out` that plays, in the order given, and the summary comes last.
void ExpectAllSucceeded(const ToolRun& run, const std::vector<std::string>& sources,
                        const fs::path& out) {
    ASSERT_EQ(run.lines.size(), sources.size() + 1) << run.errors;
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        const auto row = Fields(run.lines[i]);
        EXPECT_EQ(row.at("row"), std::to_string(i));
        EXPECT_EQ(row.at("state"), "4");
        EXPECT_EQ(row.at("progress"), "100");
        EXPECT_EQ(row.at("src"), sources[i]);
        EXPECT_EQ(fs::path(row.at("out")).parent_path(), out);
        EXPECT_TRUE(Plays(row.at("out"))) << row.at("out");
    }
    const std::string count = std::to_string(sources.size());
    EXPECT_EQ(run.lines.back(),
              "finished=" + count + " succeeded=" + count + " failed=0 cancelled=0");
    EXPECT_NE(run.errors.find("step opened: " + out.string() + "/\n"), std::string::npos)
        << run.errors;
}

TEST(UiTryoutTest, CompressesAMixedVideoSetThroughTheWindow) {
    fhtest::TempDir dir;
    const std::vector<std::string> videos = {fhtest::MediaPath("row_160x120_30fps.mp4"),
                                             fhtest::MediaPath("clip_160x120_1s.mp4"),
                                             fhtest::MediaPath("small_320x240.mkv")};
    const std::string unreadable = fhtest::MediaPath("not_media.mp4");
    const fs::path out = dir.path() / "out";
    const fs::path pictures = dir.path() / "png";
    const ToolRun run =
        RunTryout({"--png-dir", pictures.string(), "--out", out.string(), "--level", "40", "--jobs",
                   "2", videos[0], unreadable, videos[1], videos[2]},
                  dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    ExpectAllSucceeded(run, videos, out);
    // What the add dialog turned away is listed, and the settings were taken.
    EXPECT_NE(run.errors.find("rejected (Not a media file that can be read): " + unreadable),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("step level: Speed Priority 40%"), std::string::npos);
    EXPECT_NE(run.errors.find("step jobs: 2 at a time"), std::string::npos);
    // The main window after every step, and each dialog while it was up,
    // numbered in the order of the steps.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(pictures)) {
        EXPECT_TRUE(IsPng(entry.path())) << entry.path();
        names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> steps;
    for (const std::string& name : names) steps.push_back(name.substr(3));
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "start", "session", "analysis", "analysis-adding", "rejected",
                         "rejected-rejected", "added", "level", "level-settings", "level-set",
                         "jobs", "jobs-preferences", "output", "compressing", "report",
                         "report-report", "opened", "close", "close-question"}));
}

TEST(UiTryoutTest, CompressesAGifSetInTheGifSession) {
    fhtest::TempDir dir;
    // A folder of two GIFs and a video, which the GIF session turns away.
    const fs::path set = dir.path() / "set";
    fs::create_directories(set);
    fs::copy_file(fhtest::MediaPath("animated.gif"), set / "a.gif");
    fs::copy_file(fhtest::MediaPath("animated.gif"), set / "b.GIF");
    fs::copy_file(fhtest::MediaPath("clip_160x120_1s.mp4"), set / "clip.mp4");
    const fs::path out = dir.path() / "out";
    const ToolRun run = RunTryout(
        {"--session", "gif", "--level", "60", "--out", out.string(), set.string()}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 3u) << run.errors;
    // The folder's files come in the order the folder lists them.
    std::vector<std::string> sources = {Fields(run.lines[0]).at("src"),
                                        Fields(run.lines[1]).at("src")};
    std::sort(sources.begin(), sources.end());
    ASSERT_EQ(sources,
              (std::vector<std::string>{(set / "a.gif").string(), (set / "b.GIF").string()}));
    if (Fields(run.lines[0]).at("src") != sources[0]) std::swap(sources[0], sources[1]);
    ExpectAllSucceeded(run, sources, out);
    EXPECT_NE(run.errors.find("rejected (Invalid file format): " + (set / "clip.mp4").string()),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("step level: set_middle, stored level 65"), std::string::npos)
        << run.errors;
}

// A journey that cannot go on ends (also from inside a dialog), says why and
// exits with 1 after an empty summary.
TEST(UiTryoutTest, NothingTakenIsAFailureWithAnEmptySummary) {
    fhtest::TempDir dir;
    fs::create_directories(dir.path() / "empty" / "sub");
    struct Case {
        std::string input;
        std::string why;
    };
    const Case cases[] = {
        {fhtest::MediaPath("not_media.mp4"), "ui_tryout: step added: no file was taken"},
        // The window's notice is a dialog the journey did not expect.
        {(dir.path() / "empty").string(),
         "ui_tryout: step analysis: the window says: Tips / There are no files that can be added."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ToolRun run =
            RunTryout({"--out", (dir.path() / "out").string(), c.input}, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.lines,
                  std::vector<std::string>{"finished=0 succeeded=0 failed=0 cancelled=0"});
        EXPECT_NE(run.errors.find(c.why), std::string::npos) << run.errors;
        EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    }
}

// A question the journey does not expect is turned down, never answered
// with its default: a disk of 1 MiB has no room for the output, so the start
// asks whether to switch folders or continue; the tool closes that question,
// no job starts and the rows are printed as they stand.
TEST(UiTryoutTest, AnUnexpectedQuestionIsDeclinedAndNothingStarts) {
    fhtest::TempDir dir;
    const e2e::TmpfsMount disk((dir.path() / "small").string(), "size=1m", false);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs CAP_SYS_ADMIN";
    const std::string video = fhtest::MediaPath("clip_160x120_1s.mp4");
    const ToolRun run = RunTryout({"--out", disk.path(), video}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    const std::string question =
        "Insufficient disk space / There is not enough space available in the selected output "
        "folder.";
    EXPECT_NE(run.errors.find("ui_tryout: step compressing: the window says: " + question),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("step declined: btn_close of " + question), std::string::npos)
        << run.errors;
    // The row never became a job: nothing was written and nothing waited.
    ASSERT_EQ(run.lines.size(), 2u) << run.errors;
    const auto row = Fields(run.lines[0]);
    EXPECT_EQ(row.at("src"), video);
    EXPECT_EQ(row.at("state"), "1");
    EXPECT_EQ(row.at("out"), "");
    EXPECT_EQ(run.lines[1], "finished=0 succeeded=0 failed=0 cancelled=0");
}

TEST(UiTryoutTest, RunsOnAnXServerWithTheXcbPlatform) {
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh)";
    fhtest::XServer server("1920x1080x24");
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ASSERT_EQ(server.BusProblem(), "");
    fhtest::TempDir dir;
    const fs::path runtime = dir.path() / "run";
    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    const std::string video = fhtest::MediaPath("clip_160x120_1s.mp4");
    const fs::path out = dir.path() / "out";
    std::vector<std::string> env = server.ClientEnv();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime.string()});
    const ToolRun run =
        RunTryout({"--interactive", "--out", out.string(), "--jobs", "1", video}, dir.path(), env);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    ExpectAllSucceeded(run, {video}, out);
}

}  // namespace
