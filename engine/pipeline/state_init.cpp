/*
 * Builds everything a run needs before the first packet is read. StateHandle opens input and
 * output and makes one output stream per kept kind, in the order video, audio, subtitle. It then
 * tunes AMV audio, writes the header, opens the video and audio converters and allocates the
 * shared frame; the first failure sends the run to Error, success to DeMux. For each kind,
 * OpenKind chooses between copying the stream and re-encoding it. Copying only copies its
 * parameters, and H.264 or HEVC video may get an Annex B filter; re-encoding opens a decoder, an
 * encoder and a converter.
 */
#include "engine/pipeline/state_init.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
}

#include "engine/audio/audio_convert.h"
#include "engine/audio/audio_effect_param.h"
#include "engine/av_ptr.h"
#include "engine/av_rational.h"
#include "engine/codec/decoder.h"
#include "engine/codec/encoder.h"
#include "engine/codec/encoder_hw.h"
#include "engine/codec/stream_helpers.h"
#include "engine/codec/stream_parameters.h"
#include "engine/error_table.h"
#include "engine/io/copy_metadata.h"
#include "engine/param_rules.h"
#include "engine/path_helpers.h"
#include "engine/pipeline/hook_support.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"
#include "engine/video/image_convert.h"
#include "engine/video/video_effect_param.h"

namespace {

// Error records name this place when no component's own record describes the failure.
constexpr const char* kWhere = "StateInit::StateHandle";

// The kinds in the order their output streams are made.
constexpr int kKindOrder[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE};

// True only when every picture effect is neutral, no subtitle file is drawn in and no balance
// chain is set; video may be copied only then, as a copy bypasses the filters.
bool NoPictureChange(const MCEffectParam& effect, const std::string& sourceSubtitleFile) {
    return effect.speed == 1 && effect.contrast == 1 && effect.brightness == 0 &&
           effect.saturation == 1 && effect.redBalance == 0 && effect.greenBalance == 0 &&
           effect.blueBalance == 0 && !effect.overlayEnabled && !effect.forceVideoEncode &&
           effect.cropX == -1 && effect.rotation == 0 && sourceSubtitleFile.empty() &&
           effect.subtitleFile.empty() && effect.userChain.balance.empty();
}

bool NoSoundChange(const MCEffectParam& effect) {
    // Speed and the caller's own effects change the sound as much as volume
    // and mixing do; a copy would drop them.
    return effect.mixFile.empty() && effect.volume == 1 && effect.speed == 1 &&
           effect.effects.empty();
}

// The rate the video encoder gets when frames are thinned: the source rate
// times the factor, as the hook keeps them. {0, 0} when nothing is thinned,
// the source rate is unknown, or the caller chose the output rate.
AVRational ThinnedFrameRate(const MCConvertParam& param, AVRational sourceRate) {
    if (param.outputFrameRate.num != 0 && param.outputFrameRate.den != 0) return {0, 0};
    if (!IsPositive(sourceRate)) return {0, 0};
    // The factor becomes a fraction with a denominator of at most 1000: 0.5 gives 1/2, so a 30/1
    // source is encoded at 15/1. A factor of 1 or more thins nothing.
    const AVRational factor = av_d2q(param.frameRateFactor, 1000);
    if (!IsPositive(factor) || av_cmp_q(factor, AVRational{1, 1}) >= 0) return {0, 0};
    return av_mul_q(sourceRate, factor);
}

// Copies the input's display matrix side data to the output stream byte for byte, so copied
// pictures keep their orientation; when the input has none, or the output's side data cannot be
// made, the output goes without it.
void CopyDisplayMatrix(const AVStream* input, AVStream* output) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(input, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix == nullptr || size == 0) return;
    uint8_t* copy = av_stream_new_side_data(output, AV_PKT_DATA_DISPLAYMATRIX, size);
    if (copy != nullptr) std::memcpy(copy, matrix, size);
}

}  // namespace

// Opens the source through the demuxer; OpenStreams records any failure with the demuxer's own
// record.
int StateInit::OpenInput(StateMachine& machine) {
    return machine.demuxer->InitDeMuxer(machine.srcPath.c_str(), nullptr);
}

