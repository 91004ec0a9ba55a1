#pragma once

// The engine's way into an input file: opens it with FFmpeg, repairs stream
// information FFmpeg reports badly (untagged H.264/HEVC video, the duration
// of raw AAC and SWF), picks the best video, audio and subtitle stream and
// hands out packets one at a time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include "engine/io/io_stop.h"
#include "engine/mc_error.h"

class MediaInfoLib;

class MCDeMuxerBase {
public:
    // Consecutive failed reads after which IsFatalReadError gives up.
    static constexpr int kMaxReadErrors = 100;

    // continueFlag belongs to the creator and may be null; while it reads
    // false, every blocking FFmpeg call of this demuxer is interrupted.
    explicit MCDeMuxerBase(const std::atomic<bool>* continueFlag = nullptr);
    // The same with a run's stop, borrowed (may be null): asked on the
    // reading thread while a blocking call waits.
    explicit MCDeMuxerBase(MCIoStop* stop);
    virtual ~MCDeMuxerBase();
    MCDeMuxerBase(const MCDeMuxerBase&) = delete;
    MCDeMuxerBase& operator=(const MCDeMuxerBase&) = delete;

    // Opens the UTF-8 path. options may be null; the dictionary is consumed
    // (the caller's pointer ends up null). Defaults "scan_all_pmts"=1 and
    // "probesize"=100M unless given; .ts/.m2t/.m2ts/.mts and .ykv are tried as
    // MPEG-TS first. 0 or a negative FFmpeg code, recorded.
    virtual int InitDeMuxer(const char* path, AVDictionary** options);
    // Permanent: every later blocking call is interrupted.
    virtual void Abort();
    // 0 with the next packet (pts filled from dts when missing), AVERROR_EOF
    // at the end, AVERROR(EAGAIN) to try again, another code on a read error
    // (recorded; AVERROR_EXIT when interrupted). 0 with an empty packet when
    // no input is open.
    virtual int GetStreamPacket(AVPacket* packet);
    // 0 with the cover-art packet referenced into packet, or 0 with an empty
    // packet when there is none.
    virtual int GetAttachedPic(AVPacket* packet);
    // FFmpeg no longer reads the stream's packets (those it read ahead while
    // probing still come); bad indexes are ignored.
    virtual void DiscardStream(int streamIndex);
    // Seeks backwards to timestamp (stream -1: microseconds); toStart seeks
    // to the container start for formats with timestamp discontinuities.
    virtual int SeekStream(int streamIndex, int64_t timestamp, bool toStart);

    // Installed in the format context: 1 (stop) when the continue flag reads
    // false, the run's stop was asked for or the demuxer was aborted.
    static int InterruptCallback(void* opaque);

    // True when reading cannot go on after this GetStreamPacket result: the
    // read was interrupted, or kMaxReadErrors reads failed in a row.
    bool IsFatalReadError(int result) const;
    bool Interrupted() const;

    // The MediaInfo library the format fixers ask; the installed one unless
    // set. It must outlive the demuxer.
    void SetMediaInfoLib(const MediaInfoLib& lib) { mediaInfo_ = &lib; }

    AVFormatContext* FormatContext() const { return formatContext_.get(); }
    const std::string& Path() const { return path_; }

    MCError error;
    // The wanted streams before InitDeMuxer (-1: any), FFmpeg's choice after
    // it (a negative code when there is no such stream).
    int videoIndex = -1;
    int audioIndex = -1;
    int subtitleIndex = -1;

protected:
    struct InputCloser {
        void operator()(AVFormatContext* context) const;
    };
    using FormatContextPtr = std::unique_ptr<AVFormatContext, InputCloser>;

    // A fresh context with this demuxer's interrupt callback; null when out
    // of memory.
    FormatContextPtr NewFormatContext();
    // Keeps an opened input, closing the previous one.
    void AdoptInput(FormatContextPtr context) { formatContext_ = std::move(context); }
    void CloseInput() { formatContext_.reset(); }
    // av_find_best_stream for video, audio (related: video) and subtitle
    // (related: audio, else video), each wanting the current index.
    void ChooseBestStreams();
    const MediaInfoLib& MediaInfo() const;

    std::string path_;

private:
    int Fail(int code, const char* where);
    // Opens path_ into context (which the call consumes); the result is
    // FFmpeg's code, and context holds the opened input on success.
    int OpenInput(FormatContextPtr& context, const AVInputFormat* format, AVDictionary** options);

    FormatContextPtr formatContext_;
    const std::atomic<bool>* continueFlag_ = nullptr;
    MCIoStop* stop_ = nullptr;
    std::atomic<bool> aborted_{false};
    const MediaInfoLib* mediaInfo_ = nullptr;
    int consecutiveReadErrors_ = 0;
};

// The code a failed open or read of an input is recorded with: FFmpeg's own,
// except that "out of memory" reads as invalid data (a damaged sample).
int DamagedAsInvalid(int code);

// Video streams that FFmpeg left without codec id get one from their codec
// tag: "H264" -> H.264; "H265", "X265", "x265", "HEVC" -> HEVC.
void RepairVideoCodecTags(AVFormatContext* context);
