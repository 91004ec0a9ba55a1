// The audio converter on real chains: formats in and out, exact frame sizes,
// timestamps, mid-stream changes, effects, gap filling and the end of input.

#include "engine/audio/audio_convert.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "audio_test_frames.h"
#include "engine/audio/audio_effect_param.h"
#include "support/test_media.h"

namespace {

using audiotest::Collected;
using audiotest::ContextPtr;
using audiotest::FramePtr;
using audiotest::Tone;

// Builds libavutil's default native-order layout for the channel count, such as mono for 1, stereo
// for 2 and 5.1 for 6, so the layout carries a speaker mask.
AVChannelLayout DefaultLayout(int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout;
}

// Gives a layout that only states a channel count and has no speaker positions. The converter then
// has no mask to map channels by, which the 10-channel test and the 2-to-6 change rely on.
AVChannelLayout UnknownLayout(int channels) {
    AVChannelLayout layout{};
    layout.order = AV_CHANNEL_ORDER_UNSPEC;
    layout.nb_channels = channels;
    return layout;
}

// Drives a converter the way the streaming states do and keeps what comes out.
class Driver {
public:
    // Only a reference is kept, so the converter must outlive the Driver.
    explicit Driver(MCAudioConvertBase& converter) : converter_(converter) {}

    // Runs after the frame is recorded in `out` and before it is unreferenced, so a callback must
    // not keep the frame.
    std::function<void(AVFrame&)> onFrame;  // sees every frame handed out
    // Applied after the frame is built and before it is sent. It only affects frames fed after it
    // is assigned; AudioMidStreamChange sets it between its two Feed calls.
    std::function<void(AVFrame&)> tweak;    // changes every frame fed
    Collected out;

    // Sends `total` samples in frames of `piece` samples; the timestamps
    // start at ptsStart (input samples) and follow the samples.
    void Feed(AVSampleFormat format, int rate, const AVChannelLayout& layout, int64_t total,
              int piece, int64_t ptsStart, Tone tone = {}) {
        // The last piece may be short. For example, total 22050 with piece 1000 sends 22 frames of
        // 1000 and one of 50. Timestamps are ptsStart + done, so they count input-rate samples
        // without gaps.
        for (int64_t done = 0; done < total; done += piece) {
            const int samples = static_cast<int>(std::min<int64_t>(piece, total - done));
            FramePtr frame = audiotest::MakeToneFrame(format, rate, layout, samples,
                                                      ptsStart + done, tone, ptsStart + done);
            // An ASSERT inside a void helper only leaves this helper, not the test. The failure is
            // recorded and the calling test carries on.
            ASSERT_TRUE(frame);
            if (tweak) tweak(*frame);
            Send(frame.get());
        }
    }

    // Draining after every send records frames in the order they become available, and onFrame
    // sees them one by one.
    void Send(AVFrame* frame) {
        ASSERT_EQ(converter_.SendFrameConvert(frame), 0);
        Pull();
    }

    // The loop ends only on EAGAIN. Any other nonzero result, including AVERROR_EOF before Finish,
    // fails the assertion and leaves the loop.
    void Pull() {
        for (;;) {
            const int ret = converter_.GetFrameConvert(frame_.get());
            if (ret == AVERROR(EAGAIN)) return;
            ASSERT_EQ(ret, 0);
            Take();
        }
    }

    // After FlushConvert the buffered tail is drained until AVERROR_EOF. The last check requires
    // EOF to stay EOF on a further call instead of producing more frames.
    void Finish() {
        converter_.FlushConvert();
        for (;;) {
            const int ret = converter_.GetFrameConvert(frame_.get());
            if (ret == AVERROR_EOF) break;
            ASSERT_EQ(ret, 0);
            Take();
        }
        EXPECT_EQ(converter_.GetFrameConvert(frame_.get()), AVERROR_EOF);
    }

private:
    // The frame is unreferenced after recording so the same AVFrame can be passed to the next
    // GetFrameConvert.
    void Take() {
        out.Add(*frame_);
        if (onFrame) onFrame(*frame_);
        av_frame_unref(frame_.get());
    }

