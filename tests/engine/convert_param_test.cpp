/*
 * Checks the default state of MCConvertParam and its nested effect settings, and that a copied
 * parameter set owns its own effect arguments and metadata tags. It also checks two pure helpers
 * through case tables. QualityToCrf maps a quality level to a CRF string. RotatedDisplaySize turns
 * a coded size, a sample aspect ratio and a rotation into the size that is shown. Each
 * parameterised suite names its cases for gtest through a PrintTo overload and a name lambda.
 */
#include "engine/convert_param.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/mc_rational.h"
#include "engine/param_rules.h"

namespace {

// The defaults the test demands: every stream kept, no subtitle burn-in, stream copy allowed, -1
// in each size, rate and audio setting, and 1.0 in every rate factor and effect gain.
TEST(ConvertParam, DefaultsCarryEveryStreamAndChangeNothing) {
    const MCConvertParam p;
    EXPECT_TRUE(p.format.empty());
    EXPECT_TRUE(p.useHwEncoder && p.keepVideo && p.keepAudio && p.keepSubtitle);
    EXPECT_FALSE(p.burnSubtitle);
    EXPECT_TRUE(p.allowStreamCopy);
    EXPECT_EQ(p.quality, 2);
    // Default level 2 gives CRF "23", the same row the QualityCrf table checks.
    EXPECT_STREQ(QualityToCrf(p.quality), "23");
    EXPECT_EQ(p.width, -1);
    EXPECT_EQ(p.height, -1);
    EXPECT_EQ(p.flacCompression, -1);
    EXPECT_EQ(p.audioBitRate, -1.0);
    EXPECT_EQ(p.sampleRate, -1);
    EXPECT_EQ(p.channels, -1);
    EXPECT_EQ(p.frameRateFactor, 1.0);
    EXPECT_EQ(p.progressInterval, 1);
    EXPECT_TRUE(p.copyErrorsFatal);
    EXPECT_TRUE(p.shiftToZero);
    // Each stream kind starts with codec id 0 and stream index -1.
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        EXPECT_EQ(p.codecIds[kind], 0);
        EXPECT_EQ(p.streamIndexes[kind], -1);
    }
    // The default output rate is 0/1, which is not the 0/0 that a value-initialised MCRational
    // gives below.
    EXPECT_EQ(p.outputFrameRate.num, 0);
    EXPECT_EQ(p.outputFrameRate.den, 1);

    const MCEffectParam& e = p.effect;
    EXPECT_EQ(e.speed, 1.0);
    EXPECT_EQ(e.contrast, 1.0);
    EXPECT_EQ(e.saturation, 1.0);
    EXPECT_EQ(e.volume, 1.0);
    EXPECT_EQ(e.mixVolume, 1.0);
    EXPECT_EQ(e.mixEnd, INT64_MAX);
    EXPECT_EQ(e.cropX, -1);
    EXPECT_TRUE(e.keepAspect);
    EXPECT_TRUE(e.gifPal8Select);
    EXPECT_FALSE(e.reverse);
    EXPECT_TRUE(e.userChain.balance.empty());
    EXPECT_TRUE(e.effects.empty());
    // This pins down the value-initialised MCRational as {0, 0}, so it can be told apart from
    // outputFrameRate's 0/1.
    EXPECT_EQ(MCRational{}, (MCRational{0, 0}));
}

// Changes to a copy's effect arguments and metadata tags must leave the source's values as they
// were.
TEST(ConvertParam, CopiesOwnTheirEffectArguments) {
    MCConvertParam original;
    MCAudioEffectItem speed;
    speed.type = 5;
    speed.args.SetFloat("sox_ratio", 1.5f);
    original.effect.effects.push_back(speed);
    original.metadataTags.tags[L"TITLE"] = L"标题";

    MCConvertParam copy = original;
    copy.effect.effects[0].args.SetFloat("sox_ratio", 2.0f);
    copy.effect.effects[0].args.SetString("mix_file_name", "/tmp/a.mp3");
    copy.metadataTags.tags[L"TITLE"] = L"other";

    // The original still holds 1.5 and has no mix_file_name key, although the copy changed both.
    EXPECT_EQ(original.effect.effects[0].args.Get<float>("sox_ratio"), 1.5f);
    EXPECT_FALSE(original.effect.effects[0].args.Has("mix_file_name"));
    EXPECT_EQ(original.metadataTags.tags[L"TITLE"], L"标题");
    EXPECT_EQ(copy.effect.effects[0].args.Get<float>("sox_ratio"), 2.0f);
    // A value is read back only with the type it was stored with.
    EXPECT_EQ(copy.effect.effects[0].args.Get<int32_t>("sox_ratio"), std::nullopt);

    // After CopyFrom the whole effect settings compare equal again, so the mix_file_name key that
    // was added to the copy no longer makes them differ.
    copy.effect.effects[0].args.CopyFrom(original.effect.effects[0].args);
    EXPECT_EQ(copy.effect, original.effect);
}

