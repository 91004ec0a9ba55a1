// Where a job's output is planned.

#include "app/jobs/output_plan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "job_test_support.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

// Each test gets a temporary folder for sources and outputs.
class OutputPlanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    // The file is written so the planner sees an existing source.
    std::string Source(const std::string& name) {
        const std::string path = dir_.File(name);
        jobtest::WriteFile(path, "x");
        return path;
    }

    fhtest::TempDir dir_;
};

TEST_F(OutputPlanTest, ExtensionBySessionFormatAndRowType) {
    struct Case {
        const char* source;
        int32_t session;
        const wchar_t* format;
        const wchar_t* extension;
    };
    // An empty format keeps the source's extension in its own case unless that type cannot be
    // kept. A GIF session always gives gif.
    const Case cases[] = {
        {"clip.mkv", kSessionVideo, L"", L"mkv"},     // kept
        {"clip.mkv", kSessionVideo, L"mp4", L"mp4"},  //
        {"clip.MKV", kSessionVideo, L"", L"MKV"},     // the source's own spelling
        {"clip.webm", kSessionVideo, L"", L"mp4"},    // a type that cannot be kept
        {"clip.mkv", kSessionGif, L"", L"gif"},       //
        {"anim.gif", kSessionGif, L"mp4", L"gif"},    //
    };
    for (const Case& c : cases) {
        const auto row = jobtest::MakeUsableRow(Source(c.source));
        JobSettings settings = jobtest::VideoJob(dir_.path().string());
        settings.session = c.session;
        settings.param.format = c.format;
        // The source name is streamed so a failing case can be told apart.
        EXPECT_EQ(OutputExtension(*row, settings), c.extension) << c.source;
    }
}

TEST_F(OutputPlanTest, FolderByOutputChoices) {
    const std::string out = dir_.File("out");
    std::filesystem::create_directories(dir_.path() / "src");
    const std::string source = Source("src/clip.mkv");
    const std::wstring srcDir = platform::Utf8ToWide(dir_.File("src"));
    struct Case {
        bool needSourceDir;
        bool createDir;
        std::wstring expected;
    };
    // Only nextToSource together with productSubfolder adds the sub-folder beside the source. With
    // productSubfolder alone the folder is taken as given.
    const Case cases[] = {
        {false, false, platform::Utf8ToWide(out) + L"/clip.mp4"},
        {false, true, platform::Utf8ToWide(out) + L"/clip.mp4"},  // the list chose the sub-folder
        {true, false, srcDir + L"/clip.mp4"},
        {true, true, srcDir + L"/Fernhollow Video Compressor/clip.mp4"},
    };
    for (const Case& c : cases) {
        const auto row = jobtest::MakeUsableRow(source);
        JobSettings settings = jobtest::VideoJob(out);
        settings.nextToSource = c.needSourceDir;
        settings.productSubfolder = c.createDir;
        EXPECT_EQ(PlanOutputPath(*row, settings), c.expected) << c.needSourceDir << c.createDir;
    }
    // Planning with both choices creates that sub-folder beside the source.
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "src" / "Fernhollow Video Compressor"));
}

TEST_F(OutputPlanTest, JobSettingsTakeTheStoresChoicesAndTheRowsRecord) {
    struct Case {
        bool needSourceDir;
        bool createDir;
        std::wstring outputDir;
    };
    // The sub-folder joins outputDir only when outputs do not go beside the source.
    const Case cases[] = {
        {false, false, L"/out"},
        {false, true, L"/out/Fernhollow Video Compressor"},
        {true, false, L"/out"},
        {true, true, L"/out"},  // the sub-folder goes beside each source
    };
    for (const Case& c : cases) {
        OutParamManager store;
        store.output = L"/out";
        store.sessiontype = kSessionGif;
        store.sessions[kSessionGif].compresslevel = 65;
        store.needsourcedir = c.needSourceDir;
        store.createdir = c.createDir;
        store.hwconfig = false;
        CompressParam row;
        row.compresslevel = 25;
        // The row's compresslevel of 25 wins over the store's 65 for the GIF session. The session
        // comes from the store, and hwconfig false gives no hardware.
        const JobSettings job = MakeJobSettings(store, row);
        EXPECT_EQ(job.outputDir, c.outputDir) << c.needSourceDir << c.createDir;
        EXPECT_EQ(job.nextToSource, c.needSourceDir);
        EXPECT_EQ(job.productSubfolder, c.createDir);
        EXPECT_EQ(job.session, kSessionGif);
        EXPECT_EQ(job.param.compresslevel, 25);
        EXPECT_FALSE(job.hardwareAllowed);
    }
}

}  // namespace