int StateInit::StateHandle(StateMachine& machine) {
    // Muxer and demuxer exist before any step can fail, so OpenStreams and the Error state always
    // find both.
    machine.muxer = std::make_unique<MCMuxerBase>(machine.ioStop);
    machine.demuxer = std::make_unique<MCDeMuxerBase>(machine.ioStop);
    // work is a copy of the caller's effects that OpenStreams and OpenKind extend (subtitle
    // source, stream rotation) while machine.param.effect stays as given.
    WorkingEffect work;
    work.effect = machine.param.effect;

    int result = OpenStreams(machine, work);
    if (result == 0) {
        // TuneAmv needs both output streams and the audio encoder, and it runs before the header
        // is written because it changes the audio stream's parameters.
        TuneAmv(machine);
        result = WriteHeader(machine);
    }
    if (result == 0) result = OpenConverters(machine, work);
    // The frame that Convert fills and EnCode sends is allocated last, once every coder and
    // converter opened.
    if (result == 0) {
        machine.frame.reset(av_frame_alloc());
        if (!machine.frame) result = RecordStateFailure(machine, nullptr, AVERROR(ENOMEM), kWhere);
    }
    chosenState = result == 0 ? kStateDeMux : kStateError;
    return result;
}

int StateInit::OpenStreams(StateMachine& machine, WorkingEffect& work) {
    int result = OpenInput(machine);
    if (result != 0) return RecordStateFailure(machine, &machine.demuxer->error, result, kWhere);
    machine.inputSize = FileSize(machine.srcPath);

    // Writing the header would truncate the very file being read.
    std::error_code sameError;
    // With an error code passed, equivalent returns false when a path does not exist yet, as a new
    // output usually does, and the run goes on.
    if (std::filesystem::equivalent(machine.srcPath, machine.dstPath, sameError)) {
        return RecordStateFailure(machine, nullptr, AVERROR(EINVAL), kWhere);
    }

    MCConvertParam& param = machine.param;
    result = machine.muxer->InitOutputFmt(machine.dstPath.c_str(),
                                          param.format.empty() ? nullptr : param.format.c_str());
    if (result != 0) return RecordStateFailure(machine, &machine.muxer->error, result, kWhere);
    int videoCodec = 0;
    int audioCodec = 0;
    int textCodec = 0;
    int bitmapCodec = 0;
    // A default of 0 leaves that kind out later, since OpenKind makes no stream for it.
    machine.muxer->GetDefaultCodecs(&videoCodec, &audioCodec, &textCodec, &bitmapCodec);

    AVFormatContext* input = machine.demuxer->FormatContext();
    for (int kind : kKindOrder) {
        int& index = param.streamIndexes[kind];
        // A negative index means no choice was made: the best stream of the kind is taken, and its
        // index is written back into param.
        if (index < 0) index = BestStreamIndex(*machine.demuxer, kind);
        machine.inStreams[kind] = InputStreamOfKind(machine, index, kind);
    }

    // Burnt-in subtitles get no stream of their own.
    if (param.burnSubtitle) textCodec = bitmapCodec = 0;
    const AVStream* inSubtitle = machine.inStreams[AVMEDIA_TYPE_SUBTITLE];
    if (inSubtitle != nullptr && param.keepSubtitle) {
        // A text subtitle stream keeps the text codec; a bitmap one moves the bitmap codec into
        // the text slot, as defaults has a single subtitle entry.
        if (IsTextSubtitleCodec(inSubtitle->codecpar->codec_id)) {
            bitmapCodec = 0;
        } else {
            textCodec = bitmapCodec;
        }
        // Turned or cropped pictures move the subtitles with them only when
        // they are part of the picture.
        if (work.effect.rotation != 0 || work.effect.cropX != -1 ||
            (textCodec == 0 && bitmapCodec == 0)) {
            // Instead of a stream, the subtitles are then drawn from the source file into the
            // picture; the same happens when the container takes neither subtitle codec.
            textCodec = bitmapCodec = 0;
            work.sourceSubtitleFile = machine.srcPath;
        }
    }
    // startTime starts at the container's start in microseconds, and OpenKind lowers it to the
    // earliest start of an opened stream.
    machine.startTime = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;

    const int defaults[] = {videoCodec, audioCodec, textCodec};
    for (int position = 0; position < 3; ++position) {
        result = OpenKind(machine, work, kKindOrder[position], position, defaults[position]);
        if (result != 0) return result;
    }
    if (std::none_of(machine.outStreams.begin(), machine.outStreams.end(),
                     [](const AVStream* stream) { return stream != nullptr; })) {
        // Nothing of the input reaches the output: an empty file is no result.
        return RecordStateFailure(machine, nullptr, AVERROR_STREAM_NOT_FOUND, kWhere);
    }

    if (machine.streamCopy[AVMEDIA_TYPE_VIDEO]) {
        CopyDisplayMatrix(machine.inStreams[AVMEDIA_TYPE_VIDEO],
                          machine.outStreams[AVMEDIA_TYPE_VIDEO]);
    }
    // A failed metadata copy ends the run too; its code is recorded without a component record.
    result = CopyMetadata(param, *machine.demuxer, *machine.muxer);
    return result < 0 ? RecordStateFailure(machine, nullptr, result, kWhere) : 0;
}

