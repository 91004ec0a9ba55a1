/*
 * Opens an input through FFmpeg and reads it packet by packet. InitDeMuxer takes the options,
 * builds a context whose interrupt callback points back at this demuxer, opens it (as MPEG-TS
 * first for transport-stream extensions), repairs untagged video codec ids, probes stream
 * information, keeps the context, picks streams and runs the fixer registered for the input
 * format. GetStreamPacket then counts failed reads in a row for IsFatalReadError. Abort, the
 * continue flag and the run's stop are polled both by FFmpeg through InterruptCallback and by
 * GetStreamPacket before each read.
 */
#include "engine/io/demuxer.h"

#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/av_ptr.h"
#include "engine/format_queries.h"
#include "engine/io/fmt_bugfixer.h"
#include "engine/io/local_url.h"
#include "engine/io/media_info_lib.h"
#include "engine/path_helpers.h"

namespace {

constexpr const char* kInitWhere = "MCDeMuxerBase::InitDeMuxer";
constexpr const char* kReadWhere = "MCDeMuxerBase::GetStreamPacket";

// A value the caller already gave for key (matched case-sensitively) is kept; the default goes in
// only when the key is absent.
void SetIfAbsent(AVDictionary** dictionary, const char* key, const char* value) {
    if (av_dict_get(*dictionary, key, nullptr, AV_DICT_MATCH_CASE) == nullptr) {
        av_dict_set(dictionary, key, value, 0);
    }
}

}  // namespace

void MCDeMuxerBase::InputCloser::operator()(AVFormatContext* context) const {
    // Only an opened input has an input format; an unopened context may hold
    // a custom I/O context that is not its own to close.
    if (context->iformat != nullptr) {
        avformat_close_input(&context);
    } else {
        avformat_free_context(context);
    }
}

MCDeMuxerBase::MCDeMuxerBase(const std::atomic<bool>* continueFlag) : continueFlag_(continueFlag) {}

MCDeMuxerBase::MCDeMuxerBase(MCIoStop* stop) : stop_(stop) {}

MCDeMuxerBase::~MCDeMuxerBase() = default;

int DamagedAsInvalid(int code) {
    // FFmpeg reports a damaged sample that claims a huge size as "out of
    // memory"; for the user the file is damaged. The log keeps FFmpeg's word.
    if (code != AVERROR(ENOMEM)) return code;
    av_log(nullptr, AV_LOG_WARNING, "reading the input failed with ENOMEM: taken as damaged\n");
    return AVERROR_INVALIDDATA;
}

// Records the code and the reporting method in error and hands the code back, so callers can
// return Fail(...) directly.
int MCDeMuxerBase::Fail(int code, const char* where) {
    SetMCError(&error, code, where);
    return code;
}

MCDeMuxerBase::FormatContextPtr MCDeMuxerBase::NewFormatContext() {
    FormatContextPtr context(avformat_alloc_context());
    if (context) {
        // Installed before the open so that opening and probing can already be interrupted; opaque
        // is this, which outlives every context made here.
        context->interrupt_callback.callback = &MCDeMuxerBase::InterruptCallback;
        context->interrupt_callback.opaque = this;
    }
    return context;
}

const MediaInfoLib& MCDeMuxerBase::MediaInfo() const {
    return mediaInfo_ != nullptr ? *mediaInfo_ : MediaInfoLib::Default();
}

int MCDeMuxerBase::OpenInput(FormatContextPtr& context, const AVInputFormat* format,
                             AVDictionary** options) {
    // FFmpeg frees the context when the open fails.
    AVFormatContext* raw = context.release();
    const std::string url = UrlOfLocalPath(path_);
    const int result = avformat_open_input(&raw, url.c_str(), format, options);
    // On failure FFmpeg leaves raw null, so context ends up empty; on success it owns the opened
    // input.
    context.reset(raw);
    return result;
}