    MCAudioConvertBase& converter_;
    // A single frame object is reused for every receive; Take empties it between calls.
    FramePtr frame_{av_frame_alloc()};
};

// Each frame's pts must equal the previous pts plus the previous frame's sample count, for example
// 0 with 1024 samples, then 1024. Output timestamps therefore count output samples with no holes
// or overlaps. Zero or one frame passes trivially.
void ExpectBackToBack(const Collected& out) {
    for (size_t i = 1; i < out.pts.size(); ++i) {
        ASSERT_EQ(out.pts[i], out.pts[i - 1] + out.sizes[i - 1]) << "frame " << i;
    }
}

// Output frequency of channel 0 over [from, to), from its sign changes.
double Frequency(const Collected& out, int rate, int64_t from, int64_t to) {
    // A sine crosses zero twice per period, hence the division by 2. For example, 440 Hz over
    // 22050 samples at 44100 Hz gives 440 crossings, and 440 * 44100 / 2 / 22050 = 440. `to` must
    // be greater than `from`.
    return static_cast<double>(out.Crossings(from, to)) * rate / 2.0 /
           static_cast<double>(to - from);
}

// ---------------------------------------------------------------------------
// Format matrix: every input format into every encoder of the road.

struct MatrixCase {
    int rate;
    int channels;
    AVSampleFormat format;
};

// Gives readable parameter names and also builds the suite's test names, such as 44100Hz_2ch_s16.
void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << c.rate << "Hz_" << c.channels << "ch_" << av_get_sample_fmt_name(c.format);
}

// One real encoder: its name, the rate it is opened at and the most channels it is given. Inputs
// with more channels get `std::min`, so 6-channel input into libmp3lame must be downmixed to 2.
struct EncoderRow {
    const char* name;
    int rate;
    int maxChannels;
};

// The rates are 44100 and 48000 only, so most matrix inputs also need resampling.
constexpr EncoderRow kEncoders[] = {
    {"aac", 44100, 8},
    {"libmp3lame", 44100, 2},
    {"libopus", 48000, 8},
    {"ac3", 48000, 6},
};

class AudioFormatMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(AudioFormatMatrix, NoLostSamplesExactFramesContinuingTimestamps) {
    const MatrixCase& in = GetParam();
    const AVChannelLayout inLayout = DefaultLayout(in.channels);
    const int64_t inSamples = in.rate / 2;  // 0.5 s
    // The start is measured in input samples. The first output pts must be it rescaled to the
    // encoder rate, for example 8000 Hz into libopus: 2000 becomes 12000.
    const int64_t inStart = in.rate / 4;    // the stream starts at 0.25 s

    // Every encoder row gets a fresh decoder context, converter and Driver, so no state carries
    // between rows.
    for (const EncoderRow& row : kEncoders) {
        SCOPED_TRACE(row.name);
        ContextPtr encoder =
            audiotest::OpenEncoder(row.name, row.rate, std::min(in.channels, row.maxChannels));
        // If the library lacks this encoder, the whole case fails here rather than being skipped.
        ASSERT_TRUE(encoder) << "encoder not available";
        ContextPtr decoder = audiotest::MakeFormatContext(in.format, in.rate, in.channels);

        MCAudioConvertBase converter;
        // With -1 as the last argument, the output is expected to start at the first input frame's
        // rescaled pts, as checked below.
        ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
        // The converter must adopt the encoder's own frame size. onFrame then checks every frame,
        // including the flushed last one, for exactly that size, so the tail has to be padded.
        ASSERT_EQ(converter.FrameSize(), encoder->frame_size);

        Driver driver(converter);
        FramePtr packetHolder;
        AVPacket* packet = av_packet_alloc();
        // Packets are thrown away. Encoding only proves that the encoder accepts each converted
        // frame.
        auto drainPackets = [&] {
            while (avcodec_receive_packet(encoder.get(), packet) == 0) av_packet_unref(packet);
        };
        driver.onFrame = [&](AVFrame& frame) {
            EXPECT_EQ(frame.nb_samples, encoder->frame_size);
            EXPECT_EQ(frame.format, encoder->sample_fmt);
            EXPECT_EQ(frame.sample_rate, encoder->sample_rate);
            EXPECT_EQ(frame.ch_layout.nb_channels, encoder->ch_layout.nb_channels);
            // A nonzero result here means the frame's format, size or layout was rejected by the
            // real encoder.
            EXPECT_EQ(avcodec_send_frame(encoder.get(), &frame), 0);
            drainPackets();
        };
        // 1000-sample pieces are not a multiple of any of these encoders' frame sizes, so the
        // converter has to rebuffer across input frames.
        driver.Feed(in.format, in.rate, inLayout, inSamples, 1000, inStart);
        driver.Finish();
        // A null frame puts the encoder into draining so its remaining packets are flushed.
        EXPECT_EQ(avcodec_send_frame(encoder.get(), nullptr), 0);
        drainPackets();
        av_packet_free(&packet);

        const Collected& out = driver.out;
        ASSERT_FALSE(out.pts.empty());
        EXPECT_EQ(out.pts.front(), av_rescale(inStart, row.rate, in.rate));
        ExpectBackToBack(out);
        // Expected output length is the input length at the encoder rate. For example, 4000
        // samples at 8000 Hz into 44100 Hz gives 22050. Up to 2 samples may be lost to resampler
        // rounding, and up to one frame of padding may be added.
        const int64_t expected = av_rescale(inSamples, row.rate, in.rate);
        EXPECT_GE(out.Total(), expected - 2);
        EXPECT_LE(out.Total(), expected + encoder->frame_size);
        // The tone keeps its pitch and its level.
        const int64_t from = expected / 5;
        const int64_t to = expected * 4 / 5;
        EXPECT_NEAR(Frequency(out, row.rate, from, to), 440, 440 * 0.03);
        // The peak bound catches a tone that conversion lost or weakened badly.
        EXPECT_GT(out.Peak(from, to), 0.25);
    }
}

