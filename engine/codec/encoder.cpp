/*
 * Runs one libavcodec encoder for one output stream. InitEnCoder finds the encoder, fills a
 * context through FillContext, lets TuneEncoderContext adjust it and the options, snapshots the
 * options and opens it; only a fully opened context is kept in codecContext. SendFrame and then
 * EnCodeFrame move data through it. Video and audio go straight to avcodec_send_frame and
 * avcodec_receive_packet. A subtitle is instead held in heldSubtitle, and EnCodeSubtitle makes up
 * to subtitlePasses packets from it. lastPts is shared by both paths and rejects anything that
 * does not move forward.
 */
#include "engine/codec/encoder.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
}

#include "engine/codec/encoder_tuning.h"

namespace {

constexpr int32_t kSubtitleBufferSize = 0x100000;
constexpr AVRational kMilliseconds{1, 1000};

bool IsFlowSignal(int result) {
    return result == 0 || result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

void Clamp(float* samples, int count) {
    for (int i = 0; i < count; ++i) {
        float& v = samples[i];
        if (!std::isfinite(v)) {
            v = 0.0f;
        } else if (v < -1.0f) {
            v = -1.0f;
        } else if (v > 1.0f) {
            v = 1.0f;
        }
    }
}

}  // namespace

MCEnCoderBase::~MCEnCoderBase() {
    avsubtitle_free(&heldSubtitle);
}

int MCEnCoderBase::FillContext(const AVCodec* encoder, const AVCodecParameters* parameters,
                               AVRational timeBase, const AVCodecContext* decoder,
                               MCCodecContextPtr* context) {
    // encoder may be null, as on the stream-copy path, which gives a context bound to no codec;
    // the result reaches *context only on success, so on failure the caller's pointer is
    // untouched.
    MCCodecContextPtr filled(avcodec_alloc_context3(encoder));
    if (!filled) return AVERROR(ENOMEM);
    const int result = avcodec_parameters_to_context(filled.get(), parameters);
    if (result < 0) return result;
    filled->framerate = av_inv_q(timeBase);
    filled->time_base = timeBase;
    if (decoder != nullptr) filled->chroma_sample_location = decoder->chroma_sample_location;
    // FFmpeg's own choice of threads; libavcodec would otherwise encode on one.
    filled->thread_count = 0;
    *context = std::move(filled);
    return 0;
}

int MCEnCoderBase::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                               AVDictionary** options, const AVCodecContext* decoder) {
    codecContext.reset();
    const auto fail = [this](int code) {
        SetMCError(&error, code, "MCEnCoderBase::InitEnCoder");
        codecContext.reset();
        return code;
    };
    if (parameters == nullptr) return fail(AVERROR(EINVAL));

    // MPEG-4 part 2 is written by Xvid only.
    const AVCodec* encoder = parameters->codec_id == AV_CODEC_ID_MPEG4
                                 ? avcodec_find_encoder_by_name("libxvid")
                                 : avcodec_find_encoder(parameters->codec_id);
    if (encoder == nullptr) return fail(AVERROR_ENCODER_NOT_FOUND);

    const bool subtitle = parameters->codec_type == AVMEDIA_TYPE_SUBTITLE;
    if (subtitle) {
        subtitleBuffer.reset(static_cast<uint8_t*>(av_malloc(kSubtitleBufferSize)));
        if (!subtitleBuffer) return fail(AVERROR(ENOMEM));
        subtitleBufferSize = kSubtitleBufferSize;
    }

    MCCodecContextPtr context;
    int result = FillContext(encoder, parameters, timeBase, decoder, &context);
    if (result < 0) return fail(result);

    if (subtitle && decoder != nullptr && decoder->subtitle_header != nullptr &&
        decoder->subtitle_header_size > 0) {
        const int size = decoder->subtitle_header_size;
        // One extra zeroed byte keeps the copied header terminated after its size bytes.
        context->subtitle_header = static_cast<uint8_t*>(av_mallocz(size + 1));
        if (context->subtitle_header == nullptr) return fail(AVERROR(ENOMEM));
        std::memcpy(context->subtitle_header, decoder->subtitle_header, size);
        context->subtitle_header_size = size;
    }

    MCDictionary local;
    AVDictionary** dict = options != nullptr ? options : local.Address();
    TuneEncoderContext(this, context.get(), dict);
    // The snapshot is taken after tuning has added or removed entries, and before avcodec_open2
    // consumes the entries the encoder accepts.
    result = openOptions.CopyFrom(*dict);
    if (result < 0) return fail(result);
    result = avcodec_open2(context.get(), encoder, dict);
    if (result < 0) return fail(result);
    codecContext = std::move(context);
    return 0;
}

