/*
 * Adjusts a filled but unopened encoder context and its options just before avcodec_open2.
 * TuneEncoderContext dispatches on media type. TuneVideo sets the GOP size, a default bit rate and
 * per-codec rate control, and turns crf into the codec's own quality controls for codecs without
 * crf. It then fits the pixel format and frame rate to what the encoder lists. TuneAudio fits
 * sample rate, sample format and channel count to the encoder and caps the bit rate. For subtitles
 * only the owner's pass count is set.
 */
#include "engine/codec/encoder_tuning.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
}

#include "engine/av_ptr.h"
#include "engine/codec/codec_capabilities.h"
#include "engine/codec/encoder.h"

namespace {

constexpr int kMaxX264Quantiser = 51;

int CrfNumber(const std::string& crf) {
    // Only leading digits count: "23.5" gives 23, and text with no number gives 0.
    return static_cast<int>(std::strtol(crf.c_str(), nullptr, 10));
}

// MPEG-1/2/4 signal the time base in 16 bits and play nothing below 24 fps well.
void LimitMpegTimeBase(AVCodecContext* c) {
    AVRational reduced{0, 1};
    // Example: 1001/30000 already fits in 16 bits, and 30000/1001 gives 29, so it stays; 1/15
    // gives 15, below 24, so the time base becomes 1/24.
    av_reduce(&reduced.num, &reduced.den, c->time_base.num, c->time_base.den, 65535);
    c->time_base = reduced;
    if (reduced.num <= 0 || reduced.den / reduced.num < 24) c->time_base = {1, 24};
    c->framerate = av_inv_q(c->time_base);
}

// The H.263 family knows no crf: it becomes quantiser limits.
bool ApplyCrfAsQuantisers(AVCodecContext* c, const std::string& crf, int minOffset) {
    if (crf.empty()) return false;
    const int value = CrfNumber(crf);
    // Example: crf "23" with offset 15 gives qmin 8 and qmax 21; MPEG-4's offset of 12 gives qmin
    // 11.
    c->qmin = value - minOffset;
    c->qmax = value - 2;
    return true;
}

const AVPixelFormat* PixelFormatsOf(const AVCodec* encoder) {
    // Full-range formats only: the limited-range ones need a non-standard compliance level.
    static constexpr AVPixelFormat kMjpegFormats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                                      AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE};
    if (std::strcmp(encoder->name, "mjpeg") == 0) return kMjpegFormats;
    return encoder->pix_fmts;
}

void TuneVideo(AVCodecContext* c, AVDictionary** options) {
    int pictureBytes = av_image_get_buffer_size(c->pix_fmt, c->width, c->height, 32);
    if (pictureBytes == 0) pictureBytes = 1;
    // About 2^30 bytes of pictures per GOP, kept within 1 to 250. A 1920x1080 YUV420P picture is
    // 3110400 bytes, giving 345, which is capped to 250; 3840x2160 gives 86. A negative size gives
    // a negative GOP, which falls back to 60.
    int gop = (1 << 30) / pictureBytes;
    if (gop <= 0) gop = 60;
    if (gop > 250) gop = 250;
    c->gop_size = gop;
    c->framerate = av_inv_q(c->time_base);
    // The default is width times height times 12: 1920x1080 gives 24883200.
    if (c->bit_rate == 0) c->bit_rate = int64_t{c->width} * c->height * 12;

    const AVDictionaryEntry* crfEntry = av_dict_get(*options, "crf", nullptr, 0);
    const std::string crf = crfEntry != nullptr ? crfEntry->value : "";
    bool crfUsed = false;
    switch (c->codec_id) {
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
            LimitMpegTimeBase(c);
            c->rc_min_rate = 0;
            c->rc_max_rate = c->bit_rate;
            c->rc_buffer_size = c->bit_rate > INT_MAX ? INT_MAX : static_cast<int>(c->bit_rate);
            c->has_b_frames = 0;
            c->max_b_frames = 0;
            c->mb_decision = FF_MB_DECISION_RD;
            c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
            av_dict_set(options, "sc_threshold", "1000000000", 0);
            crfUsed = ApplyCrfAsQuantisers(c, crf, 15);
            break;
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_RV20:
        case AV_CODEC_ID_FLV1:
            crfUsed = ApplyCrfAsQuantisers(c, crf, 15);
            break;
        case AV_CODEC_ID_MPEG4:
            crfUsed = ApplyCrfAsQuantisers(c, crf, 12);
            LimitMpegTimeBase(c);
            break;
        case AV_CODEC_ID_H264:
            c->max_b_frames = 2;
            c->has_b_frames = 1;
            c->qcompress = 0.5f;
            // x264 reaches quantisers past the standard's 51 when the bit
            // rate is far too low, where a still picture collapses to flat
            // grey: the output rather grows past the target.
            if (crf.empty() && c->qmax < 0 && std::strcmp(c->codec->name, "libx264") == 0) {
                c->qmax = kMaxX264Quantiser;
            }
            break;
        case AV_CODEC_ID_THEORA:
            if (!crf.empty()) {
                c->flags |= AV_CODEC_FLAG_QSCALE;
                // Example: crf 23 gives (51 - 23) * 118 / 5.1 = 647.8, stored as 647; a lower crf
                // gives a higher value.
                c->global_quality = static_cast<int>((51 - CrfNumber(crf)) * 118 / 5.1);
                crfUsed = true;
            }
            break;
        case AV_CODEC_ID_GIF:
            if (const AVDictionaryEntry* e = av_dict_get(*options, "pal8select", nullptr, 0)) {
                const bool pal8 = e->value[0] == '1';
                // pal8select is removed so it is not handed to the encoder; a value starting with
                // "1" switches to a palette format.
                av_dict_set(options, "pal8select", nullptr, 0);
                if (pal8) c->pix_fmt = AV_PIX_FMT_PAL8;
            }
            break;
        case AV_CODEC_ID_VP8:
        case AV_CODEC_ID_VP9:
            av_dict_set(options, "tune", nullptr, 0);
            break;
        default:
            break;
    }

    if (const AVPixelFormat* formats = PixelFormatsOf(c->codec)) {
        bool listed = false;
        for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
            listed = listed || *f == c->pix_fmt;
        }
        // A pixel format the encoder does not list is replaced by its first listed one; an encoder
        // with no list keeps the format.
        if (!listed) c->pix_fmt = formats[0];
    }
    if (c->codec->supported_framerates != nullptr) {
        const AVRational rate = NearestSupportedFrameRate(c->codec, c->framerate);
        if (rate.num > 0 && rate.den > 0) {
            c->framerate = rate;
            // The time base follows a replaced frame rate, so a listed rate of 25/1 sets the time
            // base to 1/25.
            c->time_base = av_inv_q(rate);
        }
    }
    // crf is removed only when it was translated above, so codecs that know crf still receive it.
    if (crfUsed) av_dict_set(options, "crf", nullptr, 0);
}

