/*
 * Tests MCDeCoderBase directly, with packets built in memory or read through MCDeMuxerBase. The
 * cases cover audio timestamps filled in from sample counts, many packets sent before any frame is
 * taken, draining at end of stream and decoding again after a seek, init failures and option
 * handling, and text subtitles held back until the next one gives their end. TakeFrames is the
 * shared receive loop: it pulls frames until the decoder answers with anything but 0 and returns
 * that code.
 */
#include "engine/codec/decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "engine/io/demuxer.h"
#include "support/test_media.h"

namespace {

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct ParametersFree {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFree>;

constexpr int kPcmRate = 8000;
constexpr int kPcmSamples = 160;

// Mono 16-bit PCM at 8000 Hz with block_align 2, so a packet of kPcmSamples samples is 320 bytes,
// 20 ms of sound.
ParametersPtr PcmParameters() {
    ParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_S16LE;
    parameters->sample_rate = kPcmRate;
    parameters->format = AV_SAMPLE_FMT_S16;
    parameters->bits_per_coded_sample = 16;
    parameters->block_align = 2;
    av_channel_layout_default(&parameters->ch_layout, 1);
    return parameters;
}

PacketPtr PcmPacket(int64_t pts) {
    PacketPtr packet(av_packet_alloc());
    av_new_packet(packet.get(), kPcmSamples * 2);
    // Silence, because only the timestamps matter to these tests.
    std::memset(packet->data, 0, kPcmSamples * 2);
    packet->pts = pts;
    packet->dts = pts;
    return packet;
}

// Collects every frame the decoder has for now; stops at EAGAIN or EOF.
int TakeFrames(MCDeCoderBase& decoder, std::vector<int64_t>* pts, int* count = nullptr) {
    FramePtr frame(av_frame_alloc());
    for (;;) {
        const int result = decoder.DeCodeFrame(frame.get(), nullptr);
        if (result != 0) return result;
        if (pts != nullptr) pts->push_back(frame->pts);
        if (count != nullptr) ++*count;
        // Checked on every frame taken: best_effort_timestamp must equal pts.
        EXPECT_EQ(frame->best_effort_timestamp, frame->pts);
        av_frame_unref(frame.get());
    }
}

// --- Audio timestamps ----------------------------------------------------------

constexpr int64_t kNoPts = AV_NOPTS_VALUE;

struct AudioCase {
    const char* name;
    AVRational packetTimeBase;
    std::vector<int64_t> packetPts;
    std::vector<int64_t> framePts;  // in 1/8000
};

void PrintTo(const AudioCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioStamping : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioStamping, FramesAreCountedInSamples) {
    const AudioCase& c = GetParam();
    MCDeCoderBase decoder;
    ASSERT_EQ(decoder.InitDeCoder(PcmParameters().get(), c.packetTimeBase, nullptr), 0);
    std::vector<int64_t> pts;
    for (const int64_t packetPts : c.packetPts) {
        PacketPtr packet = PcmPacket(packetPts);
        decoder.SendPacket(packet.get());
        EXPECT_EQ(packet->data, nullptr);  // the reference was taken
        // Each PCM packet gives its frame at once, so after taking it the decoder must ask for
        // input again.
        EXPECT_EQ(TakeFrames(decoder, &pts), AVERROR(EAGAIN));
    }
    decoder.SendPacket(nullptr);
    EXPECT_EQ(TakeFrames(decoder, &pts), AVERROR_EOF);
    EXPECT_EQ(pts, c.framePts);
}

// Frame pts are in 1/8000 units. 90000 at 1/90000 is 1 s, so 8000, and the unstamped packets that
// follow continue 160 samples on. In stamps_win_over_continuation, 100 ms becomes 800 rather than
// 160, and the next packet continues to 960. 25 at 1/25 is also 1 s, so 8000.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioStamping,
    ::testing::Values(
        AudioCase{"no_timestamps", {1, 1000}, {kNoPts, kNoPts, kNoPts}, {0, 160, 320}},
        AudioCase{"milliseconds", {1, 1000}, {0, 20, 40}, {0, 160, 320}},
        AudioCase{"continues_after_a_stamped_start",
                  {1, 90000},
                  {90000, kNoPts, kNoPts},
                  {8000, 8160, 8320}},
        AudioCase{"stamps_win_over_continuation", {1, 1000}, {0, 100, kNoPts}, {0, 800, 960}},
        AudioCase{"coarse_time_base", {1, 25}, {25, kNoPts}, {8000, 8160}}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Sending without taking frames ---------------------------------------------

// Packets handed in while the decoder still holds output wait their turn:
// nothing spins and nothing is lost.
TEST(DecoderFlow, PacketsWaitWhileOutputIsPending) {
    MCDeCoderBase decoder;
    ASSERT_EQ(decoder.InitDeCoder(PcmParameters().get(), AVRational{1, kPcmRate}, nullptr), 0);
    // Twenty packets go in with no frame taken between them, then the flush; all twenty frames
    // must still come out, in order and 160 samples apart.
    for (int i = 0; i < 20; ++i) {
        PacketPtr packet = PcmPacket(i * kPcmSamples);
        decoder.SendPacket(packet.get());
    }
    decoder.SendPacket(nullptr);
    std::vector<int64_t> pts;
    EXPECT_EQ(TakeFrames(decoder, &pts), AVERROR_EOF);
    ASSERT_EQ(pts.size(), 20u);
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(pts[i], static_cast<int64_t>(i) * 160);
}

std::vector<PacketPtr> ReadVideoPackets(MCDeMuxerBase& demuxer) {
    std::vector<PacketPtr> packets;
    PacketPtr packet(av_packet_alloc());
    while (demuxer.GetStreamPacket(packet.get()) == 0) {
        if (packet->stream_index != demuxer.videoIndex) continue;
        // Cloned because the single read packet is overwritten by the next GetStreamPacket.
        packets.emplace_back(av_packet_clone(packet.get()));
    }
    return packets;
}

TEST(DecoderFlow, VideoPacketsWaitWhileOutputIsPending) {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("small_320x240.mp4").c_str(), nullptr), 0);
    const AVStream* stream = demuxer.FormatContext()->streams[demuxer.videoIndex];
    MCDeCoderBase decoder;
    ASSERT_EQ(decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr), 0);
    std::vector<PacketPtr> packets = ReadVideoPackets(demuxer);
    // The test file is expected to hold 50 video packets, each giving one frame after the flush.
    ASSERT_EQ(packets.size(), 50u);
    for (PacketPtr& packet : packets) decoder.SendPacket(packet.get());
    decoder.SendPacket(nullptr);
    int frames = 0;
    EXPECT_EQ(TakeFrames(decoder, nullptr, &frames), AVERROR_EOF);
    EXPECT_EQ(frames, 50);
}

