// The batch driver with FH_SERVICE_BASE on a loopback service: the
// configuration is fetched at start and every finished job posts one usage
// event while the log switch is "1"; without a server the batch runs as usual.

#include <gtest/gtest.h>
#include <json/json.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/rows/file_analy_queue.h"
#include "app/rows/row_estimate.h"
#include "online/service_test_server.h"
#include "platform/utf.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"

// The test's own environment, copied by RunBatch into the child's.
extern char** environ;

namespace {

using fhtest::ScriptedReply;
using fhtest::ServiceTestServer;

// Runs batch_run with the extra environment; its exit status, -1 when it
// could not start or did not exit normally.
int RunBatch(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    // argv[0] is the batch path, followed by the caller's arguments.
    std::vector<std::string> owned = {FH_BATCH_RUN};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into `owned`, which must outlive posix_spawn.
    for (std::string& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The extra entries come first, and inherited FH_SERVICE_BASE and XDG_DATA_HOME are dropped,
    // so the child sees only the test's values, or none at all.
    std::vector<std::string> envOwned = extraEnv;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // An entry without "=" yields the whole text as its name.
        const std::string name = text.substr(0, text.find('='));
        if (name != "FH_SERVICE_BASE" && name != "XDG_DATA_HOME") {
            envOwned.push_back(text);
        }
    }
    std::vector<char*> env;
    for (std::string& entry : envOwned) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    pid_t pid = 0;
    // A spawn failure returns -1 without waiting.
    if (posix_spawn(&pid, FH_BATCH_RUN, nullptr, nullptr, argv.data(), env.data()) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal counts as -1, not as its status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Parse errors are ignored: the root stays null, so the field checks that follow fail instead of
// the test crashing.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    return root;
}

// Two clips give two finished jobs, so two events and a single configuration request.
TEST(BatchRunOnline, OneUsageEventPerFinishedJobWhenTheSwitchIsOn) {
    fhtest::TempDir dir;
    ServiceTestServer server;
    server.On("GET", "/api/v1/client/config",
              ScriptedReply{200, R"({"latest_version":"267","log_switch":"1","values":{}})"});
    server.On("POST", "/api/v1/log/event", ScriptedReply{200, "{}"});
    const int status = RunBatch(
        {"--out", dir.File("out"), "--subdir", "0", fhtest::MediaPath("clip_160x120_1s.mp4"),
         fhtest::MediaPath("bars_160x120_1s.mp4")},
        {"FH_SERVICE_BASE=" + server.Base(), "XDG_DATA_HOME=" + dir.File("data")});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(server.RequestsTo("/api/v1/client/config").size(), 1u);
    const auto events = server.RequestsTo("/api/v1/log/event");
    ASSERT_EQ(events.size(), 2u);
    for (const fhtest::ServiceRequest& event : events) {
        const Json::Value body = Parse(event.body);
        EXPECT_EQ(body["type"].asString(), "1");
        const Json::Value& ext = body["data"]["ext_data"];
        EXPECT_EQ(ext["function_module"].asString(), "video_compression");
        EXPECT_EQ(ext["result"].asString(), "1");
        EXPECT_EQ(ext["export_format"].asString(), "mp4");
        // Each event carries one compression parameter and one size entry.
        EXPECT_EQ(ext["video_compression_parameter"].size(), 1u);
        EXPECT_EQ(ext["compression_size"].size(), 1u);
    }
}

// Switch "0" sends no events; with port 1 there is no server, yet the batch still exits 0.
TEST(BatchRunOnline, SwitchOffSendsNothingAndNoServerStillCompresses) {
    fhtest::TempDir dir;
    {
        ServiceTestServer server;
        server.On("GET", "/api/v1/client/config",
                  ScriptedReply{200, R"({"latest_version":"267","log_switch":"0","values":{}})"});
        server.On("POST", "/api/v1/log/event", ScriptedReply{200, "{}"});
        EXPECT_EQ(
            RunBatch({"--out", dir.File("out1"), "--subdir", "0",
                      fhtest::MediaPath("clip_160x120_1s.mp4")},
                     {"FH_SERVICE_BASE=" + server.Base(), "XDG_DATA_HOME=" + dir.File("data")}),
            0);
        EXPECT_TRUE(server.RequestsTo("/api/v1/log/event").empty());
    }
    EXPECT_EQ(
        RunBatch(
            {"--out", dir.File("out2"), "--subdir", "0", fhtest::MediaPath("clip_160x120_1s.mp4")},
            {"FH_SERVICE_BASE=http://127.0.0.1:1/", "XDG_DATA_HOME=" + dir.File("data")}),
        0);
}

// The estimate the batch reports for a row is the one the main window gives
// a new row of the same file: a clip of 2.5 s counts 2 s in both.
TEST(BatchRunOnline, TheReportedEstimateIsTheNewRowsOfTheWindow) {
    fhtest::TempDir dir;
    // Sets XDG_DATA_HOME in this process too, matching what the batch gets, for the row analysis
    // below.
    const fhtest::ScopedEnv dataHome("XDG_DATA_HOME", dir.File("data"));
    const std::string clip = dir.File("clip.mp4");
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=2.5 "
        "-f lavfi -i sine=duration=2.5 -c:v libx264 -preset ultrafast -c:a aac -b:a 64k '" +
        clip + "'";
    // The 2.5 s clip is made with ffmpeg from the PATH; the test stops if that fails.
    ASSERT_EQ(std::system(command.c_str()), 0);
    ServiceTestServer server;
    server.On("GET", "/api/v1/client/config",
              ScriptedReply{200, R"({"latest_version":"267","log_switch":"1","values":{}})"});
    server.On("POST", "/api/v1/log/event", ScriptedReply{200, "{}"});
    ASSERT_EQ(RunBatch({"--level", "50", "--out", dir.File("out"), "--subdir", "0", clip},
                       {"FH_SERVICE_BASE=" + server.Base(), "XDG_DATA_HOME=" + dir.File("data")}),
              0);
    const auto events = server.RequestsTo("/api/v1/log/event");
    ASSERT_EQ(events.size(), 1u);
    const Json::Value sizes = Parse(events[0].body)["data"]["ext_data"]["compression_size"];
    ASSERT_EQ(sizes.size(), 1u);

    std::mutex listMutex;
    FileAnalyQueue analysis;
    // A new row of the same clip, analysed at once as the window would do it.
    ItemFileList::Ptr row = ItemFileList::Create(platform::Utf8ToWide(clip), &listMutex, false);
    analysis.AnalyzeNow(row.get());
    CompressParam session;
    // The same level 50 as the batch run, so both estimates come from the same input.
    session.compresslevel = 50;
    const CompressParam windows = MakeRowParam(session, row->GetFacts());
    // The batch's "after" text must equal the row's size text.
    EXPECT_EQ(sizes[0]["after"].asString(), platform::WideToUtf8(windows.sizetext));
}

}  // namespace