// 6 rates × 3 channel counts × 3 formats give 54 cases, and each runs against all four encoders.
std::vector<MatrixCase> MatrixCases() {
    std::vector<MatrixCase> cases;
    for (int rate : {8000, 11025, 22050, 44100, 48000, 96000}) {
        for (int channels : {1, 2, 6}) {
            for (AVSampleFormat format :
                 {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_U8}) {
                cases.push_back({rate, channels, format});
            }
        }
    }
    return cases;
}

// The parameter's PrintTo text becomes the test name, so it must stay made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, AudioFormatMatrix, ::testing::ValuesIn(MatrixCases()),
                         [](const auto& caseInfo) {
                             std::ostringstream name;
                             PrintTo(caseInfo.param, &name);
                             return name.str();
                         });

// ---------------------------------------------------------------------------
// A change of the incoming format in mid-stream.

struct Side {
    AVSampleFormat format;
    int rate;
    AVChannelLayout layout;
    // Frames say their layout is this mask, whatever their channel count.
    uint64_t claimedMask = 0;
};

struct ChangeCase {
    const char* name;
    Side first;
    Side second;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioMidStreamChange : public ::testing::TestWithParam<ChangeCase> {};

// The decoder context describes only the first part. The second part's different format, rate or
// layout reaches the converter only through the frames themselves.
TEST_P(AudioMidStreamChange, AudioKeepsFlowing) {
    const ChangeCase& c = GetParam();
    constexpr int kOutRate = 44100;
    ContextPtr decoder =
        audiotest::MakeFormatContext(c.first.format, c.first.rate, c.first.layout.nb_channels);
    // The fourth argument is the frame size. Decoder contexts omit it, and
    // EncoderWithoutFrameSizeGets2048 passes 0.
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kOutRate, 2, 1024);
    MCAudioConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);

    Driver driver(converter);
    // Half a second of each; the second part's timestamps continue in its rate.
    driver.Feed(c.first.format, c.first.rate, c.first.layout, c.first.rate / 2, 1024, 0);
    if (c.second.claimedMask != 0) {
        // Only the mask changes, while nb_channels stays at the real count. In
        // layout_disagreeing_with_count, 2-channel frames claim the 3-channel surround mask. The
        // lambda holds `c` by reference, which outlives the driver.
        driver.tweak = [&c](AVFrame& frame) { frame.ch_layout.u.mask = c.second.claimedMask; };
    }
    driver.Feed(c.second.format, c.second.rate, c.second.layout, c.second.rate / 2, 1024,
                c.second.rate / 2);
    driver.Finish();
    // An empty message means the converter recorded no error while handling the change.
    EXPECT_TRUE(converter.error.message.empty()) << converter.error.message;

    const Collected& out = driver.out;
    ExpectBackToBack(out);
    EXPECT_EQ(out.pts.front(), 0);
    // Nothing of the first part is dropped at the change.
    EXPECT_GE(out.Total(), kOutRate - 64);
    EXPECT_LE(out.Total(), kOutRate + 1024 + 64);
    // The window 0.6–0.9 s lies wholly in the second part, so tone and level are checked after the
    // change.
    EXPECT_GT(out.Peak(kOutRate * 6 / 10, kOutRate * 9 / 10), 0.25);
    EXPECT_NEAR(Frequency(out, kOutRate, kOutRate * 6 / 10, kOutRate * 9 / 10), 440, 440 * 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AudioMidStreamChange,
    ::testing::Values(ChangeCase{"sample_format_only",
                                 {AV_SAMPLE_FMT_S16, 44100, DefaultLayout(2)},
                                 {AV_SAMPLE_FMT_FLTP, 44100, DefaultLayout(2)}},
                      ChangeCase{"rate_only",
                                 {AV_SAMPLE_FMT_FLTP, 44100, DefaultLayout(2)},
                                 {AV_SAMPLE_FMT_FLTP, 22050, DefaultLayout(2)}},
                      ChangeCase{"stereo_to_mono",
                                 {AV_SAMPLE_FMT_S16, 48000, DefaultLayout(2)},
                                 {AV_SAMPLE_FMT_S16, 48000, DefaultLayout(1)}},
                      ChangeCase{"unknown_layout_2_to_6",
                                 {AV_SAMPLE_FMT_S16, 48000, UnknownLayout(2)},
                                 {AV_SAMPLE_FMT_S16, 48000, UnknownLayout(6)}},
                      ChangeCase{
                          "layout_disagreeing_with_count",
                          {AV_SAMPLE_FMT_FLTP, 44100, DefaultLayout(2)},
                          {AV_SAMPLE_FMT_FLTP, 44100, DefaultLayout(2), AV_CH_LAYOUT_SURROUND}},
                      ChangeCase{"everything_at_once",
                                 {AV_SAMPLE_FMT_U8, 8000, DefaultLayout(1)},
                                 {AV_SAMPLE_FMT_S32, 96000, DefaultLayout(6)}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// Effects from the conversion's effect settings.

struct SpeedCase {
    double speed;
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << "speed_" << c.speed;
}

class AudioSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(AudioSpeed, ChangesDurationNotPitch) {
    const double speed = GetParam().speed;
    constexpr int kRate = 44100;
    MCEffectParam effect;
    effect.speed = speed;
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2, 1024);
    // The effect settings are split into the converter's effect list before construction;
    // InitConvert then builds the chain from them.
    MCAudioConvertBase converter(SplitAudioEffects(effect));
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);

    Driver driver(converter);
    // One second of input whose timestamps start at 0.5 s, which is 22050 samples.
    driver.Feed(AV_SAMPLE_FMT_FLTP, kRate, DefaultLayout(2), kRate, 1024, kRate / 2);
    driver.Finish();

    const Collected& out = driver.out;
    // Output length scales by 1 / speed, for example 22050 samples at 2.0 and 176400 at 0.25. The
    // tolerance is 2% plus one padded frame.
    const double expected = kRate / speed;
    EXPECT_NEAR(static_cast<double>(out.Total()), expected, expected * 0.02 + 1024);
    // A picture sped up alike starts at 0.5 s / speed.
    EXPECT_NEAR(static_cast<double>(out.pts.front()), kRate / 2 / speed, 1);
    ExpectBackToBack(out);
    const auto middle = static_cast<int64_t>(expected);
    // The tone keeps 440 Hz within 5%, so speed changes tempo and not pitch.
    EXPECT_NEAR(Frequency(out, kRate, middle / 5, middle * 4 / 5), 440, 440 * 0.05);
}

INSTANTIATE_TEST_SUITE_P(Speeds, AudioSpeed,
                         ::testing::Values(SpeedCase{2.0}, SpeedCase{0.5}, SpeedCase{3.0},
                                           SpeedCase{0.25}),
                         [](const auto& caseInfo) {
                             // Names become x200, x50, x300 and x25; the factor of 100 keeps them
                             // integral.
                             return "x" +
                                    std::to_string(static_cast<int>(caseInfo.param.speed * 100));
                         });

struct VolumeCase {
    double volume;
    // Each expected peak is volume × 0.8. For example, 0.5 gives 0.4.
    double peak;  // of a tone of amplitude 0.8
};

void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << "volume_" << c.volume;
}

class AudioVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(AudioVolume, ScalesThePeak) {
    constexpr int kRate = 48000;
    MCEffectParam effect;
    effect.volume = GetParam().volume;
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_S16, kRate, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2, 1024);
    MCAudioConvertBase converter(SplitAudioEffects(effect));
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);

    Driver driver(converter);
    // The input is S16 at amplitude 0.8 in 960-sample frames. The 0.01 tolerance below covers
    // 16-bit quantisation and the FLTP conversion.
    driver.Feed(AV_SAMPLE_FMT_S16, kRate, DefaultLayout(2), kRate / 2, 960, 0, Tone{440, 0.8});
    driver.Finish();
    EXPECT_NEAR(driver.out.Peak(kRate / 10, kRate * 4 / 10), GetParam().peak, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Volumes, AudioVolume,
                         ::testing::Values(VolumeCase{0.5, 0.4}, VolumeCase{0.25, 0.2},
                                           VolumeCase{1.0, 0.8}),
                         [](const auto& caseInfo) {
                             return "v" +
                                    std::to_string(static_cast<int>(caseInfo.param.volume * 100));
                         });

// ---------------------------------------------------------------------------
// Mixing a second file.

// The file's tone of 0.4 is mono: on each of two channels it sounds 3 dB lower.
constexpr double kMonoOnStereo = 0.4 * 0.70710678;

