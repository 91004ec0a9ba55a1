// The image converter on decoded frames of a real clip, fed the way the
// conversion's states feed it, with and without the hook's frame thinning.

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include "engine/video/image_convert.h"
#include "support/test_media.h"
#include "video_test_support.h"

namespace {

using videotest::ContextPtr;

// One rate setting for the real-clip test. expectedOut counts the slots of the reduced output grid
// that a 3 s clip covers.
struct RateCase {
    const char* name;
    double factor;    // output rate = source rate x factor
    bool hookThins;   // drop frames before the converter, as the conversion hook does
    int expectedOut;  // 90 frames at 30 fps in
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertRealClip : public ::testing::TestWithParam<RateCase> {};

TEST_P(ConvertRealClip, DeliversDistinctPicturesOnTheEncoderGrid) {
    const RateCase& c = GetParam();
    const AVRational sourceRate{30, 1};
    // av_d2q with a 1000 limit turns the factor into a rational: 0.5 becomes 1/2, giving 15 fps,
    // and 0.65 becomes 13/20, giving 39/2 = 19.5 fps.
    const AVRational outRate = av_mul_q(sourceRate, av_d2q(c.factor, 1000));
    // One output slot lasts 1 / outRate seconds, for example 1/15 s at half rate.
    const AVRational slot = av_inv_q(outRate);
    ContextPtr encoder = videotest::EncoderContext(640, 360, AV_PIX_FMT_YUV420P, outRate);

    MCImageConvertBase converter;
    bool initialised = false;
    // Starting at INT64_MIN lets the first frame with a real timestamp pass the thinning check.
    int64_t lastKeptSlot = INT64_MIN;
    std::vector<uint64_t> sent;
    std::vector<uint64_t> delivered;
    std::vector<int64_t> pts;
    MCFramePtr out(av_frame_alloc());
    // Drains every frame that is ready and checks why the drain stopped: EAGAIN while input is
    // still being fed, EOF after the flush.
    auto pull = [&](int endCode) {
        int result;
        while ((result = converter.GetFrameConvert(out.get())) == 0) {
            delivered.push_back(videotest::LumaHash(out.get()));
            pts.push_back(out->pts);
        }
        EXPECT_EQ(result, endCode);
    };
    ASSERT_TRUE(videotest::DecodeVideo(
        fhtest::MediaPath("main_640x360_30fps.mp4"),
        [&](AVFrame* frame, const AVCodecContext* decoder) {
            // The converter needs the decoder context, so it is set up only when the first decoded
            // frame arrives.
            if (!initialised) {
                ASSERT_EQ(converter.InitConvert(decoder, encoder.get(), -1), 0);
                initialised = true;
            }
            if (c.hookThins) {
                // Rounds the frame time to the nearest slot index, with halves going away from
                // zero. At half rate a frame at 1/30 s falls at 0.5 slots and goes to slot 1. A
                // frame at 2/30 s lands exactly on slot 1 and is dropped. AV_ROUND_PASS_MINMAX
                // passes INT64_MIN through, so a frame without a timestamp is dropped too.
                int64_t s = av_rescale_q_rnd(
                    frame->pts, decoder->pkt_timebase, slot,
                    static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
                // Keeps only the first frame of each slot, as the hook does.
                if (s <= lastKeptSlot) return;
                lastKeptSlot = s;
            }
            sent.push_back(videotest::LumaHash(frame));
            ASSERT_EQ(converter.SendFrameConvert(frame), 0);
            pull(AVERROR(EAGAIN));
        }));
    // A null frame ends the stream so the converter flushes whatever it still holds.
    ASSERT_EQ(converter.SendFrameConvert(nullptr), 0);
    pull(AVERROR_EOF);

    // At half rate, 89 x 0.5 = 44.5 rounds to 45, so slots 0 to 45 give 46 frames. At 0.65, 89 x
    // 0.65 = 57.85 rounds to 58, giving 59.
    EXPECT_EQ(static_cast<int>(delivered.size()), c.expectedOut);
    for (size_t i = 0; i < pts.size(); ++i) {
        // The i-th delivered frame must carry pts i, so the output is one frame per slot with no
        // gap and no repeat in time.
        EXPECT_EQ(pts[i], static_cast<int64_t>(i)) << "frame " << i;
    }
    for (size_t i = 1; i < delivered.size(); ++i) {
        // Neighbouring outputs must show different pictures, so no slot was filled by repeating
        // the one before.
        EXPECT_NE(delivered[i], delivered[i - 1]) << "picture repeated at " << i;
    }
    if (c.hookThins) {
        // With thinning already done upstream, the converter must pass each kept frame exactly
        // once and in order, neither dropping nor duplicating.
        EXPECT_EQ(delivered, sent);  // every kept picture, once, in order
    }
    EXPECT_TRUE(converter.error.message.empty()) << converter.error.message;
}

// 3 s at 30 fps: slots of the reduced grid 0 .. round(89 x factor).
INSTANTIATE_TEST_SUITE_P(Rates, ConvertRealClip,
                         ::testing::Values(RateCase{"factor_1", 1.0, false, 90},
                                           RateCase{"half_rate_thinned", 0.5, true, 46},
                                           RateCase{"half_rate_unthinned", 0.5, false, 46},
                                           RateCase{"level_30_thinned", 0.65, true, 59}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
