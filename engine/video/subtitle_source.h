#pragma once

// Reads a subtitle stream for burn-in: a second demuxer over the subtitle
// file (or the media file that carries the stream) with its own decoder.
// Bitmap subtitles are painted one after another into transparent BGRA
// pictures, the way FFmpeg's command-line tool turns subtitles into video.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "engine/io/demuxer.h"

class MCDeCoderBase;

struct MCSubtitleCanvas {
    int width = 0;
    int height = 0;
};

class MCSubtitleSource : public MCDeMuxerBase {
public:
    // stop is the run's, borrowed (may be null).
    MCSubtitleSource(std::string path, MCIoStop* stop);
    ~MCSubtitleSource() override;

    // Opens the file and chooses its best subtitle stream. The container's
    // start time (0 when negative or unknown, and for a file of subtitles
    // alone) is taken off every subtitle. The demuxer's result.
    int Open();
    // False for a text subtitle codec; true for anything else, also a codec
    // without descriptor or a file without subtitle stream.
    bool IsBitmap() const;
    // The subtitle stream's own picture size (0 x 0 when it states none).
    MCSubtitleCanvas StreamSize() const;
    // Opens the decoder of the subtitle stream and sets the canvas the
    // subtitles are painted on. AVERROR_FILTER_NOT_FOUND when the codec is not
    // a bitmap subtitle codec (the canvas is set all the same); the decoder's
    // code when it cannot be opened.
    int OpenDecoder(int canvasWidth, int canvasHeight);
    // Paints the next subtitle into frame: BGRA canvas, pts and pkt_duration
    // in microseconds from the file's start. AVERROR_EOF when there is no
    // canvas or no subtitle left; other codes are read or decode failures.
    int ReadFrame(AVFrame* frame);

private:
    std::unique_ptr<MCDeCoderBase> decoder_;
    std::optional<MCSubtitleCanvas> canvas_;
    int streamIndex_ = -1;
    std::string filePath_;
    int64_t startTime_ = 0;
    bool drained_ = false;
};

// The painting steps, usable alone. The painted frame is stamped with the
// subtitle's display start and its duration (microseconds); an open end time
// shows the subtitle for 500 ms. AVERROR(EINVAL) when frame is null.
int RenderBitmapSubtitle(const MCSubtitleCanvas& canvas, const AVSubtitle& subtitle,
                         AVFrame* frame);
// A fully transparent BGRA picture of the canvas size.
int MakeBlankSubtitleFrame(const MCSubtitleCanvas& canvas, AVFrame* frame);
// Paints one palette rectangle onto a BGRA picture of width x height; a
// rectangle that is not a bitmap or does not fit is left out with a warning
// (result AVERROR(EINVAL)).
int CopySubtitleRect(uint8_t* destination, int lineSize, int width, int height,
                     const AVSubtitleRect& rect);