int StateInit::OpenKind(StateMachine& machine, WorkingEffect& work, int kind, int position,
                        int defaultCodec) {
    MCConvertParam& param = machine.param;
    AVStream* in = machine.inStreams[kind];
    // A kind is left out without error when the input has no stream of it, the container gives no
    // default codec for it, or KeepsKind refuses it.
    if (in == nullptr || defaultCodec == 0 || !KeepsKind(param, kind)) return 0;
    const bool video = kind == AVMEDIA_TYPE_VIDEO;
    const AVRational guessed = av_guess_frame_rate(machine.demuxer->FormatContext(), in, nullptr);
    // A guessed video rate below one picture per second (den > num, e.g. 1/5) turns the timestamp
    // shift off for the whole run.
    if (video && guessed.den > guessed.num) param.shiftToZero = false;

    // A stream that may be copied needs no decoder; any other must decode.
    std::unique_ptr<MCDeCoderBase> decoder;
    // Only a stream whose codec already equals the requested one may be copied; for any other, the
    // decoder is opened now, which also tests that the stream decodes.
    if (!(param.allowStreamCopy && in->codecpar->codec_id == param.codecIds[position])) {
        decoder = std::make_unique<MCDeCoderBase>();
        const int probed = decoder->InitDeCoder(in->codecpar, in->time_base, nullptr);
        if (probed != 0) {
            // The picture is what the caller converts; sound or subtitles that
            // cannot be decoded are left out.
            if (video) return RecordStateFailure(machine, &decoder->error, probed, kWhere);
            av_log(nullptr, AV_LOG_WARNING, "Stream %d left out: it cannot be decoded.\n",
                   in->index);
            return 0;
        }
    }

    if (video) {
        // A picture without a known size can be neither sized nor encoded.
        if (in->codecpar->width <= 0 || in->codecpar->height <= 0) {
            return RecordStateFailure(machine, nullptr, AVERROR_INVALIDDATA, kWhere);
        }
        work.extraRotation = static_cast<int32_t>(GetRotation(in));
        // With no size requested, RotatedDisplaySize derives it from the coded size, the guessed
        // sample aspect ratio and the sum of the stream's rotation and the requested one.
        if (param.width < 1 || param.height < 1) {
            const MCSize size = RotatedDisplaySize(
                in->codecpar->width, in->codecpar->height,
                av_guess_sample_aspect_ratio(machine.demuxer->FormatContext(), in, nullptr),
                work.extraRotation + work.effect.rotation);
            param.width = size.width;
            param.height = size.height;
        }
        // Every encoder but GIF's works on even sizes: a 1-pixel side would
        // become 0 and fail with a meaningless "invalid argument".
        const int codec = param.codecIds[position] != 0 ? param.codecIds[position] : defaultCodec;
        if (codec != AV_CODEC_ID_GIF && (param.width < 2 || param.height < 2) &&
            machine.error.code == 0) {
            const int code = RecordStateFailure(machine, nullptr, AVERROR(EINVAL), kWhere);
            // The error.code test above makes sure only the record just made gets this message,
            // never an earlier failure's.
            machine.error.message = kMCPictureTooSmallMessage;
            return code;
        }
    }

    // The adjusted rate feeds the thinning, the copy test and the video decoder's context.
    const AVRational rate = AdjustFrameRate(in, guessed);
    if (video) {
        const AVRational thinned = ThinnedFrameRate(param, rate);
        // The encoder runs at the rate the hook thins to, so the converter's
        // frame grid has no empty slots to fill with repeated pictures.
        if (IsPositive(thinned)) param.outputFrameRate = thinned;
    }
    MCCodecParametersPtr parameters;
    MCDictionary options;
    AVRational timeBase{0, 1};
    // Fills the output codec parameters, the encoder options and the time base from param and the
    // container's default codec.
    int result =
        BuildStreamParameters(param, defaultCodec, in, &parameters, options.Address(), &timeBase);
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kWhere);

    // The output stream is added before copy or re-encode is decided; both paths fill its
    // parameters afterwards.
    const int index = machine.muxer->AddStream(parameters.get(), &timeBase);
    if (index < 0) return RecordStateFailure(machine, &machine.muxer->error, index, kWhere);
    AVStream* out = machine.muxer->FormatContext()->streams[index];
    machine.outStreams[kind] = out;

    bool copy = false;
    if (param.allowStreamCopy) {
        const AVCodecParameters* p = parameters.get();
        const AVCodecParameters* i = in->codecpar;
        if (video) {
            // Video is copied only when codec and size match, the time base is exactly the inverse
            // of the rate (1/25 for 25/1) and no picture effect applies.
            copy = p->codec_id == i->codec_id && p->width == i->width && p->height == i->height &&
                   timeBase.num == rate.den && timeBase.den == rate.num &&
                   NoPictureChange(work.effect, work.sourceSubtitleFile);
        } else if (kind == AVMEDIA_TYPE_AUDIO) {
            // Audio is copied only when codec, sample rate and channel layout match and no sound
            // effect applies; subtitles are never copied.
            copy = p->codec_id == i->codec_id && p->sample_rate == i->sample_rate &&
                   p->ch_layout.nb_channels == i->ch_layout.nb_channels &&
                   av_channel_layout_compare(&p->ch_layout, &i->ch_layout) == 0 &&
                   NoSoundChange(work.effect);
        }
    }
    machine.streamCopy[kind] = copy;

    if (copy) {
        result = CopyStreamParameters(machine, kind, timeBase);
    } else {
        // The probe's decoder is the stream's decoder.
        machine.decoders[kind] = std::move(decoder);
        // A stream that could have been copied has no decoder yet; OpenCoders opens one for it.
        result = OpenCoders(machine, kind, parameters.get(), timeBase, options.Address(), rate);
    }
    if (result != 0) return result;

    // A start of 90000 in a 1/90000 time base becomes 1000000 microseconds; a missing start counts
    // as 0, which pulls startTime down to 0.
    const int64_t start = in->start_time == AV_NOPTS_VALUE
                              ? 0
                              : av_rescale_q(in->start_time, in->time_base, AV_TIME_BASE_Q);
    machine.startTime = std::min(machine.startTime, start);
    return 0;
}

