/*
 * Tests the helpers that fit output settings to an FFmpeg encoder. Sample-rate and channel-count
 * lists come back ascending, with engine defaults where the encoder lists none. PickAtLeast
 * chooses from a sorted list, and FitAudioToCodec adjusts bit rate, sample rate and channels in
 * place per codec. PickSampleFormat chooses by sample size, and NearestSupportedFrameRate snaps to
 * the encoder's frame-rate list. Encoders missing from the linked FFmpeg are skipped rather than
 * failed, and each parameterised suite names its cases with a lambda plus PrintTo, so failures
 * show a readable case name.
 */
#include "engine/codec/codec_capabilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// avcodec_find_encoder_by_name returns null for an encoder not built in, which the list tests turn
// into a skip.
const AVCodec* Encoder(const char* name) {
    return avcodec_find_encoder_by_name(name);
}

// Sample rates and channel counts per real encoder.
struct ListCase {
    const char* encoder;
    std::vector<int> sampleRates;
    std::vector<int> channelCounts;
};

// Found by googletest through argument-dependent lookup in this namespace; it prints the encoder
// name instead of a raw byte dump of the struct.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.encoder;
}

class EncoderLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(EncoderLists, AscendingEngineLists) {
    const ListCase& c = GetParam();
    const AVCodec* encoder = Encoder(c.encoder);
    // GTEST_SKIP returns from the test body, so nothing below runs with a null encoder.
    if (encoder == nullptr) GTEST_SKIP() << c.encoder << " is not built into this FFmpeg";
    EXPECT_EQ(SupportedSampleRates(encoder), c.sampleRates);
    EXPECT_EQ(SupportedChannelCounts(encoder), c.channelCounts);
    // The string overload looks the encoder up by name and must give the same counts as the
    // pointer overload.
    EXPECT_EQ(SupportedChannelCounts(std::string(c.encoder)), c.channelCounts);
}

// Shared by pcm_s16le and flac, whose expected lists are identical.
const std::vector<int> kPcmRates{8000,  11025, 16000,  22050,  44100,  48000,
                                 88200, 96000, 176400, 192000, 352800, 384000};
const std::vector<int> kOneToEight{1, 2, 3, 4, 5, 6, 7, 8};

INSTANTIATE_TEST_SUITE_P(
    Encoders, EncoderLists,
    ::testing::Values(
        ListCase{"libopencore_amrnb", {8000}, {1}},
        ListCase{"ac3", {32000, 44100, 48000}, {1, 2, 3, 4, 5, 6}},
        ListCase{"wmav2", {8000, 11025, 16000, 22050, 44100, 48000}, {1, 2}},
        ListCase{"mp2", {16000, 22050, 24000, 32000, 44100, 48000}, {1, 2}},
        // aac lists no layouts in this FFmpeg, so the engine's default counts apply.
        ListCase{"aac", {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000}, {1, 2}},
        ListCase{"libvorbis",
                 {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000},
                 {1, 2}},
        ListCase{"pcm_s16le", kPcmRates, kOneToEight}, ListCase{"flac", kPcmRates, kOneToEight},
        // FFmpeg's own list, sorted.
        ListCase{
            "libmp3lame", {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}, {1, 2}},
        ListCase{"libopus", {8000, 12000, 16000, 24000, 48000}, {1, 2, 5, 6, 7, 8}},
        // No list of its own: the engine's default rates.
        ListCase{"wmav1", {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000}, {1, 2}}),
    [](const auto& test) { return std::string(test.param.encoder); });

// A null encoder and an unknown name both give empty lists, while the overload taking no encoder
// gives the fixed defaults 32000, 44100 and 48000.
TEST(EncoderLists, NullAndUnknownEncodersGiveNothing) {
    EXPECT_TRUE(SupportedSampleRates(nullptr).empty());
    EXPECT_TRUE(SupportedChannelCounts(nullptr).empty());
    EXPECT_TRUE(SupportedChannelCounts(std::string("no_such_encoder")).empty());
    EXPECT_EQ(SupportedSampleRates(), (std::vector<int>{32000, 44100, 48000}));
}

struct PickCase {
    const char* name;
    std::vector<int> list;
    int wanted;
    int picked;
};

void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.name;
}

class PickAtLeastCases : public ::testing::TestWithParam<PickCase> {};

