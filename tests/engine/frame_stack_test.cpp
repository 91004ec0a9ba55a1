/*
 * Tests ReverseAudioSamples and MCFrameStack. ReverseAudioSamples is expected to reverse an audio
 * frame's samples in place while keeping the channels of each instant together. MCFrameStack is
 * expected to take over pushed frames and hand them back newest first. AudioFrame writes values[i]
 * + 100 * c through StoreAs, so each channel holds its own recognisable sequence in any packed or
 * planar format. Bytes flattens only the sample bytes of each plane, so two frames compare as
 * wholes. Video frames keep their pushed timestamp in their first byte, so popping order can still
 * be read after the stack gives them new pts.
 */
#include "engine/pipeline/frame_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace {

template <typename Sample>
void Store(uint8_t* at, int value) {
    // The value is converted to the sample type first and then copied byte by byte, so the write
    // needs no alignment at the target address.
    const auto sample = static_cast<Sample>(value);
    std::memcpy(at, &sample, sizeof sample);
}

void StoreAs(AVSampleFormat format, uint8_t* at, int value) {
    // av_get_packed_sample_fmt maps a planar format to its packed twin, so one case serves both;
    // for example FLTP is written as float. Formats not listed, S64P included after mapping to
    // S64, are handled, and anything else writes nothing.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            return Store<uint8_t>(at, value);
        case AV_SAMPLE_FMT_S16:
            return Store<int16_t>(at, value);
        case AV_SAMPLE_FMT_S32:
            return Store<int32_t>(at, value);
        case AV_SAMPLE_FMT_FLT:
            return Store<float>(at, value);
        case AV_SAMPLE_FMT_DBL:
            return Store<double>(at, value);
        case AV_SAMPLE_FMT_S64:
            return Store<int64_t>(at, value);
        default:
            return;
    }
}

// An audio frame whose channel c holds values[i] + 100 * c at sample i.
MCFramePtr AudioFrame(AVSampleFormat format, int channels, const std::vector<int>& values) {
    MCFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->nb_samples = static_cast<int>(values.size());
    // Any rate serves here; the tests compare sample bytes only.
    frame->sample_rate = 8000;
    av_channel_layout_default(&frame->ch_layout, channels);
    // Returns null when the buffer can't be allocated; the parameterised test asserts on this
    // before comparing.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const bool planar = av_sample_fmt_is_planar(format);
    const size_t bytes = av_get_bytes_per_sample(format);
    for (int c = 0; c < channels; ++c) {
        for (size_t i = 0; i < values.size(); ++i) {
            // Planar formats put channel c in its own plane; packed ones interleave. For example,
            // stereo S16 at i = 1, c = 1 gives offset (1 * 2 + 1) * 2 = 6 bytes into plane 0.
            uint8_t* at = planar ? frame->extended_data[c] + i * bytes
                                 : frame->extended_data[0] + (i * channels + c) * bytes;
            // The 100 * c offset makes each channel's sequence distinct: with two channels and
            // values {1, 2, 3} the second channel holds 101, 102, 103. A reversal that swapped
            // channels would then show up in the bytes.
            StoreAs(format, at, values[i] + 100 * c);
        }
    }
    return frame;
}

// The bytes of every plane, for comparing whole frames.
std::vector<uint8_t> Bytes(const AVFrame* frame) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    // Packed audio has one plane holding every channel; planar audio has one plane per channel.
    const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
    // Only the sample bytes are counted, not the padded line size, so alignment padding never
    // enters the comparison. S16 stereo with 3 samples gives 1 plane of 3 * 2 * 2 = 12 bytes; FLTP
    // stereo with 3 samples gives 2 planes of 3 * 4 = 12 bytes each.
    const int size =
        frame->nb_samples * av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
    std::vector<uint8_t> bytes;
    for (int p = 0; p < planes; ++p) {
        bytes.insert(bytes.end(), frame->extended_data[p], frame->extended_data[p] + size);
    }
    return bytes;
}

struct ReverseCase {
    const char* name;
    AVSampleFormat format;
    int channels;
    std::vector<int> values;
    std::vector<int> reversed;  // empty: the frame stays as it is
};

// Lets gtest print the case's name instead of a byte dump of the struct.
void PrintTo(const ReverseCase& c, std::ostream* out) {
    *out << c.name;
}