struct Window {
    // A peak of 0 means the window must be silent.
    double from;  // seconds of output
    double to;
    double peak;
};

struct MixCase {
    const char* name;
    // Limits are in microseconds: the 0.2–0.8 s case uses 200000 and 800000, and INT64_MAX leaves
    // the range open at the end.
    int64_t mixStart;
    int64_t mixEnd;
    double mixVolume;
    std::vector<Window> windows;
};

void PrintTo(const MixCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(AudioMix, MixesTheFileIntoItsRange) {
    const MixCase& c = GetParam();
    fhtest::TempDir dir;
    const std::string file = dir.File("tone 1k.wav");
    // 0.3 s of 1 kHz at another rate and channel count than the stream.
    ASSERT_EQ(audiotest::WriteToneWav(file, 22050, 0.3, Tone{1000, 0.4}), 0);

    constexpr int kRate = 44100;
    MCEffectParam effect;
    effect.mixFile = file;
    effect.mixStart = c.mixStart;
    effect.mixEnd = c.mixEnd;
    effect.mixVolume = c.mixVolume;
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2, 1024);
    MCAudioConvertBase converter(SplitAudioEffects(effect));
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);

    Driver driver(converter);
    // 1.5 s of silence: whatever sounds comes from the file.
    driver.Feed(AV_SAMPLE_FMT_FLTP, kRate, DefaultLayout(2), kRate * 3 / 2, 1024, 0, Tone{440, 0});
    driver.Finish();

    const Collected& out = driver.out;
    // Mixing must not lengthen the stream beyond one padded frame.
    EXPECT_GE(out.Total(), kRate * 3 / 2);
    EXPECT_LE(out.Total(), kRate * 3 / 2 + 1024);
    for (const Window& w : c.windows) {
        SCOPED_TRACE(std::to_string(w.from) + "-" + std::to_string(w.to) + " s");
        // Window bounds become output samples, for example 0.3 s → 13230.
        const auto from = static_cast<int64_t>(w.from * kRate);
        const auto to = static_cast<int64_t>(w.to * kRate);
        EXPECT_NEAR(out.Peak(from, to), w.peak, 0.03);
        // Frequency is only measured where sound is expected; a silent window has no crossings to
        // count.
        if (w.peak > 0) {
            EXPECT_NEAR(Frequency(out, kRate, from, to), 1000, 30);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AudioMix,
    ::testing::Values(
        // The file repeats over the whole stream.
        MixCase{
            "whole_stream_repeated",
            0,
            INT64_MAX,
            1.0,
            {{0.05, 0.25, kMonoOnStereo}, {0.6, 0.9, kMonoOnStereo}, {1.1, 1.45, kMonoOnStereo}}},
        MixCase{"from_0_2_to_0_8_s",
                200000,
                800000,
                1.0,
                {{0.0, 0.19, 0.0}, {0.3, 0.7, kMonoOnStereo}, {0.85, 1.45, 0.0}}},
        MixCase{"half_level",
                0,
                INT64_MAX,
                0.5,
                {{0.05, 0.25, kMonoOnStereo / 2}, {1.1, 1.45, kMonoOnStereo / 2}}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// Gap filling.

struct GapCase {
    const char* name;
    bool fillGaps;
    int64_t jump;     // input samples between the end of one frame and the next
    int64_t silence;  // expected silent samples inserted
};

void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioGapFill : public ::testing::TestWithParam<GapCase> {};

TEST_P(AudioGapFill, FillsRealGapsOnly) {
    const GapCase& c = GetParam();
    constexpr int kRate = 44100;
    // 20 frames of 1024, so the jump falls exactly on a frame boundary.
    constexpr int64_t kBefore = 20 * 1024;
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2, 1024);
    MCAudioConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    // Gap filling is switched on after InitConvert, before the first frame is sent.
    converter.SetFillGaps(c.fillGaps);

    Driver driver(converter);
    driver.Feed(AV_SAMPLE_FMT_FLTP, kRate, DefaultLayout(2), kBefore, 1024, 0);
    // The second part starts `jump` samples after the expected pts 20480. A negative jump makes it
    // overlap the first part.
    driver.Feed(AV_SAMPLE_FMT_FLTP, kRate, DefaultLayout(2), kBefore, 1024, kBefore + c.jump);
    driver.Finish();
    EXPECT_TRUE(converter.error.message.empty()) << converter.error.message;

    const Collected& out = driver.out;
    ExpectBackToBack(out);
    EXPECT_EQ(out.pts.front(), 0);
    // The output must hold both parts plus exactly the inserted silence, with less than one frame
    // of padding.
    const int64_t expected = 2 * kBefore + c.silence;
    EXPECT_GE(out.Total(), expected);
    EXPECT_LT(out.Total(), expected + 1024);
    if (c.silence > 0) {
        // Inserted silence must sit right after the first part and be exactly zero.
        EXPECT_EQ(out.Peak(kBefore, kBefore + c.silence), 0.0);
    }
    // Sound on both sides of the jump.
    EXPECT_GT(out.Peak(kBefore - 2000, kBefore), 0.4);
    EXPECT_GT(out.Peak(kBefore + c.silence, kBefore + c.silence + 2000), 0.4);
}

// 2205 samples (50 ms) is expected to be absorbed without silence, while 0.5 s and 30 s are filled
// in full. Jumps of about 2^31 samples and of 3601 s get no silence, yet the timestamps still run
// back to back. A 3000-sample overlap is restamped with nothing dropped.
INSTANTIATE_TEST_SUITE_P(
    Jumps, AudioGapFill,
    ::testing::Values(GapCase{"jump_50ms_not_filled", true, 2205, 0},
                      GapCase{"jump_500ms_filled", true, 22050, 22050},
                      GapCase{"jump_30s_filled", true, 30 * 44100, 30 * 44100},
                      GapCase{"absurd_jump_refused", true, (int64_t{1} << 31) - 10, 0},
                      GapCase{"beyond_an_hour_refused", true, 3601LL * 44100, 0},
                      GapCase{"overlap_restamped", true, -3000, 0},
                      GapCase{"filling_off", false, 22050, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(AudioGapFill, SilenceEntersOnlyAsFramesAreTaken) {
    // A long gap must not be turned into one huge frame up front.
    constexpr int kRate = 48000;
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2, 1024);
    MCAudioConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    converter.SetFillGaps(true);
    // ru_maxrss is the peak resident size, so the check below measures how far the peak grew
    // during the gap.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long rssBefore = usage.ru_maxrss;  // KiB

    const AVChannelLayout stereo = DefaultLayout(2);
    FramePtr first = audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, kRate, stereo, 1024, 0, {}, 0);
    ASSERT_EQ(converter.SendFrameConvert(first.get()), 0);
    // 48000 × 600 = 28,800,000 samples of gap.
    const int64_t gap = int64_t{kRate} * 600;  // ten minutes
    FramePtr second =
        audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, kRate, stereo, 1024, 0, {}, 1024 + gap);
    ASSERT_EQ(converter.SendFrameConvert(second.get()), 0);
    // NextPts already points past the second frame, at 1024 + gap + 1024, although almost none of
    // the silence has been produced yet.
    EXPECT_EQ(converter.NextPts(), 1024 + gap + 1024);

    FramePtr got(av_frame_alloc());
    int64_t taken = 0;
    // 100 frames are 102400 samples, almost all of them silence from the gap. Each call must
    // succeed, so silence is supplied as frames are taken.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(converter.GetFrameConvert(got.get()), 0);
        taken += got->nb_samples;
        av_frame_unref(got.get());
    }
    EXPECT_EQ(taken, 100 * 1024);
    // Ten minutes of stereo float would be 230 MB.
    getrusage(RUSAGE_SELF, &usage);
    // 28.8 M samples × 2 channels × 4 bytes is about 230 MB; the peak may grow by at most 50 MiB.
    EXPECT_LT(usage.ru_maxrss - rssBefore, 50 * 1024);
}

// ---------------------------------------------------------------------------
// Frame sizes and the end of input.

TEST(AudioConvertEnd, FlushDeliversThePaddedTailThenEof) {
    constexpr int kRate = 44100;
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2, 1024);
    MCAudioConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);

    Driver driver(converter);
    // 10000 samples while running: a frame is handed out only while more than 1024 samples are
    // buffered. Nine frames (9216 samples) come out, leaving 784 for the flush.
    driver.Feed(AV_SAMPLE_FMT_FLTP, kRate, DefaultLayout(2), 10000, 1000, 0);
    const size_t beforeFlush = driver.out.sizes.size();
    driver.Finish();

    const Collected& out = driver.out;
    // The flush must add the last frame: 784 samples plus 240 of padding, for 10 frames totalling
    // 10240.
    EXPECT_GT(out.sizes.size(), beforeFlush);
    for (int size : out.sizes) EXPECT_EQ(size, 1024);
    EXPECT_EQ(out.Total(), 10240);
    EXPECT_GT(out.Peak(9000, 10000), 0.4);
    // Samples 10000 to 10240 are the 240 padding samples.
    EXPECT_EQ(out.Peak(10000, 10240), 0.0);  // padding is silence
}

