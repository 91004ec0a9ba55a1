// The audio-effect stand-in: formats, effects, the linker's frames and
// timestamps, and the order in which effects act.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "extlibs/audio_effect/ae_effect.h"
#include "extlibs/audio_effect/ae_linker.h"
#include "extlibs/audio_effect/ae_types.h"
#include "support/test_media.h"
#include "tests/engine/audio_test_frames.h"

namespace {

using audiotest::FramePtr;
using audiotest::Tone;
using VAE::AEAudioFormat;
using VAE::AEEffectType;
using VAE::AESmplFmt;

// Fills libavutil's default channel layout for a plain channel count, so each test can pass a
// number where frames and formats want an AVChannelLayout; Layout(2) gives the default stereo
// layout.
AVChannelLayout Layout(int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout;
}

// Makes an effect through the library's factory and lets the caller set its arguments before the
// effect goes to a linker; when the factory returns nothing, fill is skipped and the empty pointer
// comes back unchanged.
std::unique_ptr<VAE::IAEEffect> Effect(AEEffectType type,
                                       const std::function<void(VAE::AEArg&)>& fill) {
    auto effect = VAE::GnrEffect(type);
    if (effect) fill(effect->GetArg());
    return effect;
}

// Planar float, two channels, 44.1 kHz, used as both input and output format by most tests; the
// last field is left 0, where the explicit-format linker test below passes a stereo mask.
const AEAudioFormat kStereo44k{AESmplFmt::FltP, 2, 44100, 0};

// Each libavutil sample format id must map to a value other than None, and that value must map
// back to the same id, so the two mappings stay one-to-one; NONE, the out-of-range 999 and
// AESmplFmt::None must land on the other side's none value.
TEST(AudioEffectFormats, EveryFfmpegSampleFormatMapsBothWays) {
    for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f) {
        const AESmplFmt ours = VAE::FffmtToAefmt(f);
        EXPECT_NE(ours, AESmplFmt::None) << av_get_sample_fmt_name(static_cast<AVSampleFormat>(f));
        EXPECT_EQ(VAE::AefmtToFffmt(ours), f);
    }
    EXPECT_EQ(VAE::FffmtToAefmt(AV_SAMPLE_FMT_NONE), AESmplFmt::None);
    EXPECT_EQ(VAE::FffmtToAefmt(999), AESmplFmt::None);
    EXPECT_EQ(VAE::AefmtToFffmt(AESmplFmt::None), AV_SAMPLE_FMT_NONE);
}

TEST(AudioEffectTypes, OnlyKnownTypesMakeEffects) {
    // Only the type values 0, 2, 5 and 6 may produce an effect, and its Type() must report the
    // value it was made with; every value in the next loop must give an empty pointer.
    for (int type : {0, 2, 5, 6}) {
        auto effect = VAE::GnrEffect(static_cast<AEEffectType>(type));
        ASSERT_TRUE(effect) << type;
        EXPECT_EQ(static_cast<int>(effect->Type()), type);
    }
    for (int type : {-1, 1, 3, 4, 7, 100}) {
        EXPECT_FALSE(VAE::GnrEffect(static_cast<AEEffectType>(type))) << type;
    }
}

TEST(AudioEffectTypes, EffectsNotMadeByTheLibraryAreRefused) {
    // Reports the Volume type and has arguments like a library effect, yet AddEffect must refuse
    // it with EINVAL, so the linker tells its own effects apart by more than Type().
    struct Foreign : VAE::IAEEffect {
        AEEffectType Type() const override { return AEEffectType::Volume; }
        VAE::AEArg& GetArg() override { return arg; }
        VAE::AEArg arg;
    };
    auto linker = VAE::GnrLinkerFfmpeg();
    EXPECT_EQ(linker->AddEffect(std::make_unique<Foreign>()), AVERROR(EINVAL));
}

// ---------------------------------------------------------------------------

struct BadArgCase {
    // Used both as gtest's parameter name and by PrintTo, so it may hold only letters, digits and
    // underscores.
    const char* name;
    AEEffectType type;
    // Sets the arguments on the fresh effect; an empty body leaves the defaults, as the
    // missing-speed and missing-file cases need.
    std::function<void(VAE::AEArg&)> fill;
};