void MCEnCoderBase::ClampFloatSamples(AVFrame* frame, AVSampleFormat format) {
    const int channels = frame->ch_layout.nb_channels;
    if (format == AV_SAMPLE_FMT_FLT) {
        Clamp(reinterpret_cast<float*>(frame->data[0]), frame->nb_samples * channels);
    } else if (format == AV_SAMPLE_FMT_FLTP) {
        for (int ch = 0; ch < channels; ++ch) {
            Clamp(reinterpret_cast<float*>(frame->extended_data[ch]), frame->nb_samples);
        }
    }
}

int MCEnCoderBase::SendFrame(AVFrame* frame, AVSubtitle* subtitle) {
    // Any subtitle still held from the last send is discarded here, even if EnCodeSubtitle has not
    // yet made all its passes.
    avsubtitle_free(&heldSubtitle);
    if (!codecContext) {
        if (frame != nullptr) av_frame_unref(frame);
        SetMCError(&error, AVERROR(EINVAL), "MCEnCoderBase::SendFrame");
        return AVERROR(EINVAL);
    }
    if (codecContext->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (frame != nullptr) av_frame_unref(frame);
        return SendSubtitle(subtitle);
    }

    const bool hasData = frame != nullptr && frame->data[0] != nullptr;
    // Timestamps must rise strictly: with lastPts 100, a frame at 100 or 90 is dropped. lastPts
    // starts at AV_NOPTS_VALUE, the smallest int64 value, so the first frame with a set pts
    // passes.
    if (hasData && frame->pts <= lastPts) {
        av_frame_unref(frame);
        return AVERROR(EAGAIN);
    }
    subtitlePass = 0;
    int result = 0;
    if (hasData) {
        // Clearing the picture type keeps the decoder's frame type from being passed on as a
        // forced type, so the encoder picks frame types by its own settings.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        lastPts = frame->pts;
        const AVSampleFormat format = codecContext->sample_fmt;
        if (codecContext->codec_type == AVMEDIA_TYPE_AUDIO &&
            (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP)) {
            // Clamp in place only on samples nobody else holds.
            result = av_frame_make_writable(frame);
            if (result >= 0) ClampFloatSamples(frame, format);
        }
        if (result >= 0) result = avcodec_send_frame(codecContext.get(), frame);
    } else {
        result = avcodec_send_frame(codecContext.get(), nullptr);
    }
    if (frame != nullptr) av_frame_unref(frame);
    if (!IsFlowSignal(result)) SetMCError(&error, result, "MCEnCoderBase::SendFrame");
    return result;
}

int MCEnCoderBase::SendSubtitle(AVSubtitle* subtitle) {
    subtitlePass = subtitlePasses;  // nothing held until a subtitle is taken over
    if (subtitle == nullptr) {
        subtitleEnded = true;
        return 0;
    }
    // Only subtitles with rectangles are checked against lastPts, so an empty one is taken at any
    // time; a dropped subtitle is freed here.
    if (subtitle->num_rects > 0 && subtitle->pts <= lastPts) {
        avsubtitle_free(subtitle);
        return AVERROR(EAGAIN);
    }
    // Ownership moves by a shallow copy. Zeroing the caller's structure keeps its rectangles from
    // being freed twice.
    heldSubtitle = *subtitle;
    *subtitle = AVSubtitle{};
    lastPts = heldSubtitle.pts;
    subtitlePass = 0;
    subtitleEnded = false;
    return 0;
}