// The cases show the rule: the smallest entry at or above wanted, e.g. 4 in {1, 2, 5, 6} gives 5.
// Above every entry gives the last entry, and an empty list returns wanted itself.
TEST_P(PickAtLeastCases, Picks) {
    EXPECT_EQ(PickAtLeast(GetParam().list, GetParam().wanted), GetParam().picked);
}

INSTANTIATE_TEST_SUITE_P(Cases, PickAtLeastCases,
                         ::testing::Values(PickCase{"empty_gives_wanted", {}, 5, 5},
                                           PickCase{"exact", {1, 2, 5, 6}, 2, 2},
                                           PickCase{"next_above", {1, 2, 5, 6}, 4, 5},
                                           PickCase{"all_below_gives_last", {1, 2}, 6, 2},
                                           PickCase{"zero_gives_first", {1, 2}, 0, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

struct FitCase {
    const char* name;
    int codec;
    int64_t bitRate;
    int sampleRate;
    int channels;
    int64_t fittedBitRate;
    int fittedSampleRate;
    int fittedChannels;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitAudio : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitAudio, FitsRatesToTheCodec) {
    const FitCase& c = GetParam();
    int64_t bitRate = c.bitRate;
    int sampleRate = c.sampleRate;
    int channels = c.channels;
    // All three values are in-out: the codec's limits are applied to them through the pointers.
    FitAudioToCodec(c.codec, &bitRate, &sampleRate, &channels);
    EXPECT_EQ(bitRate, c.fittedBitRate);
    EXPECT_EQ(sampleRate, c.fittedSampleRate);
    EXPECT_EQ(channels, c.fittedChannels);
}

// AMR-NB is forced to 8000 Hz mono. MP2 rises to the next listed bit rate, e.g. 100000 to 112000
// or 8000 to 32000, and is capped at 384000 at 48000 Hz, but at 22050 Hz 192000 drops to 160000.
// MP3 moves the sample rate into a band set by the bit rate, e.g. 24000 bps forces 8000 Hz. AC-3
// at 32000 bps lowers 48000 Hz to 32000 Hz and six channels to four, and AAC passes through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitAudio,
    ::testing::Values(
        FitCase{"amrnb_mono_8k", AV_CODEC_ID_AMR_NB, 12200, 44100, 2, 12200, 8000, 1},
        // MP2: the sample rate stays; the bit rate becomes one its version lists.
        FitCase{"mp2_100k_keeps_its_sample_rate", AV_CODEC_ID_MP2, 100000, 44100, 2, 112000, 44100,
                2},
        FitCase{"mp2_192k_stays", AV_CODEC_ID_MP2, 192000, 44100, 2, 192000, 44100, 2},
        FitCase{"mp2_8k_rises_to_mpeg1s_lowest", AV_CODEC_ID_MP2, 8000, 44100, 2, 32000, 44100, 2},
        FitCase{"mp2_capped_at_384k", AV_CODEC_ID_MP2, 500000, 48000, 2, 384000, 48000, 2},
        FitCase{"mp2_192k_at_22050_takes_mpeg2s_highest", AV_CODEC_ID_MP2, 192000, 22050, 1, 160000,
                22050, 1},
        FitCase{"mp2_100k_at_16000", AV_CODEC_ID_MP2, 100000, 16000, 1, 112000, 16000, 1},
        FitCase{"mp2_mono_source_rate_at_44100", AV_CODEC_ID_MP2, 69000, 44100, 1, 80000, 44100, 1},
        FitCase{"mp2_144k_at_22050_stays", AV_CODEC_ID_MP2, 144000, 22050, 2, 144000, 22050, 2},
        // MP3 sample-rate bands by bit rate.
        FitCase{"mp3_128k_raises_8000", AV_CODEC_ID_MP3, 128000, 8000, 2, 128000, 16000, 2},
        FitCase{"mp3_144k_caps_at_24000", AV_CODEC_ID_MP3, 144000, 48000, 2, 144000, 24000, 2},
        FitCase{"mp3_24k_caps_at_8000", AV_CODEC_ID_MP3, 24000, 44100, 2, 24000, 8000, 2},
        FitCase{"mp3_48k_caps_at_32000", AV_CODEC_ID_MP3, 48000, 44100, 2, 48000, 32000, 2},
        FitCase{"mp3_64k_any_rate", AV_CODEC_ID_MP3, 64000, 8000, 2, 64000, 8000, 2},
        FitCase{"mp3_200k_raises_to_32000", AV_CODEC_ID_MP3, 200000, 22050, 2, 200000, 32000, 2},
        FitCase{"mp3_128k_keeps_44100", AV_CODEC_ID_MP3, 128000, 44100, 2, 128000, 44100, 2},
        // AC-3: a bit rate not above the sample rate, then few channels at low rates.
        FitCase{"ac3_32k", AV_CODEC_ID_AC3, 32000, 48000, 6, 32000, 32000, 4},
        FitCase{"ac3_40k", AV_CODEC_ID_AC3, 40000, 48000, 6, 40000, 32000, 6},
        FitCase{"ac3_192k_unchanged", AV_CODEC_ID_AC3, 192000, 48000, 6, 192000, 48000, 6},
        FitCase{"aac_unchanged", AV_CODEC_ID_AAC, 100, 7350, 7, 100, 7350, 7}),
    [](const auto& test) { return std::string(test.param.name); });

// The list ends at AV_SAMPLE_FMT_NONE, and matching is by bytes per sample, not layout: planar
// S16P gives packed S16, FLTP gives FLT, and four-byte S32 gives FLT.
TEST(PickSampleFormat, SameSizeThenLargerThenFirst) {
    constexpr AVSampleFormat list[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    EXPECT_EQ(PickSampleFormat(list, AV_SAMPLE_FMT_FLT), AV_SAMPLE_FMT_FLT);
    EXPECT_EQ(PickSampleFormat(list, AV_SAMPLE_FMT_S16P), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(PickSampleFormat(list, AV_SAMPLE_FMT_FLTP), AV_SAMPLE_FMT_FLT);
    EXPECT_EQ(PickSampleFormat(list, AV_SAMPLE_FMT_S32), AV_SAMPLE_FMT_FLT);
    // Nothing of one byte: the last larger one.
    EXPECT_EQ(PickSampleFormat(list, AV_SAMPLE_FMT_U8), AV_SAMPLE_FMT_FLT);
    // Nothing of eight bytes or more: the first.
    EXPECT_EQ(PickSampleFormat(list, AV_SAMPLE_FMT_DBL), AV_SAMPLE_FMT_S16);
    // With no list at all, the requested format comes back unchanged.
    EXPECT_EQ(PickSampleFormat(nullptr, AV_SAMPLE_FMT_DBL), AV_SAMPLE_FMT_DBL);
}

struct RateCase {
    const char* name;
    const char* encoder;
    AVRational rate;
    AVRational nearest;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class NearestFrameRate : public ::testing::TestWithParam<RateCase> {};

// Nearest by distance: 29 is 0.03 from 30000/1001 and so beats 30, and 49/2 = 24.5 ties between 24
// and 25 and takes 25. Rates beyond the list take its end, and an encoder with no list, or a null
// one, leaves the rate as given.
TEST_P(NearestFrameRate, SnapsToTheEncodersList) {
    const RateCase& c = GetParam();
    const AVRational got =
        NearestSupportedFrameRate(c.encoder != nullptr ? Encoder(c.encoder) : nullptr, c.rate);
    EXPECT_EQ(got.num, c.nearest.num);
    EXPECT_EQ(got.den, c.nearest.den);
}

// mpeg1video lists 24000/1001, 24, 25, 30000/1001, 30, 50, 60000/1001, 60, 15, 5, 10, 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearestFrameRate,
    ::testing::Values(RateCase{"listed", "mpeg1video", {25, 1}, {25, 1}},
                      RateCase{"nearer_above", "mpeg1video", {29, 1}, {30000, 1001}},
                      RateCase{"nearer_below", "mpeg1video", {51, 1}, {50, 1}},
                      RateCase{"tie_goes_up", "mpeg1video", {49, 2}, {25, 1}},
                      RateCase{"only_below", "mpeg1video", {100, 1}, {60, 1}},
                      RateCase{"only_above", "mpeg1video", {1, 1}, {5, 1}},
                      RateCase{"no_list_unchanged", "libx264", {7, 3}, {7, 3}},
                      RateCase{"null_unchanged", nullptr, {7, 3}, {7, 3}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