// Lets gtest report a failing case by its name rather than a byte dump of a struct that holds a
// std::function.
void PrintTo(const BadArgCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioEffectBadArguments : public ::testing::TestWithParam<BadArgCase> {};

// A bad argument gets past AddEffect and SetFormat and is caught only when Run(true) starts the
// linker; after that failed start the linker must refuse frames with EINVAL.
TEST_P(AudioEffectBadArguments, StartFails) {
    auto linker = VAE::GnrLinkerFfmpeg();
    ASSERT_EQ(linker->AddEffect(Effect(GetParam().type, GetParam().fill)), 0);
    ASSERT_EQ(linker->SetFormat(kStereo44k, kStereo44k), 0);
    EXPECT_LT(linker->Run(true), 0);
    // A 100-sample frame that matches kStereo44k, so the refusal can only come from the failed
    // start, not from a format mismatch.
    FramePtr frame = audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, 44100, Layout(2), 100, 0, {}, 0);
    EXPECT_EQ(linker->SendFrame(frame.get()), AVERROR(EINVAL));
}

// One case per bad argument: output channel counts 0 and 65, output rate 0, an unknown format id,
// a speed that is missing, negative or infinite, a NaN volume or one set as text, and a mix file
// that is absent, a folder or a URL.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioEffectBadArguments,
    ::testing::Values(BadArgCase{"no_channels", AEEffectType::FormatConvert,
                                 [](VAE::AEArg& a) { a.SetInt(VAE::kArgChannelsOut, 0); }},
                      BadArgCase{"too_many_channels", AEEffectType::FormatConvert,
                                 [](VAE::AEArg& a) { a.SetInt(VAE::kArgChannelsOut, 65); }},
                      BadArgCase{"rate_zero", AEEffectType::FormatConvert,
                                 [](VAE::AEArg& a) { a.SetInt(VAE::kArgRateOut, 0); }},
                      BadArgCase{"unknown_sample_format", AEEffectType::FormatConvert,
                                 [](VAE::AEArg& a) { a.SetInt(VAE::kArgFormatOut, 99); }},
                      BadArgCase{"speed_missing", AEEffectType::Speed, [](VAE::AEArg&) {}},
                      BadArgCase{"speed_negative", AEEffectType::Speed,
                                 [](VAE::AEArg& a) { a.SetFloat(VAE::kArgSpeedRatio, -2); }},
                      BadArgCase{"speed_infinite", AEEffectType::Speed,
                                 [](VAE::AEArg& a) { a.SetFloat(VAE::kArgSpeedRatio, INFINITY); }},
                      BadArgCase{"volume_nan", AEEffectType::Volume,
                                 [](VAE::AEArg& a) { a.SetFloat(VAE::kArgVolumeRatio, NAN); }},
                      BadArgCase{"volume_as_text", AEEffectType::Volume,
                                 [](VAE::AEArg& a) { a.SetString(VAE::kArgVolumeRatio, "0.5"); }},
                      BadArgCase{"mix_without_file", AEEffectType::Mix, [](VAE::AEArg&) {}},
                      BadArgCase{"mix_of_a_folder", AEEffectType::Mix,
                                 [](VAE::AEArg& a) { a.SetString(VAE::kArgMixFile, "/"); }},
                      BadArgCase{"mix_through_a_protocol", AEEffectType::Mix,
                                 [](VAE::AEArg& a) {
                                     // The mix file names a network URL rather than a local path
                                     // and must still make the start fail.
                                     a.SetString(VAE::kArgMixFile, "http://127.0.0.1:9/a.wav");
                                 }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A file with a .wav name but text contents passes AddEffect and SetFormat; only opening it at
// Run(true) fails, so the name alone does not decide.
TEST(AudioEffectMix, TextFileIsNotMixable) {
    fhtest::TempDir dir;
    const std::string path = dir.File("notes.wav");
    // The temporary stream is flushed and closed at the end of this statement, before the linker
    // opens the file.
    std::ofstream(path) << "not audio at all";
    auto linker = VAE::GnrLinkerFfmpeg();
    ASSERT_EQ(linker->AddEffect(Effect(
                  AEEffectType::Mix, [&](VAE::AEArg& a) { a.SetString(VAE::kArgMixFile, path); })),
              0);
    ASSERT_EQ(linker->SetFormat(kStereo44k, kStereo44k), 0);
    EXPECT_LT(linker->Run(true), 0);
}

// ---------------------------------------------------------------------------

TEST(AudioEffectLinker, FramesOfTheAskedSizeAndTimestampsInOutputSamples) {
    const AEAudioFormat in{AESmplFmt::S16, 1, 8000, 0};
    // Mono 16-bit at 8 kHz in, planar float stereo at 16 kHz out, so the linker converts format,
    // channels and rate, and sample counts and timestamps double.
    const AEAudioFormat out{AESmplFmt::FltP, 2, 16000, AV_CH_LAYOUT_STEREO};
    auto linker = VAE::GnrLinkerFfmpeg();
    ASSERT_EQ(linker->SetFormat(in, out), 0);
    ASSERT_EQ(linker->Run(true), 0);

    // The stream starts at sample 400 of 8 kHz: 800 at 16 kHz.
    FramePtr frame =
        audiotest::MakeToneFrame(AV_SAMPLE_FMT_S16, 8000, Layout(1), 1000, 400, {}, 400);
    // 1000 input samples at 8 kHz become about 2000 output samples at 16 kHz.
    ASSERT_EQ(linker->SendFrame(frame.get()), 0);
    // Only about 2000 samples are buffered, so asking for 5000 with the flag false must give no
    // frame at all rather than a short one.
    EXPECT_FALSE(linker->ReceiveFrame(5000, false));
    VAE::AEFramePtr got = linker->ReceiveFrame(500, false);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->nb_samples, 500);
    // Timestamps count output samples: input pts 400 at 8 kHz becomes 400 * 16000 / 8000 = 800.
    EXPECT_EQ(got->pts, 800);
    EXPECT_EQ(got->format, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(got->sample_rate, 16000);
    EXPECT_EQ(got->ch_layout.u.mask, AV_CH_LAYOUT_STEREO);

    // A frame that does not have the input format is refused.
    FramePtr wrong = audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, 8000, Layout(1), 100, 0, {}, 0);
    // Differs from the declared S16 mono input only in sample format and is still refused.
    EXPECT_EQ(linker->SendFrame(wrong.get()), AVERROR(EINVAL));

    // Run(false) drains the linker; about 2000 - 500 = 1500 samples remain, allowed to be off by
    // 2.
    ASSERT_EQ(linker->Run(false), 0);
    const int64_t rest = linker->GetBufferedSamples();
    EXPECT_NEAR(static_cast<double>(rest), 2000 - 500, 2);
    // With the flag true a frame shorter than asked is returned; its pts 1300 = 800 + 500 follows
    // on from the first frame.
    got = linker->ReceiveFrame(4096, true);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->nb_samples, rest);
    EXPECT_EQ(got->pts, 1300);
    got->nb_samples = 4096;  // the buffers hold the full count, silent after the rest
    for (int i = static_cast<int>(rest); i < 4096; ++i) {
        ASSERT_EQ(audiotest::SampleAt(*got, 1, i), 0.0) << i;
    }
    // After the drain nothing is left, and a frame sent to the drained linker is refused with
    // EINVAL.
    EXPECT_FALSE(linker->ReceiveFrame(4096, true));
    EXPECT_EQ(linker->SendFrame(frame.get()), AVERROR(EINVAL));
}

