/*
 * Wraps one FFmpeg output context through the steps of writing a file: InitOutputFmt creates the
 * context, AddStream adds streams and bends their audio and video parameters to the container's
 * limits, WriteHead opens the file and writes the header, WritePacket interleaves packets and
 * WriteTrailer finishes the file. Each step after InitOutputFmt fails with EINVAL while no context
 * exists. Failures are recorded in error with the name of the failing method and returned as
 * negative AVERROR codes. The stop object given at construction is polled through FFmpeg's
 * interrupt callback while I/O blocks. GetDefaultCodecs lays engine preferences and encoder
 * availability over the container's defaults, and IsVideoFormatSupported judges an extension by
 * its result.
 */
#include "engine/io/muxer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/version.h>
}

#include "engine/av_ptr.h"
#include "engine/io/local_url.h"
#include "engine/io/ps_time_fixer.h"
#include "engine/path_helpers.h"

namespace {

constexpr const char* kAddStreamWhere = "MCMuxerBase::AddStream";
constexpr const char* kWriteHeadWhere = "MCMuxerBase::WriteHead";

bool Is(const char* name, std::string_view wanted) {
    // The whole name is compared, so "mpegts" does not match "mpeg"; a null name never matches.
    return name != nullptr && wanted == name;
}

// Sets the channel layout to FFmpeg's default for the count. The deprecated
// channel fields are kept in step: a stale count there would make
// avcodec_open2 restore the old layout.
void SetDefaultLayout(AVCodecParameters* parameters, int channels) {
    // The old layout is released first, since av_channel_layout_default overwrites the struct
    // without freeing a custom channel map.
    av_channel_layout_uninit(&parameters->ch_layout);
    av_channel_layout_default(&parameters->ch_layout, channels);
#if FF_API_OLD_CHANNEL_LAYOUT
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    parameters->channels = channels;
    // Only a native-order layout has a bit mask; any other order gets 0.
    parameters->channel_layout =
        parameters->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? parameters->ch_layout.u.mask : 0;
#pragma GCC diagnostic pop
#endif
}

struct ExtensionRule {
    const char* extensions;
    AVCodecID codec;
};

// The engine's preferred codecs per container, by FFmpeg's extension list of
// the output format; each table stops at its first match.
constexpr ExtensionRule kVideoRules[] = {
    {"avi", AV_CODEC_ID_H264},          {"flv", AV_CODEC_ID_H264},
    {"wtv", AV_CODEC_ID_H264},          {"rm,ra", AV_CODEC_ID_RV20},
    {"webm", AV_CODEC_ID_VP8},          {"ogv", AV_CODEC_ID_VP8},
    {"asf,wmv,wma", AV_CODEC_ID_MPEG4}, {"ts,m2t,m2ts,mts", AV_CODEC_ID_H264},
};
constexpr ExtensionRule kTextSubtitleRules[] = {
    {"mp4", AV_CODEC_ID_MOV_TEXT}, {"mkv", AV_CODEC_ID_ASS},      {"mov", AV_CODEC_ID_MOV_TEXT},
    {"webm", AV_CODEC_ID_WEBVTT},  {"3gp", AV_CODEC_ID_MOV_TEXT},
};
constexpr ExtensionRule kBitmapSubtitleRules[] = {
    {"mp4", AV_CODEC_ID_DVD_SUBTITLE},
    {"mkv", AV_CODEC_ID_DVD_SUBTITLE},
};
constexpr ExtensionRule kAudioRules[] = {
    {"mkv", AV_CODEC_ID_AAC},
    {"webm", AV_CODEC_ID_VORBIS},
};

template <size_t N>
void ApplyExtensionRules(const ExtensionRule (&rules)[N], const char* extensions, int* codec) {
    if (codec == nullptr) return;
    for (const ExtensionRule& rule : rules) {
        // strcmp compares the whole extension list, so a format listing "mp4,m4a" would not match
        // the "mp4" row.
        if (std::strcmp(rule.extensions, extensions) == 0) {
            *codec = rule.codec;
            return;
        }
    }
}

// When the container's own choice has no encoder in this FFmpeg (3gp's
// AMR-NB in Debian's build), the first of these the container takes.
constexpr AVCodecID kAudioFallbacks[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2,
                                         AV_CODEC_ID_AC3, AV_CODEC_ID_PCM_S16LE};
constexpr AVCodecID kVideoFallbacks[] = {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4,
                                         AV_CODEC_ID_MPEG2VIDEO};

template <size_t N>
void UseEncodableCodec(const AVOutputFormat* format, const AVCodecID (&fallbacks)[N], int* codec) {
    // A kind the container has no default for is left at NONE instead of receiving a fallback.
    if (codec == nullptr || *codec == AV_CODEC_ID_NONE) return;
    if (avcodec_find_encoder(static_cast<AVCodecID>(*codec)) != nullptr) return;
    for (const AVCodecID fallback : fallbacks) {
        // avformat_query_codec answers 1 only when the muxer declares it can store the codec; 0 or
        // an unknown answer skips the candidate, and when none qualifies the original id stays.
        if (avcodec_find_encoder(fallback) != nullptr &&
            avformat_query_codec(format, fallback, FF_COMPLIANCE_NORMAL) == 1) {
            av_log(nullptr, AV_LOG_WARNING,
                   "No %s encoder in this FFmpeg: the %s output gets %s instead.\n",
                   avcodec_get_name(static_cast<AVCodecID>(*codec)), format->name,
                   avcodec_get_name(fallback));
            *codec = fallback;
            return;
        }
    }
}

// FFmpeg's MPEG-1/2 program-stream muxers.
bool IsProgramStream(const char* name) {
    for (const std::string_view family : {"mpeg", "vob", "svcd", "dvd", "vcd"}) {
        if (Is(name, family)) return true;
    }
    return false;
}

bool HasStreamOf(const AVFormatContext* context, AVCodecID codec) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_id == codec) return true;
    }
    return false;
}

}  // namespace

