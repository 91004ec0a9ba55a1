// The settings-to-engine mapping of a video job.

#include <gtest/gtest.h>

#include "app/jobs/media_compress.h"
#include "engine/format_queries.h"

namespace {

// One row of the frame-rate table: the source rate, the compress level, and the factor the rate is
// expected to be scaled by.
struct RateCase {
    MCRational rate;
    int32_t level;
    double factor;
};

TEST(ConvertParamMappingTest, FrameRateIsBroughtTowardsFifteen) {
    // The cases follow target = 15 + (rate − 15) × level / 100 and factor = target / rate: 30 fps
    // at level 30 gives 15 + 15 × 0.3 = 19.5, so 0.65; a zero denominator counts as an unknown
    // rate and is kept.
    const RateCase cases[] = {
        {{15, 1}, 30, 1.0},   // at 15 fps or below the rate is kept
        {{10, 1}, 30, 1.0},   //
        {{30, 1}, 30, 0.65},  // 19.5 fps
        {{60, 1}, 0, 0.25},   // 15 fps
        {{60, 1}, 100, 1.0},  // full level keeps the rate
        {{30000, 1001}, 30, (15 + (30000.0 / 1001 - 15) * 0.3) / (30000.0 / 1001)},
        {{30, 0}, 30, 1.0},  // unknown rate
        {{0, 0}, 30, 1.0},   //
    };
    for (const RateCase& c : cases) {
        ItemFileList::Facts facts;
        facts.frameRate = c.rate;
        CompressParam settings;
        settings.compresslevel = c.level;
        // The tolerance allows for the 30000/1001 case, whose expected factor is itself computed
        // in floating point.
        EXPECT_NEAR(BuildConvertParam(facts, settings).frameRateFactor, c.factor, 1e-9)
            << c.rate.num << "/" << c.rate.den << " at " << c.level;
    }
}

TEST(ConvertParamMappingTest, EncoderModeSetsPresetAndTune) {
    using Options = std::map<std::string, std::string>;
    // Modes 0 to 2 each pick a preset, and 0 and 2 a tune as well; a mode outside that range,
    // above or below, adds no options.
    const std::pair<int32_t, Options> cases[] = {
        {0, {{"preset", "veryfast"}, {"tune", "zerolatency"}}},
        {1, {{"preset", "medium"}}},
        {2, {{"preset", "veryslow"}, {"tune", "film"}}},
        {5, {}},
        {-1, {}},
    };
    for (const auto& [cmode, options] : cases) {
        CompressParam settings;
        settings.cmode = cmode;
        EXPECT_EQ(BuildConvertParam({}, settings).videoOptions, options) << cmode;
    }
}

TEST(ConvertParamMappingTest, FixedFieldsAndRates) {
    ItemFileList::Facts facts;
    // A source rate above 128 is capped at 128; the later pass with 96 shows that a lower rate
    // passes unchanged.
    facts.audioBitRate = 320;
    facts.hasSubtitle = true;
    CompressParam settings;
    settings.bitrate = 1234;
    settings.hwaccel = false;

    const MCConvertParam param = BuildConvertParam(facts, settings);
    EXPECT_DOUBLE_EQ(param.audioBitRate, 128.0);
    EXPECT_TRUE(param.keepSubtitle);
    EXPECT_FALSE(param.useHwEncoder);
    // The setting is in thousands: 1234 becomes 1234000.
    EXPECT_EQ(param.videoBitRate, 1234000);
    EXPECT_EQ(param.sampleRate, 44100);
    EXPECT_EQ(param.progressInterval, 10);
    EXPECT_FALSE(param.allowStreamCopy);
    EXPECT_EQ(param.quality, 0);
    EXPECT_EQ(param.codecIds[0], FindEncoderId("libx264"));
    // Guards the line above, which would also pass if both sides were 0 because no encoder was
    // found.
    EXPECT_NE(param.codecIds[0], 0);
    EXPECT_EQ(param.width, -1);
    EXPECT_EQ(param.height, -1);
    EXPECT_TRUE(param.format.empty());

    facts.audioBitRate = 96;
    facts.hasSubtitle = false;
    settings.hwaccel = true;
    const MCConvertParam low = BuildConvertParam(facts, settings);
    EXPECT_DOUBLE_EQ(low.audioBitRate, 96.0);
    EXPECT_FALSE(low.keepSubtitle);
    EXPECT_TRUE(low.useHwEncoder);
}

}  // namespace
