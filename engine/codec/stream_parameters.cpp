/*
 * Decides the output stream's codec parameters, encoder options and time base from an input stream
 * and an MCConvertParam. BuildStreamParameters picks and checks the codec, allocates the
 * parameters and sets the input's time base as a default. It then passes to the video or audio
 * builder, which fills size, format, rates and time base and adds quality and caller options.
 * DefaultAudioBitRate derives a bit rate from the sample rate and, for MP2 and MP3, snaps it to an
 * MPEG bit-rate table. The new parameters reach the caller only on success, while options already
 * added stay in the dictionary when an error comes back.
 */
#include "engine/codec/stream_parameters.h"

#include <algorithm>
#include <iterator>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "engine/av_rational.h"
#include "engine/codec/codec_capabilities.h"
#include "engine/codec/stream_helpers.h"
#include "engine/param_rules.h"

namespace {

// MPEG audio bit rates in kbit/s (ISO/IEC 11172-3, 13818-3), free format left out.
constexpr int kMpeg1Layer2[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kMpeg1Layer3[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Layers II and III share one list at the MPEG-2 low sampling frequencies.
constexpr int kMpeg2Layer23[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// First entry not below kbits, else the largest, for example 200 in kMpeg1Layer3 gives 224 and 500
// gives 320.
template <size_t N>
int SmallestNotBelow(const int (&table)[N], int64_t kbits) {
    const int* entry =
        std::find_if(std::begin(table), std::end(table), [kbits](int v) { return v >= kbits; });
    return entry != std::end(table) ? *entry : table[N - 1];
}

// Codecs that get a "crf" option from the quality level; all others get none.
bool TakesCrf(int codecId) {
    switch (codecId) {
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_RV20:
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_FLV1:
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_THEORA:
        case AV_CODEC_ID_VP8:
        case AV_CODEC_ID_VP9:
        case AV_CODEC_ID_HEVC:
            return true;
        default:
            return false;
    }
}

// Stops at the first failing entry and returns its code; entries already set stay in the
// dictionary.
int SetAll(const std::map<std::string, std::string>& pairs, AVDictionary** options) {
    for (const auto& [key, value] : pairs) {
        const int result = av_dict_set(options, key.c_str(), value.c_str(), 0);
        if (result < 0) return result;
    }
    return 0;
}

// The encoder's frame period for a video input.
AVRational VideoTimeBase(const MCConvertParam& param, AVStream* input) {
    // For example an output rate of 30000/1001 gives a time base of 1001/30000.
    if (param.outputFrameRate.num != 0 && param.outputFrameRate.den != 0) {
        return av_inv_q(param.outputFrameRate);
    }
    // A cover picture has no meaningful frame rate, so it gets a fixed 25 fps period.
    if (IsAttachedPicture(input)) return {1, 25};
    AVRational rate = AdjustFrameRate(input, av_guess_frame_rate(nullptr, input, nullptr));
    // A rate FFmpeg cannot guess would give the encoder a time base of 1/0.
    if (!IsPositive(rate) && IsPositive(input->avg_frame_rate)) {
        rate = AdjustFrameRate(input, input->avg_frame_rate);
    }
    // Last fallback when neither guess nor average is positive: 25 fps.
    if (!IsPositive(rate)) rate = {25, 1};
    return av_inv_q(rate);
}

int BuildVideoParameters(const MCConvertParam& param, AVStream* input, AVCodecParameters* output,
                         AVDictionary** options, AVRational* timeBase) {
    const AVCodecParameters* in = input->codecpar;
    // Zero leaves the bit rate to the encoder.
    output->bit_rate = param.videoBitRate > 0 ? param.videoBitRate : 0;
    output->width = param.width > 0 ? param.width : in->width;
    output->height = param.height > 0 ? param.height : in->height;
    if (output->codec_id != AV_CODEC_ID_GIF) {
        // Clearing the lowest bit makes the size even, for example 1081 becomes 1080, as YUV420P
        // halves the chroma planes in both directions; GIF is exempt.
        output->width &= ~1;
        output->height &= ~1;
    }
    output->chroma_location = in->chroma_location;
    output->format = AV_PIX_FMT_YUV420P;
    *timeBase = VideoTimeBase(param, input);
    // Quality options follow the output codec, not the input's.
    const int result = AddQualityOptions(param, options, output->codec_id);
    if (result < 0) return result;
    return SetAll(param.videoOptions, options);
}

}  // namespace

int64_t DefaultAudioBitRate(int* sampleRate, int codecId) {
    // Worked example: 44100 Hz gives 44100/2000 = 22, so base 352000. MP3 then asks for 352
    // kbit/s, which kMpeg1Layer3 lacks, so it gives 320000. Vorbis gives 117333 and Opus 176000.
    int rate = std::max(*sampleRate, 8000);
    const int64_t base = int64_t{rate / 2000} * 16000;
    int64_t bitRate = base;
    if (codecId == AV_CODEC_ID_MP2 || codecId == AV_CODEC_ID_MP3) {
        constexpr int kMpegRates[] = {44100, 48000, 32000, 22050, 24000, 16000};
        // An unlisted rate such as 11025 becomes 44100, but base was already taken from 11025
        // (80000), so MP3 gets 80 kbit/s.
        if (std::find(std::begin(kMpegRates), std::end(kMpegRates), rate) == std::end(kMpegRates)) {
            rate = 44100;
        }
        const int64_t kbits = base / 1000;
        int chosen = 0;
        // Below 32 kHz the MPEG-2 table is used; for example 22050 Hz gives base 176000, and with
        // no entry of 176 or more the result is 160000.
        if (rate < 32000) {
            chosen = SmallestNotBelow(kMpeg2Layer23, kbits);
        } else if (codecId == AV_CODEC_ID_MP2) {
            chosen = SmallestNotBelow(kMpeg1Layer2, kbits);
        } else {
            chosen = SmallestNotBelow(kMpeg1Layer3, kbits);
        }
        bitRate = int64_t{chosen} * 1000;
    } else if (codecId == AV_CODEC_ID_VORBIS) {
        bitRate = base / 3;
    } else if (codecId == AV_CODEC_ID_OPUS) {
        bitRate = base / 2;
    }
    *sampleRate = rate;
    return bitRate;
}

int AddQualityOptions(const MCConvertParam& param, AVDictionary** options, int codecId) {
    if (param.quality <= 0) return 0;
    // Any codec in the TakesCrf list gets "crf", so GIF's pal8select is only reached for codecs
    // outside it.
    if (TakesCrf(codecId)) return av_dict_set(options, "crf", QualityToCrf(param.quality), 0);
    if (codecId == AV_CODEC_ID_GIF && param.effect.gifPal8Select) {
        return av_dict_set(options, "pal8select", "1", 0);
    }
    return 0;
}

int BuildAudioParameters(const MCConvertParam& param, AVCodecParameters* output,
                         const AVCodecParameters* input, AVRational* timeBase,
                         AVDictionary** options) {
    output->format = input->format;
    int rate = param.sampleRate > 0 ? param.sampleRate : input->sample_rate;
    if (rate <= 0) rate = 44100;  // the tuning's own default for an unknown rate
    int64_t bitRate = 0;
    if (param.audioBitRate > 0) {
        // kbit/s to bit/s, for example 128.0 gives 128000.
        bitRate = static_cast<int64_t>(param.audioBitRate * 1000);
    } else {
        bitRate = DefaultAudioBitRate(&rate, output->codec_id);
    }
    int channels = param.channels > 0 ? param.channels : input->ch_layout.nb_channels;
    // Only an explicit bit rate goes through FitAudioToCodec, which receives rate and channels by
    // pointer as well; the default path was shaped by DefaultAudioBitRate.
    if (param.audioBitRate > 0) FitAudioToCodec(output->codec_id, &bitRate, &rate, &channels);
    output->bit_rate = bitRate;
    output->sample_rate = rate;
    // The old layout is released before a default layout for the channel count is built in its
    // place.
    av_channel_layout_uninit(&output->ch_layout);
    av_channel_layout_default(&output->ch_layout, channels);

    int result = 0;
    if (param.flacCompression != 0 && output->codec_id == AV_CODEC_ID_FLAC) {
        result = av_dict_set(options, "compression_level",
                             std::to_string(param.flacCompression).c_str(), 0);
    } else if (param.vorbisQuality != 0 && output->codec_id == AV_CODEC_ID_VORBIS) {
        // The quality is scaled by 118 and paired with the qscale flag, for example 5 gives "590".
        result = av_dict_set(options, "global_quality",
                             std::to_string(int64_t{param.vorbisQuality} * 118).c_str(), 0);
        if (result >= 0) result = av_dict_set(options, "flags", "+qscale", AV_DICT_APPEND);
    }
    if (result < 0) return result;
    *timeBase = {1, rate};
    return SetAll(param.audioOptions, options);
}

int BuildStreamParameters(const MCConvertParam& param, int defaultCodecId, AVStream* input,
                          MCCodecParametersPtr* parameters, AVDictionary** options,
                          AVRational* timeBase) {
    if (input == nullptr || parameters == nullptr || options == nullptr || timeBase == nullptr) {
        return AVERROR(EINVAL);
    }
    const AVCodecParameters* in = input->codecpar;
    const AVMediaType type = in->codec_type;
    int codecId = defaultCodecId;
    // The range test keeps AVMEDIA_TYPE_UNKNOWN (-1) and out-of-array kinds from indexing
    // codecIds.
    if (type >= 0 && type < kMCStreamKinds && param.codecIds[type] != 0) {
        codecId = param.codecIds[type];
    }

    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codecId));
    // A codec kept as it is needs no encoder: the stream may be copied.
    if (codec == nullptr && codecId == in->codec_id) {
        codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    }
    // Rejects a codec of another kind, such as an audio codec id chosen for a video stream.
    if (codec == nullptr || codec->type != type) return AVERROR(EINVAL);

    MCCodecParametersPtr output(avcodec_parameters_alloc());
    if (!output) return AVERROR(ENOMEM);
    output->codec_id = static_cast<AVCodecID>(codecId);
    output->codec_type = type;
    *timeBase = input->time_base;

    int result = 0;
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            result = BuildVideoParameters(param, input, output.get(), options, timeBase);
            break;
        case AVMEDIA_TYPE_AUDIO:
            result = BuildAudioParameters(param, output.get(), in, timeBase, options);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            // Subtitles keep the input's size.
            output->width = in->width;
            output->height = in->height;
            break;
        default:
            break;
    }
    if (result < 0) return result;
    *parameters = std::move(output);
    return 0;
}