// --- Video: draining and reuse --------------------------------------------------

TEST(DecoderFlow, DrainsAtTheEndAndDecodesAgainAfterASeek) {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("small_320x240.mp4").c_str(), nullptr), 0);
    const AVStream* stream = demuxer.FormatContext()->streams[demuxer.videoIndex];
    MCDeCoderBase decoder;
    ASSERT_EQ(decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr), 0);
    // The count is only checked when the hardware has more than one thread, where the automatic
    // choice is expected to exceed 1.
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(decoder.CodecContext()->thread_count, 1);  // FFmpeg chose the count
    }
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int64_t> pts;
        PacketPtr packet(av_packet_alloc());
        int result = 0;
        while ((result = demuxer.GetStreamPacket(packet.get())) == 0) {
            if (packet->stream_index != demuxer.videoIndex) continue;
            decoder.SendPacket(packet.get());
            // A packet may give no frame or several, but the loop must end on EAGAIN, never EOF,
            // before the final flush.
            ASSERT_EQ(TakeFrames(decoder, &pts), AVERROR(EAGAIN));
        }
        ASSERT_EQ(result, AVERROR_EOF);
        decoder.SendPacket(nullptr);
        // After the null packet the decoder must report EOF with all 50 frames out. The second
        // pass, after the seek to 0 at the end of the first, expects the same decoder to decode
        // the file again.
        ASSERT_EQ(TakeFrames(decoder, &pts), AVERROR_EOF) << "pass " << pass;
        ASSERT_EQ(pts.size(), 50u) << "pass " << pass;
        // Strictly increasing pts means frames leave in display order.
        for (size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i], pts[i - 1]);
        ASSERT_EQ(demuxer.SeekStream(demuxer.videoIndex, 0, true), 0);
    }
}

