// GIF jobs judged as a user sees them, through the headless batch: a GIF
// whose neighbouring images repeat (gifsicle merges them) succeeds with
// exactly gifsicle's bytes, a cut GIF fails, and a full disk says so and
// leaves nothing behind.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../gif/gif_bytes.h"
#include "app/gif/gif_args.h"
#include "app/gif/gif_timeline.h"
#include "app/gif/gifsicle_runner.h"
#include "job_test_support.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLevel = 85;
constexpr int kPixscale = 50;

struct BatchOutcome {
    int exitCode = -1;
    std::string out;
};

BatchOutcome RunGifBatch(const fs::path& out, const std::vector<fs::path>& inputs,
                         const fs::path& logDir) {
    std::vector<std::string> arguments = {"--session",  "gif",
                                          "--level",    std::to_string(kLevel),
                                          "--pixscale", std::to_string(kPixscale),
                                          "--out",      out.string(),
                                          "--subdir",   "0"};
    for (const fs::path& input : inputs) arguments.push_back(input.string());
    const fs::path log = logDir / "out.txt";
    BatchOutcome run;
    run.exitCode = jobtest::RunBatchRun(arguments, log);
    run.out = jobtest::ReadFile(log.string()) + jobtest::ReadFile(log.string() + ".err");
    return run;
}

// The row's report line (or its skip line) for `input`; "" when there is none.
std::string LineOf(const std::string& report, const fs::path& input) {
    std::istringstream lines(report);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        const bool row = line.rfind("row=", 0) == 0 || line.find("skipped") != std::string::npos;
        if (row && line.find(input.string()) != std::string::npos) found = line;
    }
    return found;
}

// What gifsicle writes itself with the job's options.
std::string DirectOutput(const fs::path& source, const fs::path& out) {
    const GifTimeline timeline = ReadGifTimeline(source.string());
    int width = 0;
    int height = 0;
    {
        const std::string bytes = jobtest::ReadFile(source.string());
        width = static_cast<unsigned char>(bytes[6]) | static_cast<unsigned char>(bytes[7]) << 8;
        height = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    }
    CompressParam settings;
    settings.compresslevel = kLevel;
    settings.pixscale = kPixscale;
    settings.format = L"gif";
    const GifSource facts{platform::Utf8ToWide(source.string()), width, height,
                          static_cast<uint64_t>(timeline.images)};
    const auto args = BuildGifsicleArgs(facts, settings, ReadGifColourTableBits(source.string()),
                                        platform::Utf8ToWide(out.string()));
    EXPECT_EQ(giftest::RunProgram(GetGifsiclePath(), args), 0);
    return jobtest::ReadFile(out.string());
}

// Thirty images at 10 per second: one second of red, two of blue. gifsicle
// keeps two images, of one and two seconds.
fs::path MakeHeldPictures(const fs::path& path) {
    EXPECT_EQ(giftest::RunProgram(
                  "ffmpeg", {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "color=c=red:s=64x48:r=10:d=1[a];color=c=blue:s=64x48:r=10:d=2[b];"
                             "[a][b]concat[out0]",
                             path.string()}),
              0);
    return path;
}

// Twenty 1x1 images of two colours, the same colour three times in a row
// at a time.
fs::path MakeTwoColours(const fs::path& path) {
    giftest::GifBytes gif(0x80);
    gif.ColourTable(0);
    for (int i = 0; i < 20; ++i) gif.GraphicControl(10).Image(i % 6 < 3 ? 0 : 1);
    gif.Trailer();
    jobtest::WriteFile(path.string(), gif.bytes());
    return path;
}

class GifResultsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    fhtest::TempDir dir_;
};

TEST_F(GifResultsTest, StillMomentsSucceedWithGifsiclesOwnBytes) {
    const fs::path in = dir_.path() / "in";
    const fs::path out = dir_.path() / "out";
    fs::create_directories(in);
    const std::vector<fs::path> sources = {MakeHeldPictures(in / "held.gif"),
                                           MakeTwoColours(in / "two.gif")};
    ASSERT_FALSE(HasFailure());
    const BatchOutcome run = RunGifBatch(out, sources, dir_.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.filename());
        const std::string line = LineOf(run.out, source);
        EXPECT_NE(line.find("state=4 "), std::string::npos) << line;
        const fs::path result = out / source.filename();
        const std::string direct = DirectOutput(source, dir_.path() / "direct.gif");
        EXPECT_EQ(jobtest::ReadFile(result.string()), direct);
        // Merged images: the measure must not have been their number.
        const GifTimeline written = ReadGifTimeline(result.string());
        const GifTimeline held = ReadGifTimeline(source.string());
        EXPECT_LT(written.images, held.images);
        EXPECT_EQ(written.delayCs, held.delayCs);
    }
}