TEST(AudioConvertEnd, ExactlyOneFrameBufferedIsNotEnoughWhileRunning) {
    constexpr int kRate = 44100;
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, kRate, 2, 1024);
    MCAudioConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);

    const AVChannelLayout stereo = DefaultLayout(2);
    FramePtr got(av_frame_alloc());
    FramePtr frame = audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, kRate, stereo, 1024, 0, {}, 0);
    ASSERT_EQ(converter.SendFrameConvert(frame.get()), 0);
    // Exactly 1024 buffered samples are not enough while input is still running.
    EXPECT_EQ(converter.GetFrameConvert(got.get()), AVERROR(EAGAIN));

    FramePtr one = audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, kRate, stereo, 1, 1024, {}, 1024);
    // One more sample makes 1025 buffered. One full frame with pts 0 comes out and the single
    // leftover sample waits.
    ASSERT_EQ(converter.SendFrameConvert(one.get()), 0);
    ASSERT_EQ(converter.GetFrameConvert(got.get()), 0);
    EXPECT_EQ(got->nb_samples, 1024);
    EXPECT_EQ(got->pts, 0);
    EXPECT_EQ(converter.GetFrameConvert(got.get()), AVERROR(EAGAIN));
}

TEST(AudioConvertEnd, EncoderWithoutFrameSizeGets2048) {
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_S16, 22050, 1);
    // A frame size of 0 makes the converter choose 2048 samples per frame.
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_S16, 44100, 2, 0);
    MCAudioConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    Driver driver(converter);
    driver.Feed(AV_SAMPLE_FMT_S16, 22050, DefaultLayout(1), 22050, 1000, 0);
    driver.Finish();
    // Every frame, including the padded tail, has 2048 samples. One second at 44100 Hz needs 22
    // frames, which is 45056 samples.
    for (int size : driver.out.sizes) EXPECT_EQ(size, 2048);
    EXPECT_GE(driver.out.Total(), 44100);
}