int MCEnCoderBase::EnCodeFrame(AVPacket* packet) {
    if (packet == nullptr) return AVERROR(EINVAL);
    // The packet is emptied before anything else, so a non-zero return never leaves the caller's
    // old data in it.
    av_packet_unref(packet);
    // A negative codec_type means no known media type; with no usable context nothing can be
    // produced yet, so the answer is EAGAIN.
    if (!codecContext || codecContext->codec_type < 0) return AVERROR(EAGAIN);
    const AVMediaType type = codecContext->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
        const int result = avcodec_receive_packet(codecContext.get(), packet);
        if (!IsFlowSignal(result)) SetMCError(&error, result, "MCEnCoderBase::EnCodeFrame");
        return result;
    }
    if (type != AVMEDIA_TYPE_SUBTITLE) return AVERROR(EAGAIN);
    return EnCodeSubtitle(packet);
}

int MCEnCoderBase::EnCodeSubtitle(AVPacket* packet) {
    // Once all passes are done: EOF if SendSubtitle received null, otherwise wait for the next
    // subtitle.
    if (subtitlePass >= subtitlePasses) return subtitleEnded ? AVERROR_EOF : AVERROR(EAGAIN);

    AVSubtitle& held = heldSubtitle;
    const uint32_t start = held.start_display_time;
    // Folds the start delay into pts, which is in AV_TIME_BASE units. For example,
    // start_display_time 200 adds 200000 to pts, end_display_time 3000 becomes 2800, and start
    // becomes 0. Because start is 0 afterwards, the second pass repeats none of this.
    if (held.pts != AV_NOPTS_VALUE) held.pts += av_rescale_q(start, kMilliseconds, AV_TIME_BASE_Q);
    if (held.end_display_time != UINT32_MAX) {
        held.end_display_time = held.end_display_time >= start ? held.end_display_time - start : 0;
    }
    held.start_display_time = 0;
    if (held.end_display_time == UINT32_MAX) held.end_display_time = 500;  // open end

    const unsigned rects = held.num_rects;
    if (subtitlePass == 1) held.num_rects = 0;  // the second pass clears the screen
    const int size = avcodec_encode_subtitle(codecContext.get(), subtitleBuffer.get(),
                                             subtitleBufferSize, &held);
    held.num_rects = rects;
    if (size <= 0) {
        subtitlePass = subtitlePasses;  // skip this subtitle
        return AVERROR(EAGAIN);
    }

    const int result = av_new_packet(packet, size);
    if (result < 0) {
        SetMCError(&error, result, "MCEnCoderBase::EnCodeFrame");
        return result;
    }
    std::memcpy(packet->data, subtitleBuffer.get(), size);
    const AVRational timeBase = codecContext->time_base;
    packet->pts = held.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                             : av_rescale_q(held.pts, AV_TIME_BASE_Q, timeBase);
    // Duration is the display length: 2800 ms in time base 1/90000 becomes 252000.
    packet->duration = av_rescale_q(held.end_display_time, kMilliseconds, timeBase);
    if (codecContext->codec_id == AV_CODEC_ID_DVB_SUBTITLE && packet->pts != AV_NOPTS_VALUE) {
        // For DVB, the first packet goes out at the start (offset 0, because start was folded into
        // pts) and the clearing packet at the end, 2800 ms later in the example above.
        const uint32_t offset = subtitlePass == 0 ? held.start_display_time : held.end_display_time;
        packet->pts += av_rescale_q(offset, kMilliseconds, timeBase);
    }
    packet->dts = packet->pts;
    ++subtitlePass;
    return 0;
}