class ReverseSamplesTest : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(ReverseSamplesTest, WholeInstantsSwapEnds) {
    const ReverseCase& c = GetParam();
    MCFramePtr frame = AudioFrame(c.format, c.channels, c.values);
    ASSERT_TRUE(frame);
    // An empty reversed list means the frame is expected to come back unchanged, as in the S64 and
    // single-sample cases.
    const std::vector<int>& wanted = c.reversed.empty() ? c.values : c.reversed;
    // The expected frame is rebuilt from the reversed values, so channel c at each instant again
    // carries its own offset; only a reversal that keeps whole instants together can match it byte
    // for byte.
    MCFramePtr expected = AudioFrame(c.format, c.channels, wanted);
    ReverseAudioSamples(frame.get());
    EXPECT_EQ(Bytes(frame.get()), Bytes(expected.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReverseSamplesTest,
    ::testing::Values(
        // (L1 R1, L2 R2, L3 R3) becomes (L3 R3, L2 R2, L1 R1): channels stay paired.
        ReverseCase{"S16Stereo", AV_SAMPLE_FMT_S16, 2, {1, 2, 3}, {3, 2, 1}},
        ReverseCase{"U8MonoEvenCount", AV_SAMPLE_FMT_U8, 1, {1, 2, 3, 4}, {4, 3, 2, 1}},
        ReverseCase{"S32ThreeChannels", AV_SAMPLE_FMT_S32, 3, {5, 6, 7, 8, 9}, {9, 8, 7, 6, 5}},
        ReverseCase{"FltStereo", AV_SAMPLE_FMT_FLT, 2, {1, 2, 3, 4}, {4, 3, 2, 1}},
        ReverseCase{"DblMono", AV_SAMPLE_FMT_DBL, 1, {1, 2, 3}, {3, 2, 1}},
        ReverseCase{"FltpStereo", AV_SAMPLE_FMT_FLTP, 2, {1, 2, 3}, {3, 2, 1}},
        ReverseCase{"S16pSixChannels", AV_SAMPLE_FMT_S16P, 6, {1, 2, 3, 4}, {4, 3, 2, 1}},
        ReverseCase{"U8pStereo", AV_SAMPLE_FMT_U8P, 2, {1, 2}, {2, 1}},
        ReverseCase{"DblpStereo", AV_SAMPLE_FMT_DBLP, 2, {1, 2, 3}, {3, 2, 1}},
        ReverseCase{"S32pMono", AV_SAMPLE_FMT_S32P, 1, {1, 2, 3}, {3, 2, 1}},
        ReverseCase{"S64IsLeftAlone", AV_SAMPLE_FMT_S64, 2, {1, 2, 3}, {}},
        ReverseCase{"OneSampleStays", AV_SAMPLE_FMT_S16, 2, {7}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// A 4x2 GRAY8 picture whose first byte is the low byte of its pushed pts.
MCFramePtr VideoFrame(int64_t pts) {
    MCFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_GRAY8;
    frame->width = 4;
    frame->height = 2;
    frame->pts = pts;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    frame->data[0][0] = static_cast<uint8_t>(pts);
    return frame;
}

// Pops everything: the timestamps and first bytes in popping order.
std::vector<std::pair<int64_t, int>> PopAll(MCFrameStack& stack) {
    std::vector<std::pair<int64_t, int>> popped;
    MCFramePtr frame(av_frame_alloc());
    while (stack.Pop(frame.get()) == 0) popped.emplace_back(frame->pts, frame->data[0][0]);
    return popped;
}

TEST(FrameStack, BatchesFromEarlierInputKeepTheTimelineRunning) {
    MCFrameStack stack;
    for (int64_t pts : {30, 40, 50}) {
        MCFramePtr frame = VideoFrame(pts);
        ASSERT_EQ(stack.Push(frame.get()), 0);
        // Push leaves the caller's frame without data, so the stack now owns the buffers.
        EXPECT_EQ(frame->data[0], nullptr);  // taken over
    }
    using Popped = std::vector<std::pair<int64_t, int>>;
    // Frames come out newest first, with new timestamps starting at 0 and spaced 10 apart, as the
    // input was.
    EXPECT_EQ(PopAll(stack), (Popped{{0, 50}, {10, 40}, {20, 30}}));
    // The next batch lies before the first: it follows it on the output.
    for (int64_t pts : {10, 20}) {
        MCFramePtr frame = VideoFrame(pts);
        ASSERT_EQ(stack.Push(frame.get()), 0);
    }
    // The second batch is expected to continue at 30 and 40 after the last output pts of 20,
    // although its own timestamps lie before the first batch.
    EXPECT_EQ(PopAll(stack), (Popped{{30, 20}, {40, 10}}));
    MCFramePtr frame(av_frame_alloc());
    // Once everything is popped, Pop reports AVERROR_EOF and the stack counts as empty.
    EXPECT_EQ(stack.Pop(frame.get()), AVERROR_EOF);
    EXPECT_TRUE(stack.Empty());
}

TEST(FrameStack, SoundIsReversedWithoutTouchingSharedBuffers) {
    MCFramePtr frame = AudioFrame(AV_SAMPLE_FMT_S16, 2, {1, 2, 3});
    frame->pts = 0;
    MCFramePtr kept(av_frame_alloc());
    // kept shares frame's buffers, so the check at the end shows whether the reversal wrote into
    // memory that another reference still reads.
    ASSERT_EQ(av_frame_ref(kept.get(), frame.get()), 0);
    const std::vector<uint8_t> before = Bytes(kept.get());

    MCFrameStack stack;
    ASSERT_EQ(stack.Push(frame.get()), 0);
    MCFramePtr popped(av_frame_alloc());
    ASSERT_EQ(stack.Pop(popped.get()), 0);
    MCFramePtr reversed = AudioFrame(AV_SAMPLE_FMT_S16, 2, {3, 2, 1});
    EXPECT_EQ(Bytes(popped.get()), Bytes(reversed.get()));
    // The shared buffer must be left unchanged, while the popped frame holds the reversed samples.
    EXPECT_EQ(Bytes(kept.get()), before);
}

}  // namespace
