/*
 * Builds an MCMediaInfo from an input that an MCDeMuxerBase has opened: FFmpeg's container fields
 * and per-stream parameters are copied into audio, video and subtitle records, the demuxer's
 * chosen audio and video streams become the summaries, and then two corrections run in order.
 * First a container length padded by an empty lead-in is trimmed; then the MediaInfo library is
 * asked for missing or implausible bit rates and durations. The reader object keeps its demuxer
 * open between Open and Close, so BuildMediaInfo without arguments can rebuild the record from it.
 */
#include "engine/info/media_info_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include "engine/codec/stream_helpers.h"
#include "engine/io/demuxer.h"
#include "engine/io/media_info_lib.h"
#include "engine/io/media_info_probes.h"
#include "engine/path_helpers.h"
#include "engine/text_helpers.h"
#include "platform/utf.h"

namespace {

MCRational ToMCRational(AVRational q) {
    return MCRational{q.num, q.den};
}

std::map<std::string, std::string> DictionaryEntries(const AVDictionary* dictionary) {
    std::map<std::string, std::string> entries;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
    // dictionary; a key seen twice keeps its last value.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        entries[entry->key] = entry->value;
    }
    return entries;
}

// The stream's own duration in whole milliseconds; 0 when it is unknown.
int64_t StreamMilliseconds(const AVStream* stream) {
    if (stream->duration == AV_NOPTS_VALUE) return 0;
    const int64_t ms = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    // A negative rescaled duration is treated as unknown, like AV_NOPTS_VALUE.
    return ms < 0 ? 0 : ms;
}

double StreamSeconds(const AVStream* stream) {
    return static_cast<double>(StreamMilliseconds(stream)) / 1000.0;
}

// "%lf" of the "C" locale, whatever locale the process runs in.
std::string SixDecimals(double value) {
    // std::to_chars ignores the locale, so a rotation of 90 always becomes "90.000000" with a dot.
    std::array<char, 64> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
    return std::string(text.data(), result.ptr);
}

std::wstring LowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

MCAudioInfo ReadAudio(const AVStream* stream, int index) {
    const AVCodecParameters* parameters = stream->codecpar;
    MCAudioInfo info;
    info.duration = StreamSeconds(stream);
    info.sampleRate = parameters->sample_rate;
    info.bitsPerSample = parameters->bits_per_raw_sample;
    info.channels = parameters->ch_layout.nb_channels;
    // FFmpeg gives bits per second; 128000 becomes 128.0 kbit/s.
    info.bitRate = static_cast<double>(parameters->bit_rate) / 1000.0;
    info.codecId = parameters->codec_id;
    info.metadata = DictionaryEntries(stream->metadata);
    info.timeBase = ToMCRational(stream->time_base);
    info.streamIndex = index;
    info.codecName = avcodec_get_name(parameters->codec_id);
    return info;
}

MCVideoInfo ReadVideo(AVFormatContext* context, AVStream* stream, int index) {
    const AVCodecParameters* parameters = stream->codecpar;
    MCVideoInfo info;
    info.codecName = platform::Utf8ToWide(avcodec_get_name(parameters->codec_id));
    info.width = parameters->width;
    info.height = parameters->height;
    // For example 1920 and 1080 give "1920x1080".
    info.sizeText = std::to_wstring(info.width) + L"x" + std::to_wstring(info.height);
    info.duration = StreamSeconds(stream);
    info.frameRate =
        ToMCRational(AdjustFrameRate(stream, av_guess_frame_rate(context, stream, nullptr)));
    const AVRational real = stream->r_frame_rate;
    // Duration x rate, truncated, in integers: a product like 10.01 s x
    // 30000/1001 must not lose a frame to rounding. Without a real frame rate
    // there is nothing to count with.
    if (real.num > 0 && real.den > 0) {
        // av_rescale_rnd keeps the product exact: 10010 ms at 30000/1001 is 10010*30000 /
        // (1001*1000) = 300 frames, with no floating rounding below 300.
        info.frameCount = static_cast<uint64_t>(av_rescale_rnd(
            StreamMilliseconds(stream), real.num, int64_t{real.den} * 1000, AV_ROUND_DOWN));
    }
    // Integer division truncates: 2500000 b/s gives 2500, 2999 b/s gives 2.
    info.bitRate = parameters->bit_rate / 1000;
    info.sampleAspectRatio = ToMCRational(parameters->sample_aspect_ratio);
    info.timeBase = ToMCRational(stream->time_base);
    info.codecId = parameters->codec_id;
    info.streamIndex = index;
    info.metadata = DictionaryEntries(stream->metadata);
    const double rotation = GetRotation(stream);
    // Only a turned picture gets the key, so a missing "rotate" means no rotation.
    if (rotation != 0.0) info.metadata["rotate"] = SixDecimals(rotation);
    return info;
}