TEST(DecoderInit, UnknownCodecIsRecorded) {
    ParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_NONE;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "1", 0);
    MCDeCoderBase decoder;
    EXPECT_EQ(decoder.InitDeCoder(parameters.get(), AVRational{1, 25}, &options),
              AVERROR_DECODER_NOT_FOUND);
    // The test expects options to be null afterwards, even though the init failed.
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(decoder.error.where, "MCDeCoderBase::InitDeCoder");
    EXPECT_EQ(decoder.error.message, "未找到解码器");
    // A failed init leaves no codec context.
    EXPECT_EQ(decoder.CodecContext(), nullptr);
    // Nothing open: nothing to decode, and nothing crashes.
    decoder.SendPacket(nullptr);
    FramePtr frame(av_frame_alloc());
    // Receiving from an unopened decoder answers EAGAIN.
    EXPECT_EQ(decoder.DeCodeFrame(frame.get(), nullptr), AVERROR(EAGAIN));
}

TEST(DecoderInit, UnusedOptionsStayWithTheCaller) {
    MCDictionary options;
    av_dict_set(options.Address(), "threads", "1", 0);
    av_dict_set(options.Address(), "no_such_option", "x", 0);
    MCDeCoderBase decoder;
    ASSERT_EQ(
        decoder.InitDeCoder(PcmParameters().get(), AVRational{1, kPcmRate}, options.Address()), 0);
    // Only the unrecognised option stays with the caller; threads was applied, as the thread_count
    // of 1 shows.
    EXPECT_EQ(av_dict_count(options.Get()), 1);
    EXPECT_NE(av_dict_get(options.Get(), "no_such_option", nullptr, 0), nullptr);
    EXPECT_EQ(decoder.CodecContext()->thread_count, 1);
}

// --- Subtitles: one behind --------------------------------------------------------

PacketPtr TextPacket(const char* text, int64_t ms) {
    PacketPtr packet(av_packet_alloc());
    const int size = static_cast<int>(std::strlen(text));
    av_new_packet(packet.get(), size);
    std::memcpy(packet->data, text, size);
    packet->pts = ms;
    packet->dts = ms;
    // This value comes back unchanged as end_display_time for the last subtitle, as the flush step
    // below checks.
    packet->duration = 0xFFFFFFFF;  // end unknown
    return packet;
}

std::string TextOf(const AVSubtitle& subtitle) {
    // Empty text when there is no rectangle or the first one carries no ASS line.
    return subtitle.num_rects > 0 && subtitle.rects[0]->ass != nullptr ? subtitle.rects[0]->ass
                                                                       : "";
}