int StateInit::CopyStreamParameters(StateMachine& machine, int kind, AVRational timeBase) {
    // The output takes the input's description as it stands: no encoder is
    // opened just to describe a stream that is only copied.
    const AVStream* in = machine.inStreams[kind];
    AVStream* out = machine.outStreams[kind];
    // A codec context with no codec only carries values: the input's parameters go in, the time
    // base is set, and SetStreamFromEncoder fills the output stream from it.
    MCCodecContextPtr context(avcodec_alloc_context3(nullptr));
    if (!context) return RecordStateFailure(machine, nullptr, AVERROR(ENOMEM), kWhere);
    int result = avcodec_parameters_to_context(context.get(), in->codecpar);
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kWhere);
    context->time_base = timeBase;
    if (kind == AVMEDIA_TYPE_AUDIO) {
        const int align = context->block_align;
        if ((context->codec_id == AV_CODEC_ID_MP3 &&
             (align == 1 || align == 1152 || align == 576)) ||
            context->codec_id == AV_CODEC_ID_AC3) {
            context->block_align = 0;
        }
    }
    result = SetStreamFromEncoder(out, context.get());
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kWhere);
    // With the tag cleared, the output container picks its own tag for the codec.
    out->codecpar->codec_tag = 0;
    return 0;
}