MCSubtitleInfo ReadSubtitle(const AVStream* stream, int index) {
    MCSubtitleInfo info;
    info.codecName = avcodec_get_name(stream->codecpar->codec_id);
    info.codecId = stream->codecpar->codec_id;
    info.streamIndex = index;
    info.metadata = DictionaryEntries(stream->metadata);
    return info;
}

// MediaInfo is asked only for values FFmpeg leaves missing or that cannot be
// right: a stream bit rate above the whole file's, an unknown duration.
void ApplyFallbacks(MCMediaInfo& info, int64_t containerBitRate, bool hasMainAudio,
                    bool hasMainVideo, const MediaInfoLib& lib) {
    // containerBitRate is in bits per second, hence the factor 1000; when it is 0 any positive
    // audio rate exceeds it and MediaInfo is still asked.
    if (hasMainAudio && (info.audio.bitRate <= 0.0 ||
                         static_cast<int64_t>(info.audio.bitRate * 1000.0) > containerBitRate)) {
        const double answer = MediaInfoAudioBitRate(info.path, lib);
        if (answer > 0.0) info.audio.bitRate = answer;
        // A non-positive MediaInfo answer leaves the FFmpeg value, clamped so a negative one reads
        // as 0.
        if (info.audio.bitRate < 0.0) info.audio.bitRate = 0.0;
    }
    if (hasMainVideo && (info.video.bitRate <= 0 || info.video.bitRate * 1000 > containerBitRate)) {
        const int32_t answer = MediaInfoVideoBitRate(info.path, lib);
        // With the file's own rate unknown, a stream rate has nothing to be
        // implausible against: keep it unless MediaInfo knows better.
        const bool keepStreamRate = info.video.bitRate > 0 && containerBitRate <= 0;
        // Example: a 9000 kbit/s stream in a 5000000 b/s file is implausible; if MediaInfo answers
        // 0 the rate is cleared here and line below sets 5000 kbit/s from the container.
        if (answer > 0 || !keepStreamRate) info.video.bitRate = answer;
        if (info.video.bitRate <= 0) info.video.bitRate = containerBitRate / 1000;
    }
    // Written as a negation so that NaN, as well as zero and negative values, counts as unknown.
    if (!(info.duration > 0.0)) {
        const double answer = MediaInfoDuration(info.path, lib);
        // The file duration takes the answer even when it is 0 or below, so it stays marked
        // unknown.
        info.duration = answer;
        // Streams that know their own length keep it when MediaInfo cannot
        // help, and a summary of a missing stream keeps its defaults.
        if (answer > 0.0) {
            if (hasMainAudio) info.audio.duration = answer;
            if (hasMainVideo) info.video.duration = answer;
        }
    }
}

}  // namespace

MCMediaInfoReader::MCMediaInfoReader() = default;

MCMediaInfoReader::~MCMediaInfoReader() = default;

const MediaInfoLib& MCMediaInfoReader::MediaInfo() const {
    // Without SetMediaInfoLib the library's default instance answers the fallbacks.
    return mediaInfo_ != nullptr ? *mediaInfo_ : MediaInfoLib::Default();
}

std::unique_ptr<MCMediaInfo> MCMediaInfoReader::Open(const char* utf8Path) {
    // The demuxer is replaced before the null check, so any previous input is closed even when
    // this Open fails; it watches the running flag so Stop can abort a slow open.
    demuxer = std::make_unique<MCDeMuxerBase>(&running);
    demuxer->SetMediaInfoLib(MediaInfo());
    if (utf8Path == nullptr) return nullptr;
    path = platform::Utf8ToWide(utf8Path);
    if (demuxer->InitDeMuxer(utf8Path, nullptr) < 0) return nullptr;
    // The record is built from the demuxer just opened, which stays open afterwards.
    return BuildMediaInfo();
}