TEST(AudioConvertChannels, TenChannelsAreReducedBeforeConversion) {
    constexpr int kRate = 48000;
    // Ten channels with an unknown layout go into a stereo 44100 Hz encoder.
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_S16, kRate, 10);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, 44100, 2, 1024);
    MCAudioConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);

    Driver driver(converter);
    driver.Feed(AV_SAMPLE_FMT_S16, kRate, UnknownLayout(10), kRate / 2, 1024, 0);
    driver.Finish();
    // 0.5 s at 48000 Hz becomes 22050 samples at 44100 Hz, less up to 2 lost to rounding. The
    // checked window is 0.1–0.4 s.
    EXPECT_GE(driver.out.Total(), 22050 - 2);
    EXPECT_GT(driver.out.Peak(4410, 17640), 0.25);
    EXPECT_NEAR(Frequency(driver.out, 44100, 4410, 17640), 440, 440 * 0.03);
    // The channel reduction is applied inside the chain but does not appear among the stored
    // effects.
    EXPECT_TRUE(converter.Settings().effects.empty());  // the reduction is not stored
}

// ---------------------------------------------------------------------------
// Chains that cannot be built.

struct BadChainCase {
    const char* name;
    // Writes the one bad setting into an otherwise default MCEffectParam.
    std::function<void(MCEffectParam&)> set;
};

