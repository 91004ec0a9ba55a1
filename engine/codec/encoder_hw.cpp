/*
 * Picks and opens a hardware video encoder when one works. InitEnCoder asks candidates_ for names,
 * and for each one TryHardware fills a context, tunes it with TuneHwEncoderContext and opens it
 * inside a quiet log scope; the first to open becomes codecContext. Between attempts the option
 * dictionary is rebuilt from a copy of the caller's. When every name fails, or the stream is not
 * video, or there are no names, MCEnCoderBase::InitEnCoder does a software open.
 */
#include "engine/codec/encoder_hw.h"

#include <string_view>
#include <utility>

#include "engine/codec/encoder_tuning.h"
#include "engine/codec/hw_presets.h"
#include "engine/codec/hw_probes.h"
#include "engine/log_scope.h"

std::vector<std::string> GetHwEncoderNames(int codecId) {
    switch (codecId) {
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC: {
            // For H.264 this gives h264_nvenc, then h264_amf when the AMF runtime is usable, then
            // h264_qsv.
            const std::string prefix = codecId == AV_CODEC_ID_H264 ? "h264" : "hevc";
            std::vector<std::string> names{prefix + "_nvenc"};
            if (IsAmfRuntimeUsable()) names.push_back(prefix + "_amf");
            names.push_back(prefix + "_qsv");
            return names;
        }
        case AV_CODEC_ID_VP9:
            return {"vp9_qsv"};
        default:
            return {};
    }
}

void TuneHwEncoderContext(MCEnCoderBase* owner, AVCodecContext* context, AVDictionary** options) {
    if (context == nullptr) return;
    TuneEncoderContext(owner, context, options);
    MapPresetForHardware(context, options);
    if (context->codec != nullptr && HwFamilyOf(context->codec->name) == MCHwFamily::kQsv) {
        // Quick Sync encoders get no B-frames, overriding what the general tuning set.
        context->has_b_frames = 0;
        context->max_b_frames = 0;
    }
}

MCEnCoderHw::MCEnCoderHw(MCHwEncoderCandidates candidates) : candidates_(std::move(candidates)) {}

int MCEnCoderHw::TryHardware(const std::string& name, const AVCodecParameters* parameters,
                             AVRational timeBase, AVDictionary** options,
                             const AVCodecContext* decoder) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    if (encoder == nullptr) return AVERROR_ENCODER_NOT_FOUND;
    MCCodecContextPtr context;
    int result = FillContext(encoder, parameters, timeBase, decoder, &context);
    if (result < 0) return result;
    // Parameters with no pixel format get planar 4:2:0 YUV before tuning.
    if (context->pix_fmt == AV_PIX_FMT_NONE) context->pix_fmt = AV_PIX_FMT_YUV420P;
    // Here the snapshot of the options is taken before tuning changes them.
    result = openOptions.CopyFrom(*options);
    if (result < 0) return result;
    TuneHwEncoderContext(this, context.get(), options);
    {
        // A missing device or driver is an expected answer here, not news.
        const MCQuietLogScope quiet;
        result = avcodec_open2(context.get(), encoder, options);
    }
    // On failure the half-built context is freed through the local pointer, and codecContext stays
    // null from InitEnCoder's reset.
    if (result < 0) return result;
    codecContext = std::move(context);
    return 0;
}

int MCEnCoderHw::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                             AVDictionary** options, const AVCodecContext* decoder) {
    codecContext.reset();
    if (parameters == nullptr || parameters->codec_type != AVMEDIA_TYPE_VIDEO || !candidates_) {
        return MCEnCoderBase::InitEnCoder(parameters, timeBase, options, decoder);
    }
    const std::vector<std::string> names = candidates_(parameters->codec_id);
    if (names.empty()) return MCEnCoderBase::InitEnCoder(parameters, timeBase, options, decoder);

    MCDictionary local;
    AVDictionary** dict = options != nullptr ? options : local.Address();
    MCDictionary callerOptions;
    // An untouched copy of the caller's options, because each avcodec_open2 attempt removes the
    // entries it used.
    if (callerOptions.CopyFrom(*dict) < 0) {
        SetMCError(&error, AVERROR(ENOMEM), "MCEnCoderHw::InitEnCoder");
        return AVERROR(ENOMEM);
    }
    for (const std::string& name : names) {
        if (TryHardware(name, parameters, timeBase, dict, decoder) == 0) return 0;
        // The next attempt starts from the options as the caller gave them.
        const MCDictionary spent = MCDictionary::Take(dict);
        if (av_dict_copy(dict, callerOptions.Get(), 0) < 0) {
            SetMCError(&error, AVERROR(ENOMEM), "MCEnCoderHw::InitEnCoder");
            return AVERROR(ENOMEM);
        }
    }
    return MCEnCoderBase::InitEnCoder(parameters, timeBase, dict, decoder);
}