int StateInit::OpenCoders(StateMachine& machine, int kind, AVCodecParameters* parameters,
                          AVRational timeBase, AVDictionary** options, AVRational frameRate) {
    const AVStream* in = machine.inStreams[kind];
    std::unique_ptr<MCDeCoderBase>& decoder = machine.decoders[kind];
    // The probe in OpenKind already made a decoder unless the stream could have been copied; then
    // it is opened here.
    if (!decoder) {
        decoder = std::make_unique<MCDeCoderBase>();
        const int result = decoder->InitDeCoder(in->codecpar, in->time_base, nullptr);
        if (result != 0) return RecordStateFailure(machine, &decoder->error, result, kWhere);
    }
    // InitEnCoder and the video converter are given this decoder context, which now carries the
    // adjusted rate.
    if (kind == AVMEDIA_TYPE_VIDEO) decoder->CodecContext()->framerate = frameRate;

    std::unique_ptr<MCEnCoderBase>& encoder = machine.encoders[kind];
    if (machine.param.useHwEncoder) {
        encoder = std::make_unique<MCEnCoderHw>();
    } else {
        encoder = std::make_unique<MCEnCoderBase>();
    }
    // Containers that want global headers get the flag appended to the encoder options, keeping
    // any flags already set.
    if ((machine.muxer->FormatContext()->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        av_dict_set(options, "flags", "+global_header", AV_DICT_APPEND);
    }
    int result = encoder->InitEnCoder(parameters, timeBase, options, decoder->CodecContext());
    if (result != 0) return RecordStateFailure(machine, &encoder->error, result, kWhere);
    result = SetStreamFromEncoder(machine.outStreams[kind], encoder->CodecContext());
    return result < 0 ? RecordStateFailure(machine, nullptr, result, kWhere) : 0;
}

void StateInit::TuneAmv(StateMachine& machine) {
    const AVFormatContext* output = machine.muxer->FormatContext();
    AVStream* video = machine.outStreams[AVMEDIA_TYPE_VIDEO];
    AVStream* audio = machine.outStreams[AVMEDIA_TYPE_AUDIO];
    if (output == nullptr || std::strcmp(output->oformat->name, "amv") != 0 || video == nullptr ||
        audio == nullptr) {
        return;
    }
    // One block of sound per picture.
    const int64_t frameDuration =
        av_rescale(AV_TIME_BASE, video->time_base.num, video->time_base.den);
    // With a 1/25 video time base a picture lasts 40000 microseconds; at 22050 Hz that is 882
    // samples and a block_align of (882 + 1) / 2 + 8 = 449.
    const int64_t samples = av_rescale(audio->codecpar->sample_rate, frameDuration, AV_TIME_BASE);
    const int blockAlign = static_cast<int>((samples + 1) / 2 + 8);
    audio->codecpar->frame_size = static_cast<int>(samples);
    audio->codecpar->block_align = blockAlign;
    // The audio encoder's context gets the same values; a copied audio stream has no encoder, so
    // only its stream changes.
    MCEnCoderBase* encoder = machine.encoders[AVMEDIA_TYPE_AUDIO].get();
    AVCodecContext* context = encoder != nullptr ? encoder->CodecContext() : nullptr;
    if (context != nullptr) {
        context->frame_size = static_cast<int>(samples);
        context->block_align = blockAlign;
    }
}

int StateInit::WriteHeader(StateMachine& machine) {
    const int result = machine.muxer->WriteHead(nullptr);
    const AVFormatContext* output = machine.muxer->FormatContext();
    // From here on a failed run leaves a file that is no result: the runner
    // removes it. A format that writes its own files counts once it started.
    const bool ownsFiles = (output->oformat->flags & AVFMT_NOFILE) != 0;
    // An opened pb marks the output as created even when writing the header failed.
    machine.outputCreated = output->pb != nullptr || (ownsFiles && result == 0);
    return result != 0 ? RecordStateFailure(machine, &machine.muxer->error, result, kWhere) : 0;
}

int StateInit::OpenConverters(StateMachine& machine, const WorkingEffect& work) {
    MCVideoEffectParam videoEffect = MakeVideoEffectParam(work.effect);
    videoEffect.extraRotation = work.extraRotation;
    videoEffect.sourceSubtitleFile = work.sourceSubtitleFile;
    videoEffect.ioStop = machine.ioStop;

    if (machine.outStreams[AVMEDIA_TYPE_VIDEO] != nullptr) {
        const AVStream* inSubtitle = machine.inStreams[AVMEDIA_TYPE_SUBTITLE];
        // A subtitle stream that got no output stream but can be decoded is drawn into the picture
        // from the source when subtitles are kept.
        if (inSubtitle != nullptr && machine.outStreams[AVMEDIA_TYPE_SUBTITLE] == nullptr &&
            machine.param.keepSubtitle && avcodec_find_decoder(inSubtitle->codecpar->codec_id)) {
            videoEffect.sourceSubtitleFile = machine.srcPath;
        }
        if (machine.streamCopy[AVMEDIA_TYPE_VIDEO]) {
            const int result = OpenAnnexBFilter(machine);
            if (result != 0) return result;
        } else {
            const AVCodecContext* decoder = machine.decoders[AVMEDIA_TYPE_VIDEO]->CodecContext();
            const AVCodecContext* encoder = machine.encoders[AVMEDIA_TYPE_VIDEO]->CodecContext();
            if (encoder->codec_id == AV_CODEC_ID_GIF && encoder->pix_fmt == AV_PIX_FMT_PAL8) {
                videoEffect.gifPalette = true;
            }
            auto converter = std::make_unique<MCImageConvertBase>(videoEffect);
            MCImageConvertBase& opened = *converter;
            // The machine owns the converter before InitConvert runs, so the Error state can read
            // its record even when opening fails.
            machine.videoConverter = std::move(converter);
            const int result = opened.InitConvert(decoder, encoder, -1);
            if (result != 0) return RecordStateFailure(machine, &opened.error, result, kWhere);
        }
    }

    if (machine.outStreams[AVMEDIA_TYPE_AUDIO] != nullptr &&
        !machine.streamCopy[AVMEDIA_TYPE_AUDIO]) {
        auto converter = std::make_unique<MCAudioConvertBase>(SplitAudioEffects(work.effect));
        MCAudioConvertBase& opened = *converter;
        machine.audioConverter = std::move(converter);
        const int result =
            opened.InitConvert(machine.decoders[AVMEDIA_TYPE_AUDIO]->CodecContext(),
                               machine.encoders[AVMEDIA_TYPE_AUDIO]->CodecContext(), -1);
        if (result != 0) return RecordStateFailure(machine, &opened.error, result, kWhere);
        // The pictures keep the input's gaps (the last one stays on screen);
        // sound stamped back to back over a gap would run ahead of them for
        // the rest of the file. A gap is filled with silence instead.
        opened.SetFillGaps(true);
    }
    return 0;
}

int StateInit::OpenAnnexBFilter(StateMachine& machine) {
    const AVFormatContext* output = machine.muxer->FormatContext();
    // With a global header the packets keep their form; only H.264 and HEVC get a filter, and
    // other codecs pass unchanged.
    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) return 0;
    const AVCodecParameters* in = machine.inStreams[AVMEDIA_TYPE_VIDEO]->codecpar;
    const char* name = in->codec_id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                       : in->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                          : nullptr;
    const AVBitStreamFilter* filter = name != nullptr ? av_bsf_get_by_name(name) : nullptr;
    if (filter == nullptr) return 0;

    AVBSFContext* context = nullptr;
    int result = av_bsf_alloc(filter, &context);
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kWhere);
    // The machine owns the context right after allocation, so each later failure leaves nothing to
    // free here.
    machine.bsfs[AVMEDIA_TYPE_VIDEO].reset(context);
    result = avcodec_parameters_copy(context->par_in, in);
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kWhere);
    context->time_base_in = machine.outStreams[AVMEDIA_TYPE_VIDEO]->time_base;
    result = av_bsf_init(context);
    return result < 0 ? RecordStateFailure(machine, nullptr, result, kWhere) : 0;
}