int MCDeMuxerBase::InitDeMuxer(const char* path, AVDictionary** options) {
    // Taken before any check, so the caller's dictionary is consumed on every return, a null path
    // included.
    MCDictionary owned = MCDictionary::Take(options);
    AVDictionary** dictionary = owned.Address();
    if (path == nullptr) return Fail(AVERROR(EINVAL), kInitWhere);
    path_ = path;
    // The previous input is closed before the open is tried, so after a failed InitDeMuxer no
    // input is open.
    CloseInput();
    consecutiveReadErrors_ = 0;

    FormatContextPtr context = NewFormatContext();
    if (!context) return Fail(AVERROR(ENOMEM), kInitWhere);
    SetIfAbsent(dictionary, "scan_all_pmts", "1");
    SetIfAbsent(dictionary, "probesize", "100M");

    const std::string extension = PathExt(path_);
    // True for extensions whose format key is "mpegts" and for "ykv"; those open with the MPEG-TS
    // demuxer forced instead of probed.
    const bool forceTs = GetFormatKey(extension.c_str()) == "mpegts" || extension == "ykv";
    int result = 0;
    if (forceTs) {
        result = OpenInput(context, av_find_input_format("mpegts"), dictionary);
        // A forced open that fails, or succeeds with no streams, is retried with probing on a
        // fresh context; replacing context closes the first attempt's input if it had one.
        if (result < 0 || context->nb_streams == 0) {
            // Not a transport stream after all: detect the format.
            context = NewFormatContext();
            if (!context) return Fail(AVERROR(ENOMEM), kInitWhere);
            result = OpenInput(context, nullptr, dictionary);
        }
    } else {
        result = OpenInput(context, nullptr, dictionary);
    }
    if (result < 0) return Fail(DamagedAsInvalid(result), kInitWhere);

    // Done before avformat_find_stream_info so that probing sees the repaired codec ids.
    RepairVideoCodecTags(context.get());
    result = avformat_find_stream_info(context.get(), nullptr);
    if (result < 0) return Fail(DamagedAsInvalid(result), kInitWhere);
    // Probing may have read up to the end.
    if (context->pb != nullptr) context->pb->eof_reached = 0;

    AdoptInput(std::move(context));
    ChooseBestStreams();
    AVFormatContext* opened = formatContext_.get();
    const FmtBugfixerRegistry registry(MediaInfo());
    // Runs only for format names the registry knows; FixFormat's result is ignored and InitDeMuxer
    // returns 0 either way.
    if (const auto fixer = registry.Create(opened->iformat->name)) fixer->FixFormat(opened);
    return 0;
}

// Each call passes the current index as the wanted stream, so an index set before InitDeMuxer is
// kept when valid; an absent type leaves a negative code. Example: a file without audio relates
// its subtitles to the video stream.
void MCDeMuxerBase::ChooseBestStreams() {
    AVFormatContext* context = formatContext_.get();
    if (context == nullptr) return;
    videoIndex = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, videoIndex, -1, nullptr, 0);
    audioIndex =
        av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, audioIndex, videoIndex, nullptr, 0);
    subtitleIndex = av_find_best_stream(context, AVMEDIA_TYPE_SUBTITLE, subtitleIndex,
                                        audioIndex >= 0 ? audioIndex : videoIndex, nullptr, 0);
}

void MCDeMuxerBase::Abort() {
    // aborted_ is atomic so another thread may set it while this one blocks in FFmpeg; nothing
    // clears it.
    aborted_ = true;
}

bool MCDeMuxerBase::Interrupted() const {
    return aborted_ || (continueFlag_ != nullptr && !*continueFlag_) ||
           (stop_ != nullptr && stop_->IoStopRequested());
}

int MCDeMuxerBase::InterruptCallback(void* opaque) {
    const auto* demuxer = static_cast<const MCDeMuxerBase*>(opaque);
    return demuxer != nullptr && demuxer->Interrupted() ? 1 : 0;
}

int MCDeMuxerBase::GetStreamPacket(AVPacket* packet) {
    if (packet == nullptr) return Fail(AVERROR(EINVAL), kReadWhere);
    // Unreferenced first, so the packet holds nothing on every path that does not return a new
    // one.
    av_packet_unref(packet);
    if (!formatContext_) return 0;
    // FFmpeg polls the interrupt only when it has to fetch bytes; a stop must
    // not wait until the buffered ones are used up.
    if (Interrupted()) return Fail(AVERROR_EXIT, kReadWhere);
    const int result = av_read_frame(formatContext_.get(), packet);
    if (result >= 0) {
        consecutiveReadErrors_ = 0;
        // Example: a packet with dts 900 and no pts leaves with pts 900; when dts is missing too,
        // both stay AV_NOPTS_VALUE.
        if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
        return 0;
    }
    if (result == AVERROR_EOF || result == AVERROR(EAGAIN)) {
        // End of input and try-again are stored in error.code without Fail; neither counts as a
        // read error nor resets the count.
        error.code = result;
        return result;
    }
    // Capped at kMaxReadErrors; one successful read resets it. Example: after 100 failed reads in
    // a row IsFatalReadError reports true until a packet arrives.
    if (consecutiveReadErrors_ < kMaxReadErrors) ++consecutiveReadErrors_;
    return Fail(DamagedAsInvalid(result), kReadWhere);
}