// One row of the quality table: the input level and its expected CRF string, or nullptr where no
// CRF may come back.
struct CrfCase {
    int32_t quality;
    const char* crf;
};

// Gives gtest a short label for the case in failure output instead of a raw byte dump.
void PrintTo(const CrfCase& c, std::ostream* os) {
    *os << "quality_" << c.quality;
}

class QualityCrf : public ::testing::TestWithParam<CrfCase> {};

TEST_P(QualityCrf, MapsLevelToCrf) {
    const char* crf = QualityToCrf(GetParam().quality);
    // A null expectation is compared as a pointer, because EXPECT_STREQ is used only where a
    // string is expected.
    if (GetParam().crf == nullptr) {
        EXPECT_EQ(crf, nullptr);
    } else {
        EXPECT_STREQ(crf, GetParam().crf);
    }
}

// Levels 0 and -1 give no CRF. Levels 1, 2 and 3 give 17, 23 and 29, and level 9, above that
// range, still gives 29.
INSTANTIATE_TEST_SUITE_P(Cases, QualityCrf,
                         ::testing::Values(CrfCase{-1, nullptr}, CrfCase{0, nullptr},
                                           CrfCase{1, "17"}, CrfCase{2, "23"}, CrfCase{3, "29"},
                                           CrfCase{9, "29"}),
                         [](const auto& test) {
                             // Test names allow no minus sign, so a negative level is spelled out:
                             // -1 becomes "minus_1".
                             const int q = test.param.quality;
                             return q < 0 ? "minus_" + std::to_string(-q) : std::to_string(q);
                         });

// The coded size, the sample aspect ratio and the rotation in degrees, with the display size
// expected back.
struct SizeCase {
    const char* name;
    int32_t width;
    int32_t height;
    AVRational sar;
    int32_t rotation;
    MCSize expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class DisplaySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DisplaySize, AppliesAspectAndRotation) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(RotatedDisplaySize(c.width, c.height, c.sar, c.rotation), c.expected);
}

// Traced cases: 720 wide at 4:3 gives 720*4/3 = 960 by 480, and a 90 degree turn swaps that to
// 480x960. An unset or negative ratio counts as square. 45 degrees on 100x100 gives the bounding
// box 100*sqrt(2), about 141. A zero width gives {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplaySize,
    ::testing::Values(SizeCase{"square_pixels", 640, 360, {1, 1}, 0, {640, 360}},
                      SizeCase{"unset_sar", 640, 360, {0, 1}, 0, {640, 360}},
                      SizeCase{"negative_sar", 640, 360, {-4, 3}, 0, {640, 360}},
                      SizeCase{"rotated_90", 640, 360, {0, 1}, 90, {360, 640}},
                      SizeCase{"rotated_180", 640, 360, {0, 1}, 180, {640, 360}},
                      SizeCase{"rotated_270", 640, 360, {0, 1}, 270, {360, 640}},
                      SizeCase{"rotated_minus_90", 320, 180, {1, 1}, -90, {180, 320}},
                      SizeCase{"wide_pixels", 720, 480, {4, 3}, 0, {960, 480}},
                      SizeCase{"wide_pixels_rotated", 720, 480, {4, 3}, 90, {480, 960}},
                      SizeCase{"diagonal", 100, 100, {1, 1}, 45, {141, 141}},
                      SizeCase{"no_size", 0, 360, {1, 1}, 0, {0, 0}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
