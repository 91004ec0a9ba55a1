// A row's target bit rate and size estimate, as the main window, the file
// list, the settings dialogs and the headless batch all compute them, and
// what a job is expected to write.

#include "app/rows/row_estimate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/rows/file_analy_queue.h"
#include "app/settings/out_param_manager.h"
#include "row_test_env.h"

namespace {

TEST(RowEstimate, CountsWholeSecondsOfTheLevelsShare) {
    const struct {
        const char* what;
        int64_t durationUs;
        int64_t videoKbps;
        int64_t audioKbps;
        int32_t level;
        int64_t bitrate;  // kbit/s
        const wchar_t* size;
    } cases[] = {
        {"10 s at half of 2000 kbit/s with 128 kbit/s sound", 10000000, 2000, 128, 50, 1000,
         L"1.34MB"},
        // Over the exact 10.92 s it would be 310.59KB.
        {"10.92 s counts as 10 s", 10920000, 210, 128, 50, 105, L"284.42KB"},
        {"59.99 s counts as 59 s", 59990000, 210, 128, 50, 105, L"1.64MB"},
        {"half a second counts nothing", 500000, 210, 128, 50, 105, L"0.00B"},
        {"an unknown duration gives no size", ItemFileList::kUnknownDurationUs, 210, 128, 50, 105,
         L"0.00B"},
        {"no video rate leaves the sound", 10920000, 0, 128, 50, 0, L"156.25KB"},
        // 1234 × 33 % is 407.22 kbit/s: the record keeps 407, the estimate the whole share.
        {"a share below one kbit/s still counts", 10000000, 1234, 0, 33, 407, L"497.09KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CompressParam session;
        session.compresslevel = c.level;
        session.cmode = 2;
        session.format = L"";
        ItemFileList::Facts facts;
        facts.durationUs = c.durationUs;
        facts.videoBitRate = c.videoKbps;
        facts.audioBitRate = c.audioKbps;
        const CompressParam param = MakeRowParam(session, facts);
        EXPECT_EQ(param.bitrate, c.bitrate);
        EXPECT_EQ(param.sizetext, c.size);
        EXPECT_EQ(param.compresslevel, c.level) << "the rest is the session's";
        EXPECT_EQ(param.cmode, 2);
        EXPECT_EQ(param.format, L"");
    }
}

// What a job is expected to write, which sizes the room it asks for: a video
// by the estimate at its record's rate, a GIF by its source's size, nothing
// known before the analysis.
class JobEstimateTest : public rowtest::PrivateHomeTest {};

TEST_F(JobEstimateTest, AVideoByItsRateAGifByItsSourceNothingBeforeTheAnalysis) {
    const struct {
        const char* what;
        int32_t session;
        const char* name;
        bool analysed;
        double seconds;
        std::optional<uint64_t> bytes;
    } cases[] = {
        // (1000 + 128) kbit/s over 10 s; the source's own 2000 kbit/s do not count.
        {"a video at its record's rate", kSessionVideo, "clip.mp4", true, 10.0, 1410000},
        // Part seconds count: 0.8 s is no unknown.
        {"a clip under a second", kSessionVideo, "short.mp4", true, 0.8, 112800},
        {"a second and a part", kSessionVideo, "part.mp4", true, 1.25, 176250},
        {"a GIF by its source's size", kSessionGif, "anim.gif", true, 10.0, 50000},
        {"a video not analysed yet", kSessionVideo, "later.mp4", false, 10.0, std::nullopt},
        {"a video of unknown length", kSessionVideo, "endless.mp4", true, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool gif = c.session == kSessionGif;
        MCMediaInfo info;
        info.formatName = gif ? L"gif" : L"mov,mp4,m4a,3gp,3g2,mj2";
        info.duration = c.seconds;
        info.fileSize = 50000;
        info.hasVideo = true;
        info.video.width = 320;
        info.video.height = 240;
        info.video.bitRate = gif ? 0 : 2000;
        info.hasAudio = !gif;
        info.audio.bitRate = gif ? 0 : 128;
        info.audio.channels = gif ? 0 : 2;
        AnalyServices services;
        services.createConverter = [] { return AnalyServices::ConverterPtr(nullptr, nullptr); };
        services.openMedia = [info](const std::string&) {
            return std::make_unique<MCMediaInfo>(info);
        };
        services.countFrames = [](const std::string&) { return int64_t{25}; };
        ItemFileList::Ptr row =
            ItemFileList::Create(rowtest::W(MakeSource(c.name, 50000)), nullptr, false, services);
        FileAnalyQueue queue;
        if (c.analysed) queue.AnalyzeNow(row.get());
        CompressParam param;
        param.bitrate = 1000;
        EXPECT_EQ(EstimateJobBytes(c.session, *row, param), c.bytes);
    }
}

}  // namespace