// Uses the count left by the latest reads, so it must be asked about the result of the most recent
// GetStreamPacket.
bool MCDeMuxerBase::IsFatalReadError(int result) const {
    if (result == AVERROR_EXIT) return true;
    if (result >= 0 || result == AVERROR_EOF || result == AVERROR(EAGAIN)) return false;
    return consecutiveReadErrors_ >= kMaxReadErrors;
}

int MCDeMuxerBase::GetAttachedPic(AVPacket* packet) {
    if (packet == nullptr) return Fail(AVERROR(EINVAL), "MCDeMuxerBase::GetAttachedPic");
    av_packet_unref(packet);
    AVFormatContext* context = formatContext_.get();
    if (context == nullptr) return 0;
    const auto isCover = [context](int index) {
        return index >= 0 && static_cast<unsigned>(index) < context->nb_streams &&
               (context->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    };
    // The chosen video stream wins when it is the cover; otherwise the lowest-indexed stream
    // marked as attached picture is used.
    int cover = isCover(videoIndex) ? videoIndex : -1;
    for (unsigned i = 0; cover < 0 && i < context->nb_streams; ++i) {
        if (isCover(static_cast<int>(i))) cover = static_cast<int>(i);
    }
    if (cover < 0) return 0;
    // av_packet_ref adds a reference to the stream's own attached_pic, which the caller releases
    // with av_packet_unref.
    const int result = av_packet_ref(packet, &context->streams[cover]->attached_pic);
    if (result != 0) return Fail(result, "MCDeMuxerBase::GetAttachedPic");
    return 0;
}

void MCDeMuxerBase::DiscardStream(int streamIndex) {
    AVFormatContext* context = formatContext_.get();
    if (context == nullptr || streamIndex < 0 ||
        static_cast<unsigned>(streamIndex) >= context->nb_streams) {
        return;
    }
    context->streams[streamIndex]->discard = AVDISCARD_ALL;
}

int MCDeMuxerBase::SeekStream(int streamIndex, int64_t timestamp, bool toStart) {
    constexpr const char* kWhere = "MCDeMuxerBase::SeekStream";
    AVFormatContext* context = formatContext_.get();
    if (context == nullptr) return Fail(AVERROR(EINVAL), kWhere);
    int64_t target = timestamp;
    // Only for formats flagged with timestamp discontinuities, other than Ogg, and only when the
    // container start time is known; otherwise timestamp is used unchanged.
    if (toStart && (context->iformat->flags & AVFMT_TS_DISCONT) != 0 &&
        std::strcmp(context->iformat->name, "ogg") != 0 && context->start_time != AV_NOPTS_VALUE) {
        target = context->start_time;
    }
    // The full int64 range accepts any reachable position; AVSEEK_FLAG_BACKWARD asks for one at or
    // before target.
    const int result = avformat_seek_file(context, streamIndex, INT64_MIN, target, INT64_MAX,
                                          AVSEEK_FLAG_BACKWARD);
    if (result < 0) return Fail(result, kWhere);
    return 0;
}

void RepairVideoCodecTags(AVFormatContext* context) {
    if (context == nullptr) return;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVCodecParameters* parameters = context->streams[i]->codecpar;
        // Only video streams with no codec id but a non-zero tag are considered; tags other than
        // the listed ones are left alone.
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO ||
            parameters->codec_id != AV_CODEC_ID_NONE || parameters->codec_tag == 0) {
            continue;
        }
        const uint32_t tag = parameters->codec_tag;
        if (tag == MKTAG('H', '2', '6', '4')) {
            parameters->codec_id = AV_CODEC_ID_H264;
        } else if (tag == MKTAG('H', '2', '6', '5') || tag == MKTAG('X', '2', '6', '5') ||
                   tag == MKTAG('x', '2', '6', '5') || tag == MKTAG('H', 'E', 'V', 'C')) {
            parameters->codec_id = AV_CODEC_ID_HEVC;
        }
    }
}