void MCMuxerBase::OutputCloser::operator()(AVFormatContext* context) const {
    // AVFMT_NOFILE formats own their I/O; for the rest, avio_closep does nothing while pb is still
    // null, as before WriteHead.
    if (context->oformat != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

MCMuxerBase::MCMuxerBase(MCIoStop* stop) : stop_(stop) {}

int MCMuxerBase::InterruptCallback(void* opaque) {
    // opaque is the muxer registered in InitOutputFmt; a return of 1 makes FFmpeg abandon the
    // blocking I/O call.
    MCIoStop* stop = static_cast<const MCMuxerBase*>(opaque)->stop_;
    return stop != nullptr && stop->IoStopRequested() ? 1 : 0;
}

MCMuxerBase::~MCMuxerBase() = default;

int MCMuxerBase::Fail(int code, const char* where) {
    // Records the failure, then returns the same code, so every caller can end with return
    // Fail(...).
    SetMCError(&error, code, where);
    return code;
}

const char* MCMuxerBase::ContainerName() const {
    // Null before InitOutputFmt, which turns both rule methods into no-ops.
    return formatContext_ && formatContext_->oformat != nullptr ? formatContext_->oformat->name
                                                                : nullptr;
}

int MCMuxerBase::InitOutputFmt(const char* path, const char* formatName) {
    constexpr const char* kWhere = "MCMuxerBase::InitOutputFmt";
    if (path == nullptr) return Fail(AVERROR(EINVAL), kWhere);
    AVFormatContext* context = nullptr;
    const std::string url = UrlOfLocalPath(path);
    const int result = avformat_alloc_output_context2(&context, nullptr, formatName, url.c_str());
    // A null context with a non-negative result is reported as out of memory.
    if (result < 0 || context == nullptr)
        return Fail(result < 0 ? result : AVERROR(ENOMEM), kWhere);
    // Formats that open their own files take the callback from here.
    context->interrupt_callback.callback = &MCMuxerBase::InterruptCallback;
    context->interrupt_callback.opaque = this;
    // A context from an earlier InitOutputFmt call is freed here, closing its file if one was
    // opened.
    formatContext_.reset(context);
    // path_ later selects WMA cover art and names the file reopened after the trailer.
    path_ = path;
    return 0;
}

int MCMuxerBase::AddStream(AVCodecParameters* parameters, AVRational* timeBase) {
    if (!formatContext_ || parameters == nullptr || timeBase == nullptr) {
        return Fail(AVERROR(EINVAL), kAddStreamWhere);
    }
    AVStream* stream =
        avformat_new_stream(formatContext_.get(), avcodec_find_encoder(parameters->codec_id));
    if (stream == nullptr) return Fail(AVERROR(ENOMEM), kAddStreamWhere);
    const int copied = avcodec_parameters_copy(stream->codecpar, parameters);
    if (copied < 0) return Fail(copied, kAddStreamWhere);
    // The input's codec tag may mean nothing in this container; the muxer
    // chooses its own.
    stream->codecpar->codec_tag = 0;
    stream->time_base = *timeBase;
    // The rules edit the stream's own copy; the results then go back to the caller through both
    // arguments.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ApplyVideoRules(stream);
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ApplyAudioRules(stream);
    *timeBase = stream->time_base;
    const int back = avcodec_parameters_copy(parameters, stream->codecpar);
    if (back < 0) return Fail(back, kAddStreamWhere);
    // A stream index is never negative, which keeps it apart from the error codes.
    return stream->index;
}

void MCMuxerBase::ApplyAudioRules(AVStream* stream) const {
    const char* name = ContainerName();
    if (stream == nullptr || name == nullptr) return;
    AVCodecParameters* parameters = stream->codecpar;
    if (Is(name, "flv") || Is(name, "swf")) {
        const int rate = parameters->sample_rate;
        // FLV accepts only these three rates; 48000 becomes 44100, while 22050 stays.
        if (rate != 11025 && rate != 22050 && rate != 44100) parameters->sample_rate = 44100;
        // More than two channels become FFmpeg's default two-channel layout.
        if (parameters->ch_layout.nb_channels > 2) SetDefaultLayout(parameters, 2);
    } else if (Is(name, "mxf")) {
        parameters->sample_rate = 48000;
    } else if (Is(name, "wtv")) {
        // Only raises the rate: 22050 becomes 44100, 48000 stays.
        parameters->sample_rate = std::max(parameters->sample_rate, 44100);
    } else if (Is(name, "amv")) {
        parameters->sample_rate = 22050;
        // AMV audio is always mono at 22050 Hz.
        SetDefaultLayout(parameters, 1);
    }
}

void MCMuxerBase::ApplyVideoRules(AVStream* stream) const {
    const char* name = ContainerName();
    if (stream == nullptr || name == nullptr) return;
    const AVRational timeBase = stream->time_base;
    if (Is(name, "mxf")) {
        // MXF carries only a few edit rates: the first that is not slower
        // than the stream's, so a 25 fps source stays 25 fps.
        constexpr int kMxfRates[] = {24, 25, 30, 50, 60};
        const double rate =
            timeBase.num != 0 ? static_cast<double>(timeBase.den) / timeBase.num : 0.0;
        int chosen = kMxfRates[std::size(kMxfRates) - 1];
        for (const int candidate : kMxfRates) {
            // The 0.01 tolerance lets 29.97 (1001/30000) choose 30; a rate above 60.01 matches
            // nothing and keeps the 60 set above.
            if (candidate + 0.01 >= rate) {
                chosen = candidate;
                break;
            }
        }
        stream->time_base = AVRational{1, chosen};
    } else if (Is(name, "mp3") || Is(name, "flac")) {
        // A video stream in these audio-only containers can only be a cover picture.
        stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    } else if (Is(name, "asf")) {
        // The asf muxer writes both WMV and WMA; only a .wma path marks the video as cover art.
        if (PathExt(path_) == "wma") stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    } else if (Is(name, "gif")) {
        if (timeBase.num != 0) {
            // Integer division: 1/30 gives 30, 1/1000 is capped at 100, and 2/1 gives 0, which
            // leaves the time base unchanged.
            const int rate = std::min(timeBase.den / timeBase.num, 100);
            if (rate != 0) stream->time_base = AVRational{1, rate};
        }
    }
}

int MCMuxerBase::WritePacket(AVPacket* packet) {
    constexpr const char* kWhere = "MCMuxerBase::WritePacket";
    if (!formatContext_) return Fail(AVERROR(EINVAL), kWhere);
    // Too large to be a real packet; "disk full" would send the user looking
    // in the wrong place.
    if (packet != nullptr && packet->size > kMaxPacketSize) return Fail(AVERROR(EFBIG), kWhere);
    const int result = av_interleaved_write_frame(formatContext_.get(), packet);
    // Any nonzero result, not only a negative one, is recorded as a failure.
    if (result != 0) return Fail(result, kWhere);
    return 0;
}

int MCMuxerBase::WriteHead(AVDictionary* options) {
    // The options are wrapped before any check, so they are freed on every early return as well.
    MCDictionary dictionary(options);
    if (!formatContext_) return Fail(AVERROR(EINVAL), kWriteHeadWhere);
    AVFormatContext* context = formatContext_.get();
    // Flags 0 replace any id3v2_version the caller passed, so MP3 output always gets ID3v2.3 tags.
    if (Is(ContainerName(), "mp3")) av_dict_set(dictionary.Address(), "id3v2_version", "3", 0);
    // The file is created only here; a pb the caller set beforehand is used as it is.
    if ((context->oformat->flags & AVFMT_NOFILE) == 0 && context->pb == nullptr) {
        const int opened = avio_open2(&context->pb, context->url, AVIO_FLAG_WRITE,
                                      &context->interrupt_callback, nullptr);
        if (opened < 0) return Fail(opened, kWriteHeadWhere);
    }
    // The header consumes the options it recognises; whatever remains is freed with the wrapper.
    const int result = avformat_write_header(context, dictionary.Address());
    if (result < 0) return Fail(result, kWriteHeadWhere);
    return 0;
}

int MCMuxerBase::WriteTrailer() {
    constexpr const char* kWhere = "MCMuxerBase::WriteTrailer";
    if (!formatContext_) return Fail(AVERROR(EINVAL), kWhere);
    AVFormatContext* context = formatContext_.get();
    const int result = av_write_trailer(context);
    if (result != 0) return Fail(result, kWhere);
    // Only an H.264 stream in an MPEG program stream gets its pack time stamps rewritten.
    if (IsProgramStream(ContainerName()) && HasStreamOf(context, AV_CODEC_ID_H264)) {
        // Flushing first puts every byte in the file before it is reopened by path and changed
        // through a memory mapping.
        avio_flush(context->pb);
        // The count of changed packs is not asked for; only an error code matters here.
        const int fixed = DropSplitPictureTimes(path_, nullptr);
        if (fixed < 0) return Fail(fixed, kWhere);
    }
    return 0;
}

void MCMuxerBase::GetDefaultCodecs(int* video, int* audio, int* textSubtitle,
                                   int* bitmapSubtitle) const {
    const AVOutputFormat* format = formatContext_ ? formatContext_->oformat : nullptr;
    if (format == nullptr) return;
    // Image sequences pick their codec by file name (".png" -> PNG), where
    // the format's own default would write JPEG into any image file.
    const AVCodecID videoCodec =
        av_guess_codec(format, nullptr, formatContext_->url, nullptr, AVMEDIA_TYPE_VIDEO);
    // The caller's value is replaced only when the guess yields a codec.
    if (video != nullptr && videoCodec != AV_CODEC_ID_NONE) *video = videoCodec;
    if (audio != nullptr && format->audio_codec != AV_CODEC_ID_NONE) *audio = format->audio_codec;
    if (format->subtitle_codec != AV_CODEC_ID_NONE) {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(format->subtitle_codec);
        const bool text =
            descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
        // A subtitle codec without a descriptor is treated as bitmap.
        int* slot = text ? textSubtitle : bitmapSubtitle;
        if (slot != nullptr) *slot = format->subtitle_codec;
    }
    // Without an extension list, the engine's tables and the encoder fallbacks are both skipped.
    if (format->extensions == nullptr) return;
    ApplyExtensionRules(kVideoRules, format->extensions, video);
    ApplyExtensionRules(kTextSubtitleRules, format->extensions, textSubtitle);
    ApplyExtensionRules(kBitmapSubtitleRules, format->extensions, bitmapSubtitle);
    ApplyExtensionRules(kAudioRules, format->extensions, audio);
    // The fallbacks run after the tables, so they check the engine's preference as well as
    // FFmpeg's default.
    UseEncodableCodec(format, kAudioFallbacks, audio);
    UseEncodableCodec(format, kVideoFallbacks, video);
}

bool IsVideoFormatSupported(const char* extension) {
    if (extension == nullptr) return false;
    MCMuxerBase probe;
    // "1." plus the extension only lets FFmpeg guess the container; InitOutputFmt creates no file,
    // and an unknown extension fails there.
    const std::string name = std::string("1.") + extension;
    if (probe.InitOutputFmt(name.c_str(), nullptr) < 0) return false;
    int video = AV_CODEC_ID_NONE;
    probe.GetDefaultCodecs(&video, nullptr, nullptr, nullptr);
    // Only these codec ids count as video the engine can produce; any other result, including
    // NONE, means unsupported.
    switch (video) {
        case AV_CODEC_ID_VP8:
        case AV_CODEC_ID_VP9:
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC:
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_FLV1:
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
            return true;
        default:
            return false;
    }
}