void PrintTo(const BadChainCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioBadChain : public ::testing::TestWithParam<BadChainCase> {};

TEST_P(AudioBadChain, InitFailsWithTheConfigureError) {
    MCEffectParam effect;
    GetParam().set(effect);
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, 44100, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, 44100, 2, 1024);
    MCAudioConvertBase converter(SplitAudioEffects(effect));
    // Init must return -5 and record the same code, the failing function and a message.
    EXPECT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), -5);
    EXPECT_EQ(converter.error.code, -5);
    EXPECT_EQ(converter.error.where, "MCAudioConvertBase::ConfigureFilter");
    EXPECT_FALSE(converter.error.message.empty());
    FramePtr got(av_frame_alloc());
    // After a failed init, GetFrameConvert reports end of stream, so a receive loop ends instead
    // of waiting for frames.
    EXPECT_EQ(converter.GetFrameConvert(got.get()), AVERROR_EOF);
}

// Zero and NaN speed, negative volume and a mix file that cannot be opened must all fail while the
// filter is configured.
INSTANTIATE_TEST_SUITE_P(
    Settings, AudioBadChain,
    ::testing::Values(BadChainCase{"speed_zero", [](MCEffectParam& e) { e.speed = 0; }},
                      BadChainCase{"speed_not_a_number",
                                   [](MCEffectParam& e) { e.speed = std::nan(""); }},
                      BadChainCase{"negative_volume", [](MCEffectParam& e) { e.volume = -1; }},
                      BadChainCase{"missing_mix_file",
                                   [](MCEffectParam& e) { e.mixFile = "/nonexistent/mix.wav"; }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(AudioBadChain, UnsupportedOutputFormatFails) {
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, 44100, 2);
    // No output sample format also fails init with -5.
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_NONE, 44100, 2, 1024);
    MCAudioConvertBase converter;
    EXPECT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), -5);
}

TEST(AudioConvertTimestamps, StartValueReplacesTheExpectedTimestamp) {
    ContextPtr decoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, 48000, 2);
    ContextPtr encoder = audiotest::MakeFormatContext(AV_SAMPLE_FMT_FLTP, 48000, 2, 1024);
    MCAudioConvertBase converter;
    // The start value 96000 (2 s at 48 kHz) replaces the pts the converter expects first.
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), 96000), 0);
    converter.SetFillGaps(true);
    // A stream that starts 0.5 s later than announced: silence first.
    Driver driver(converter);
    // Input starts at 120000 (2.5 s), so with filling on, 24000 samples of silence precede the
    // 4800 fed samples.
    driver.Feed(AV_SAMPLE_FMT_FLTP, 48000, DefaultLayout(2), 4800, 960, 120000);
    driver.Finish();
    // Output starts at the given value, not at the first frame's pts.
    EXPECT_EQ(driver.out.pts.front(), 96000);
    EXPECT_EQ(driver.out.Peak(0, 24000), 0.0);
    // Peak windows count from the first output sample, so samples 24000 to 28800 hold the fed
    // tone.
    EXPECT_GT(driver.out.Peak(24000, 28800), 0.4);
}

}  // namespace