// avcodec_open2 still honours the old channel fields that avcodec_parameters_to_context
// filled, and would put the input's channel count back: keep them in step.
void SyncOldChannelFields(AVCodecContext* c) {
#if FF_API_OLD_CHANNEL_LAYOUT
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    c->channels = c->ch_layout.nb_channels;
    c->channel_layout = c->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? c->ch_layout.u.mask : 0;
#pragma GCC diagnostic pop
#endif
}

bool LayoutListed(const AVCodec* encoder, const AVChannelLayout& layout) {
    for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels != 0; ++l) {
        if (av_channel_layout_compare(l, &layout) == 0) return true;
    }
    return false;
}

void TuneAudio(AVCodecContext* c) {
    const AVCodec* encoder = c->codec;
    if (c->sample_rate <= 0) c->sample_rate = 44100;

    int channels = c->ch_layout.nb_channels;
    // Skipped when the encoder lists no layouts or already lists this one.
    if (encoder->ch_layouts != nullptr && encoder->ch_layouts[0].nb_channels != 0 &&
        !LayoutListed(encoder, c->ch_layout)) {
        // A listed layout of the same width, else the width is fitted below: taking the
        // first listed layout (mono) would fold a multichannel source down to one channel
        // on codecs that can carry two.
        for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels != 0; ++l) {
            if (l->nb_channels == channels) {
                av_channel_layout_uninit(&c->ch_layout);
                av_channel_layout_copy(&c->ch_layout, l);
                break;
            }
        }
    }

    c->sample_fmt =
        static_cast<AVSampleFormat>(PickSampleFormat(encoder->sample_fmts, c->sample_fmt));

    if (encoder->supported_samplerates != nullptr && encoder->supported_samplerates[0] != 0) {
        bool listed = false;
        for (const int* r = encoder->supported_samplerates; *r != 0; ++r) {
            listed = listed || *r == c->sample_rate;
        }
        // An unlisted rate falls back to the encoder's first listed rate.
        if (!listed) c->sample_rate = encoder->supported_samplerates[0];
    }
    c->sample_rate = PickAtLeast(SupportedSampleRates(encoder), c->sample_rate);

    channels = PickAtLeast(SupportedChannelCounts(encoder), channels);
    av_channel_layout_uninit(&c->ch_layout);
    // The layout is rebuilt as the default layout for the final channel count, and the old fields
    // are synced so the open sees the same count.
    av_channel_layout_default(&c->ch_layout, channels);
    SyncOldChannelFields(c);

    // AMR-NB is forced to 16-bit samples at 8000 Hz, whatever was chosen above.
    if (c->codec_id == AV_CODEC_ID_AMR_NB) {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->sample_rate = 8000;
    }

    const int64_t bytesPerSecond =
        int64_t{channels} * c->sample_rate * av_get_bytes_per_sample(c->sample_fmt);
    // Caps the bit rate at the raw PCM rate: 2 channels at 44100 Hz in 16-bit samples give 176400
    // bytes per second, so at most 1411200 bits per second.
    if (bytesPerSecond > 0 && c->bit_rate / 8 > bytesPerSecond) c->bit_rate = bytesPerSecond * 8;
    c->time_base = {1, c->sample_rate};
}

}  // namespace

void TuneEncoderContext(MCEnCoderBase* owner, AVCodecContext* context, AVDictionary** options) {
    if (context == nullptr || context->codec == nullptr) return;
    MCDictionary local;
    // A local dictionary stands in when the caller passes none, so TuneVideo can always read and
    // write options.
    if (options == nullptr) options = local.Address();
    switch (context->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            TuneVideo(context, options);
            break;
        case AVMEDIA_TYPE_AUDIO:
            TuneAudio(context);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (owner != nullptr) {
                // DVB subtitles give two packets each, the second clearing the screen; all others
                // give one.
                owner->SetSubtitlePasses(context->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1);
            }
            break;
        default:
            break;
    }
}
