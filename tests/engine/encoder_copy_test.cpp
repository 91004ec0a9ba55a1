/*
 * Checks that the stream-copy encoder builds a codec context from the given parameters without
 * opening any encoder, and that SetStreamFromEncoder then carries every value into a new mpegts
 * stream. The parameterised test runs two video and two audio codecs through one path. It builds
 * parameters plus a decoder context, initialises, checks that the context is unopened and the
 * options untouched, then copies into an output stream and compares field by field. A second test
 * checks that null parameters give EINVAL and record the failing method.
 */
#include "engine/codec/encoder_copy.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "encode_support.h"
#include "engine/codec/stream_helpers.h"

namespace {

// Allocates the extradata zeroed with AV_INPUT_BUFFER_PADDING_SIZE extra bytes, the padding
// libavcodec expects after extradata. Only size bytes are copied, so the padding stays zero.
void SetExtradata(AVCodecParameters* parameters, const char* bytes, int size) {
    parameters->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(parameters->extradata, bytes, size);
    parameters->extradata_size = size;
}

struct CopyCase {
    const char* name;
    AVMediaType type;
    AVCodecID codec;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamCopy : public ::testing::TestWithParam<CopyCase> {};

// The copied stream is described without opening any encoder, so codecs that
// have none, or whose encoder would refuse the stream, are still copied.
TEST_P(StreamCopy, DescribesTheStreamWithoutAnEncoder) {
    const CopyCase& c = GetParam();
    MCCodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = c.type;
    parameters->codec_id = c.codec;
    // An arbitrary value that a field-by-field copy must carry unchanged into the output stream.
    parameters->bit_rate = 123456;
    AVRational timeBase{1, 90000};
    if (c.type == AVMEDIA_TYPE_VIDEO) {
        parameters->width = 1366;  // an H.264 stream libx264 would take; VC-1 has no encoder
        parameters->height = 769;
        parameters->format = AV_PIX_FMT_YUV420P10LE;
        // The output's avg_frame_rate is expected to be the inverse of this time base: {1001,
        // 30000} gives 30000/1001, about 29.97 frames per second.
        timeBase = {1001, 30000};
    } else {
        parameters->sample_rate = 48000;
        parameters->format = AV_SAMPLE_FMT_FLTP;
        parameters->frame_size = 1536;
        parameters->block_align = 768;
        // Six channels in the default order for that count; the output is checked only for
        // nb_channels == 6.
        av_channel_layout_default(&parameters->ch_layout, 6);
        timeBase = {1, 48000};
    }
    // Five arbitrary bytes; the output must hold the same five, which shows the extradata is
    // copied whole.
    SetExtradata(parameters.get(), "\x01\x02\x03\x04\x05", 5);
    MCCodecContextPtr decoder(avcodec_alloc_context3(nullptr));
    // The chroma location is set only on the decoder context, not on the parameters, so the
    // expected output value proves the copy also reads from the decoder.
    decoder->chroma_sample_location = AVCHROMA_LOC_TOPLEFT;
    MCDictionary options;
    // An option that an opened encoder would consume; it must still be in the dictionary
    // afterwards, since no encoder is opened.
    av_dict_set(options.Address(), "preset", "veryfast", 0);

    MCEnCoderStreamCopy encoder;
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), timeBase, options.Address(), decoder.get()), 0);
    const AVCodecContext* context = encoder.CodecContext();
    ASSERT_NE(context, nullptr);
    // avcodec_is_open takes a non-const pointer, hence the cast; the call only reads the context.
    EXPECT_FALSE(avcodec_is_open(const_cast<AVCodecContext*>(context)));
    EXPECT_TRUE(encoder.error.message.empty());
    EXPECT_NE(av_dict_get(options.Get(), "preset", nullptr, 0), nullptr) << "options untouched";

    enctest::FormatContextPtr output = enctest::NewOutput("mpegts");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    // Moves the context's description into the stream's codecpar and time base; the checks below
    // read only from the stream.
    ASSERT_EQ(SetStreamFromEncoder(stream, context), 0);
    const AVCodecParameters* out = stream->codecpar;
    EXPECT_EQ(out->codec_id, c.codec);
    EXPECT_EQ(out->bit_rate, 123456);
    ASSERT_EQ(out->extradata_size, 5);
    EXPECT_EQ(std::memcmp(out->extradata, "\x01\x02\x03\x04\x05", 5), 0);
    EXPECT_EQ(av_cmp_q(stream->time_base, timeBase), 0);
    if (c.type == AVMEDIA_TYPE_VIDEO) {
        EXPECT_EQ(out->width, 1366);
        EXPECT_EQ(out->height, 769);
        EXPECT_EQ(out->format, AV_PIX_FMT_YUV420P10LE);
        EXPECT_EQ(out->chroma_location, AVCHROMA_LOC_TOPLEFT);
        EXPECT_EQ(av_cmp_q(stream->avg_frame_rate, {30000, 1001}), 0);
    } else {
        EXPECT_EQ(out->sample_rate, 48000);
        EXPECT_EQ(out->ch_layout.nb_channels, 6);
        EXPECT_EQ(out->frame_size, 1536);
        EXPECT_EQ(out->block_align, 768);
    }
}

// The last argument names each instance after its case, e.g. StreamCopy/Codecs.vc1_no_encoder.
INSTANTIATE_TEST_SUITE_P(Codecs, StreamCopy,
                         ::testing::Values(CopyCase{"h264", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264},
                                           CopyCase{"vc1_no_encoder", AVMEDIA_TYPE_VIDEO,
                                                    AV_CODEC_ID_VC1},
                                           CopyCase{"eac3", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3},
                                           CopyCase{"dts", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS}),
                         [](const auto& test) { return std::string(test.param.name); });

// Null parameters must fail before any context is created and must record where the failure
// happened.
TEST(StreamCopy, MissingParametersAreRecorded) {
    MCEnCoderStreamCopy encoder;
    EXPECT_EQ(encoder.InitEnCoder(nullptr, {1, 25}, nullptr, nullptr), AVERROR(EINVAL));
    EXPECT_EQ(encoder.CodecContext(), nullptr);
    EXPECT_EQ(encoder.error.where, "MCEnCoderStreamCopy::InitEnCoder");
}

}  // namespace