TEST(SubtitleDecoding, EachSubtitleEndsWhereTheNextBegins) {
    ParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_SUBTITLE;
    parameters->codec_id = AV_CODEC_ID_TEXT;
    MCDeCoderBase decoder;
    ASSERT_EQ(decoder.InitDeCoder(parameters.get(), AVRational{1, 1000}, nullptr), 0);
    AVSubtitle subtitle{};

    PacketPtr first = TextPacket("first", 1000);
    decoder.SendPacket(first.get());
    EXPECT_EQ(decoder.DeCodeFrame(nullptr, &subtitle), AVERROR_EOF);  // held back

    PacketPtr second = TextPacket("second", 4000);
    decoder.SendPacket(second.get());
    ASSERT_EQ(decoder.DeCodeFrame(nullptr, &subtitle), 0);
    // The second packet releases the first. Its pts comes back in microseconds, 1000 ms as
    // 1000000, and its end is the gap to the next start, 4000 - 1000 = 3000 ms.
    EXPECT_EQ(subtitle.pts, 1000000);
    EXPECT_EQ(subtitle.end_display_time, 3000u);
    EXPECT_NE(TextOf(subtitle).find("first"), std::string::npos);
    avsubtitle_free(&subtitle);
    EXPECT_EQ(decoder.DeCodeFrame(nullptr, &subtitle), AVERROR_EOF);  // packet used up

    PacketPtr third = TextPacket("third", 9000);
    decoder.SendPacket(third.get());
    ASSERT_EQ(decoder.DeCodeFrame(nullptr, &subtitle), 0);
    EXPECT_EQ(subtitle.pts, 4000000);
    // Again the gap to the next start: 9000 - 4000 = 5000 ms.
    EXPECT_EQ(subtitle.end_display_time, 5000u);
    EXPECT_NE(TextOf(subtitle).find("second"), std::string::npos);
    avsubtitle_free(&subtitle);

    decoder.SendPacket(nullptr);
    // The flush releases the third subtitle, which was being held.
    ASSERT_EQ(decoder.DeCodeFrame(nullptr, &subtitle), 0);
    EXPECT_EQ(subtitle.pts, 9000000);
    EXPECT_EQ(subtitle.end_display_time, 0xFFFFFFFFu);  // nothing followed it
    EXPECT_NE(TextOf(subtitle).find("third"), std::string::npos);
    avsubtitle_free(&subtitle);
    EXPECT_EQ(decoder.DeCodeFrame(nullptr, &subtitle), AVERROR_EOF);

    // Flushed: the decoder takes packets again.
    PacketPtr again = TextPacket("again", 20000);
    decoder.SendPacket(again.get());
    // After a flush the first new packet is held back again until the next flush.
    EXPECT_EQ(decoder.DeCodeFrame(nullptr, &subtitle), AVERROR_EOF);
    decoder.SendPacket(nullptr);
    ASSERT_EQ(decoder.DeCodeFrame(nullptr, &subtitle), 0);
    EXPECT_EQ(subtitle.pts, 20000000);
    avsubtitle_free(&subtitle);
}

// The subtitles of a real file come out in order, each ending before the next.
TEST(SubtitleDecoding, AssCuesFromAFile) {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("subtitles.mkv").c_str(), nullptr), 0);
    // Only packets of this stream are sent below; video and audio packets are skipped.
    const AVStream* stream = demuxer.FormatContext()->streams[demuxer.subtitleIndex];
    MCDeCoderBase decoder;
    ASSERT_EQ(decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr), 0);
    std::vector<int64_t> starts;
    std::vector<uint32_t> ends;
    AVSubtitle subtitle{};
    PacketPtr packet(av_packet_alloc());
    const auto take = [&] {
        int result = 0;
        // Takes every subtitle available now and returns the code that ended the loop.
        while ((result = decoder.DeCodeFrame(nullptr, &subtitle)) == 0) {
            starts.push_back(subtitle.pts);
            ends.push_back(subtitle.end_display_time);
            avsubtitle_free(&subtitle);
        }
        return result;
    };
    while (demuxer.GetStreamPacket(packet.get()) == 0) {
        if (packet->stream_index != demuxer.subtitleIndex) continue;
        decoder.SendPacket(packet.get());
        take();
    }
    decoder.SendPacket(nullptr);
    EXPECT_EQ(take(), AVERROR_EOF);
    // Cues at 0.2, 1.0 and 2.0 s (the file may start a little later), 600 ms
    // each: known end times stay.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1] - starts[0], 800000);
    EXPECT_EQ(starts[2] - starts[1], 1000000);
    EXPECT_NEAR(static_cast<double>(starts[0]), 200000.0, 50000.0);
    EXPECT_EQ(ends, (std::vector<uint32_t>{600, 600, 600}));
}

}  // namespace