std::unique_ptr<MCMediaInfo> MCMediaInfoReader::BuildMediaInfo() const {
    if (!demuxer) return nullptr;
    return BuildMediaInfo(*demuxer, MediaInfo());
}

void MCMediaInfoReader::Close() {
    demuxer.reset();
}

namespace {

// Some containers count an empty lead-in as part of their length (an mp4 whose
// edit list starts at 10 h holds 3 s of content but says 10 h 3 s): the
// length is then the content after the start.
void SkipEmptyLeadIn(MCMediaInfo& info, int64_t startTime) {
    if (startTime == AV_NOPTS_VALUE || startTime <= 0) return;
    // start_time is in FFmpeg's microsecond time base.
    const double start = static_cast<double>(startTime) / 1000000.0;
    const double content = std::max(info.video.duration, info.audio.duration);
    constexpr double kSlack = 0.5;
    // Trimmed only when the container length exceeds the longer stream by more than half a second
    // and roughly equals start plus content: start 36000 s, content 3 s, duration 36003 s passes
    // both tests and becomes 3 s.
    if (content > 0.0 && info.duration > content + kSlack &&
        info.duration + kSlack >= start + content) {
        info.duration -= start;
    }
}

}  // namespace

std::unique_ptr<MCMediaInfo> MCMediaInfoReader::BuildMediaInfo(const MCDeMuxerBase& demuxer,
                                                               const MediaInfoLib& lib) {
    auto info = std::make_unique<MCMediaInfo>();
    info->path = platform::Utf8ToWide(demuxer.Path());
    // The path and size are filled before the context check, but a missing context still yields
    // null.
    info->fileSize = FileSize(demuxer.Path());
    AVFormatContext* context = demuxer.FormatContext();
    if (context == nullptr) return nullptr;

    // FFmpeg's microseconds become seconds; an unknown AV_NOPTS_VALUE turns into a large negative
    // number, which ApplyFallbacks treats as unknown.
    info->duration = static_cast<double>(context->duration) / 1000000.0;
    if (context->iformat != nullptr && context->iformat->name != nullptr) {
        info->formatName = LowerAscii(platform::Utf8ToWide(context->iformat->name));
        info->formatNames = SplitText(info->formatName, L",");
        info->SetFormats(context->iformat->name);
    }
    // Container tags go in first so that the audio streams' tags added in the loop replace them on
    // the same key.
    info->AddFromDictionary(context->metadata, true);

    // Negative indices mean the demuxer chose no such stream; the summaries then keep their
    // defaults.
    const int mainVideo = demuxer.videoIndex;
    const int mainAudio = demuxer.audioIndex;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const int index = static_cast<int>(i);
        switch (stream->codecpar->codec_type) {
            case AVMEDIA_TYPE_AUDIO: {
                info->hasAudio = true;
                MCAudioInfo audio = ReadAudio(stream, index);
                // Only audio streams' tags join the file-level tag set; video and subtitle tags
                // stay in their own records.
                info->AddFromDictionary(stream->metadata, true);
                // Copied into the summary before being moved into the list.
                if (index == mainAudio) info->audio = audio;
                info->audioStreams.push_back(std::move(audio));
                break;
            }
            case AVMEDIA_TYPE_VIDEO: {
                info->hasVideo = true;
                MCVideoInfo video = ReadVideo(context, stream, index);
                if (index == mainVideo) info->video = video;
                info->videoStreams.push_back(std::move(video));
                break;
            }
            case AVMEDIA_TYPE_SUBTITLE:
                info->hasSubtitle = true;
                info->subtitleStreams.push_back(ReadSubtitle(stream, index));
                break;
            default:
                break;
        }
    }

    // The lead-in trim runs before the fallbacks, so a duration MediaInfo supplies is never
    // reduced by the start time.
    SkipEmptyLeadIn(*info, context->start_time);
    ApplyFallbacks(*info, context->bit_rate, mainAudio >= 0, mainVideo >= 0, lib);

    const bool usableAudio =
        info->hasAudio && info->audio.sampleRate != 0 && info->audio.channels != 0;
    const bool usableVideo = info->hasVideo && info->video.width != 0 && info->video.height != 0;
    // A record is kept only when some audio has rate and channels, some video has a size, or a
    // subtitle stream exists.
    if (!usableAudio && !usableVideo && !info->hasSubtitle) return nullptr;
    return info;
}
