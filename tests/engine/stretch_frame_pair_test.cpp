/*
 * Checks StretchFramePair on two audio frames. When both frames have the same format, the content
 * of the second frame is spread over the samples of both, and neither frame's sample count
 * changes. When the formats differ, the call returns 0 and the samples are left as they were.
 */
#include "engine/audio/stretch_frame_pair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio_test_frames.h"

namespace {

using audiotest::FramePtr;

TEST(StretchFramePair, SpreadsTheSecondFrameOverBoth) {
    constexpr int kRate = 44100;
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    FramePtr first =
        audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, kRate, stereo, 1024, 0, {440, 0}, 0);
    FramePtr second =
        audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, kRate, stereo, 512, 0, {1000, 0.5}, 1024);
    ASSERT_EQ(StretchFramePair(first.get(), second.get()), 0);
    ASSERT_EQ(first->nb_samples, 1024);
    ASSERT_EQ(second->nb_samples, 512);

    // The 512 samples of a 1 kHz tone now fill 1536 samples: a tone of a third.
    double worst = 0;
    // The first and last 100 samples are skipped, to keep the edges of the stretch out of the
    // error measure.
    for (int i = 100; i < 1436; ++i) {
        // Sample i of the joined frames should hold the second frame's tone at i/3: 512 samples
        // now cover 1536, so the tone runs at a third of 1000 Hz.
        const double expected = 0.5 * std::sin(2 * std::numbers::pi * 1000 * (i / 3.0) / kRate);
        // Indices below 1024 are read from the first frame, the rest from the second frame,
        // shifted back by 1024.
        const double got = i < 1024 ? audiotest::SampleAt(*first, 1, i)
                                    : audiotest::SampleAt(*second, 1, i - 1024);
        worst = std::max(worst, std::fabs(got - expected));
    }
    EXPECT_LT(worst, 0.05);
}

TEST(StretchFramePair, DifferentFormatsAreLeftAlone) {
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    FramePtr first = audiotest::MakeToneFrame(AV_SAMPLE_FMT_FLTP, 44100, stereo, 256, 0, {}, 0);
    FramePtr second = audiotest::MakeToneFrame(AV_SAMPLE_FMT_S16, 44100, stereo, 256, 0, {}, 0);
    const double before = audiotest::SampleAt(*first, 0, 10);
    EXPECT_EQ(StretchFramePair(first.get(), second.get()), 0);
    // Compared exactly: the samples must not have been touched at all.
    EXPECT_EQ(audiotest::SampleAt(*first, 0, 10), before);
}

}  // namespace