TEST_F(GifResultsTest, ACutGifFails) {
    const fs::path in = dir_.path() / "in";
    const fs::path out = dir_.path() / "out";
    fs::create_directories(in);
    ASSERT_TRUE(giftest::MakeAnimatedGif((in / "whole.gif").string(), 96, 64, 10, 3.0));
    const std::string bytes = jobtest::ReadFile((in / "whole.gif").string());
    std::vector<fs::path> cut;
    for (const int percent : {50, 90, 99}) {
        cut.push_back(in / ("cut" + std::to_string(percent) + ".gif"));
        jobtest::WriteFile(cut.back().string(), bytes.substr(0, bytes.size() * percent / 100));
    }
    const BatchOutcome run = RunGifBatch(out, cut, dir_.path());
    EXPECT_EQ(run.exitCode, 1);
    for (const fs::path& source : cut) {
        SCOPED_TRACE(source.filename());
        const std::string line = LineOf(run.out, source);
        ASSERT_FALSE(line.empty()) << run.out;
        if (line.find("skipped") != std::string::npos) continue;  // turned away at the door
        EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
        EXPECT_NE(line.find("The source ends early"), std::string::npos) << line;
        EXPECT_FALSE(fs::exists(out / source.filename()));
    }
}

// A few bytes that claim a huge picture fail at once with a plain reason
// and leave no file: a huge screen is turned away by the analysis already,
// a huge image or one far out by the job. An image a little past its screen,
// common in real GIFs, still compresses.
TEST_F(GifResultsTest, PicturesBeyondTheBoundFailBeforeTheOptimiser) {
    using giftest::GifBytes;
    const fs::path in = dir_.path() / "in";
    const fs::path out = dir_.path() / "out";
    fs::create_directories(in);
    const std::string tooLarge =
        "state=12 .*Error Message: The picture is too large: a GIF can have at most 100 million "
        "pixels";
    struct Case {
        const char* name;
        std::string bytes;
        std::string line;  // a pattern of the row's line
    };
    const Case cases[] = {
        {"screen.gif", GifBytes(0x80, 20000, 20000).ColourTable(0).ImageIn({}).Trailer().bytes(),
         "skipped \\(The file is damaged or incomplete\\)"},
        {"image.gif",
         GifBytes(0x80).ColourTable(0).ImageIn({0, 0, 20000, 20000}, 1).Trailer().bytes(),
         tooLarge},
        {"far.gif", GifBytes(0x80).ColourTable(0).ImageIn({15000, 15000, 1, 1}).Trailer().bytes(),
         tooLarge},
        {"past.gif", GifBytes(0x80, 6, 6).ColourTable(0).ImageIn({2, 2, 6, 6}).Trailer().bytes(),
         "state=4 "},
    };
    std::vector<fs::path> sources;
    for (const Case& c : cases) {
        sources.push_back(in / c.name);
        jobtest::WriteFile(sources.back().string(), c.bytes);
    }
    const BatchOutcome run = RunGifBatch(out, sources, dir_.path());
    EXPECT_EQ(run.exitCode, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = LineOf(run.out, in / c.name);
        EXPECT_TRUE(std::regex_search(line, std::regex(c.line))) << line;
        EXPECT_EQ(fs::exists(out / c.name), c.line == "state=4 ");
    }
}

// A private mount namespace would need more than the test has; the mount is
// undone at the end either way.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=48k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST_F(GifResultsTest, AFullDiskIsNamedAndLeavesNoFile) {
    const fs::path in = dir_.path() / "in";
    const fs::path out = dir_.path() / "out";
    fs::create_directories(in);
    ASSERT_TRUE(giftest::MakeAnimatedGif((in / "big.gif").string(), 320, 240, 10, 4.0));
    const SmallDisk disk(out);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs CAP_SYS_ADMIN";
    const BatchOutcome run = RunGifBatch(out, {in / "big.gif"}, dir_.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string line = LineOf(run.out, in / "big.gif");
    EXPECT_NE(line.find("state=12 "), std::string::npos) << line;
    EXPECT_NE(line.find("disk"), std::string::npos) << line;
    EXPECT_EQ(line.find("ends early"), std::string::npos) << line;
    EXPECT_TRUE(fs::is_empty(out)) << "a half-written file was left";
}

}  // namespace