// The second linker takes the first's unread output: 1500 samples in, 1024 taken, 476 buffered,
// and those must come out before anything of its own.
TEST(AudioEffectLinker, TakenOverOutputComesFirstAndTimestampsContinue) {
    const AVChannelLayout stereo = Layout(2);
    auto first = VAE::GnrLinkerFfmpeg();
    ASSERT_EQ(first->SetFormat(kStereo44k, kStereo44k), 0);
    ASSERT_EQ(first->Run(true), 0);
    FramePtr loud =
        audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, 44100, stereo, 1500, 0, Tone{440, 0.5}, 0);
    ASSERT_EQ(first->SendFrame(loud.get()), 0);
    ASSERT_TRUE(first->ReceiveFrame(1024, false));

    const AEAudioFormat monoIn{AESmplFmt::S16, 1, 22050, 0};
    auto second = VAE::GnrLinkerFfmpeg();
    ASSERT_EQ(second->SetFormat(monoIn, kStereo44k), 0);
    ASSERT_EQ(second->Run(true), 0);
    // Both linkers are already running; the first's 476 buffered samples become the second's.
    ASSERT_EQ(second->TakeOutputFrom(*first), 0);
    EXPECT_EQ(second->GetBufferedSamples(), 1500 - 1024);

    // Its own first timestamp no longer counts: the output goes on.
    FramePtr quiet =
        audiotest::MakeToneFrame(AV_SAMPLE_FMT_S16, 22050, Layout(1), 1000, 0, Tone{440, 0}, 99999);
    // The quiet frame carries pts 99999, yet the next check expects output timestamps to go on
    // from the first linker.
    ASSERT_EQ(second->SendFrame(quiet.get()), 0);
    VAE::AEFramePtr got = second->ReceiveFrame(476, false);
    ASSERT_TRUE(got);
    // 1024 is where the first linker stopped, its first frame having covered samples 0 to 1023.
    EXPECT_EQ(got->pts, 1024);
    double peak = 0;
    // Channel 0 over the 476 taken-over samples: the first linker's 0.5 tone should show, while
    // the new input is silent.
    for (int i = 0; i < 476; ++i) peak = std::max(peak, std::fabs(audiotest::SampleAt(*got, 0, i)));
    EXPECT_GT(peak, 0.4);  // the first linker's tone
}

// ---------------------------------------------------------------------------
// Effects act in the order they were added: a mix that starts at 0.5 s
// starts at 0.5 s of output when it follows a doubling of speed, and at
// 0.25 s of output when the speed change follows it.

struct OrderCase {
    const char* name;
    // True adds Speed before Mix, false the reverse.
    bool speedFirst;
    double silentUntil;  // seconds of output
    // Seconds of output from which the mix tone must be at full level; the gap after silentUntil
    // leaves room for the onset.
    double toneFrom;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioEffectOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AudioEffectOrder, EffectsActInTheirOrder) {
    fhtest::TempDir dir;
    const std::string file = dir.File("tone.wav");
    // One second of a 1 kHz tone at amplitude 0.4 becomes the mix file; with repeat set it keeps
    // sounding to the end of the output.
    ASSERT_EQ(audiotest::WriteToneWav(file, 44100, 1.0, Tone{1000, 0.4}), 0);

    auto speed =
        Effect(AEEffectType::Speed, [](VAE::AEArg& a) { a.SetFloat(VAE::kArgSpeedRatio, 2); });
    auto mix = Effect(AEEffectType::Mix, [&](VAE::AEArg& a) {
        a.SetString(VAE::kArgMixFile, file);
        a.SetInt64(VAE::kArgMixStart, 500000);
        a.SetBool(VAE::kArgMixRepeat, true);
    });
    auto linker = VAE::GnrLinkerFfmpeg();
    if (GetParam().speedFirst) {
        ASSERT_EQ(linker->AddEffect(std::move(speed)), 0);
        ASSERT_EQ(linker->AddEffect(std::move(mix)), 0);
    } else {
        ASSERT_EQ(linker->AddEffect(std::move(mix)), 0);
        ASSERT_EQ(linker->AddEffect(std::move(speed)), 0);
    }
    ASSERT_EQ(linker->SetFormat(kStereo44k, kStereo44k), 0);
    ASSERT_EQ(linker->Run(true), 0);

    const AVChannelLayout stereo = Layout(2);
    // Two seconds of silent input in 1024-sample frames whose pts is their first sample: 87
    // frames, 89088 samples, so the last frame runs past 88200.
    for (int64_t done = 0; done < 88200; done += 1024) {
        FramePtr frame = audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, 44100, stereo, 1024, done,
                                                  Tone{440, 0}, done);
        ASSERT_EQ(linker->SendFrame(frame.get()), 0);
    }
    ASSERT_EQ(linker->Run(false), 0);
    // Speed 2 halves the input to about 44100 samples; 89088 / 2 = 44544, which the 2 % plus
    // one-frame tolerance admits.
    const int64_t total = linker->GetBufferedSamples();
    EXPECT_NEAR(static_cast<double>(total), 44100, 44100 * 0.02 + 1024);
    // All output is taken in one frame so the peak helper can index it by seconds.
    VAE::AEFramePtr all = linker->ReceiveFrame(static_cast<int>(total), false);
    ASSERT_TRUE(all);

    // Largest absolute value of channel 0 between two times of output, turned into sample indices
    // at 44100 Hz; peak(0, 0.48) reads samples 0 to 21167.
    auto peak = [&](double from, double to) {
        double p = 0;
        for (auto i = static_cast<int>(from * 44100); i < static_cast<int>(to * 44100); ++i) {
            p = std::max(p, std::fabs(audiotest::SampleAt(*all, 0, i)));
        }
        return p;
    };
    EXPECT_LT(peak(0, GetParam().silentUntil), 0.01);
    EXPECT_NEAR(peak(GetParam().toneFrom, 0.95), 0.4 * 0.70710678, 0.03);  // mono on stereo
}

// Speed first: the mix starts at 0.5 s of output, so silence lasts to 0.48 and the tone holds from
// 0.52. Mix first: its 0.5 s of input becomes 0.25 s once speed doubles, so silence to 0.23 and
// the tone from 0.3.
INSTANTIATE_TEST_SUITE_P(Orders, AudioEffectOrder,
                         ::testing::Values(OrderCase{"speed_then_mix", true, 0.48, 0.52},
                                           OrderCase{"mix_then_speed", false, 0.23, 0.3}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
