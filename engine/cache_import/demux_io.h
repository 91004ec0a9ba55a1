#pragma once

// A demuxer that reads its input through a custom I/O context, one segment
// of a cache file at a time. The options of InitDeMuxer name the context
// kind ("io") and the segment ("index"); the context is made by the first
// call and keeps the file open for the segments that follow.

#include <atomic>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/io/demuxer.h"
#include "engine/io/io_base.h"

class MCDeMuxIO : public MCDeMuxerBase {
public:
    // stopFlag belongs to the creator and may be null; once it reads true,
    // every blocking call of this demuxer, segment opens included, is
    // interrupted.
    explicit MCDeMuxIO(const std::atomic<bool>* stopFlag = nullptr);
    ~MCDeMuxIO() override;

    // Opens the segment options["index"] (decimal) of the file through the
    // context options["io"] ("kux"); both entries are taken out and the rest
    // goes to FFmpeg. The dictionary is consumed. 0 or a negative FFmpeg
    // code; AVERROR_DEMUXER_NOT_FOUND when the options do not name a known
    // context and segment, or the context refuses the file or segment.
    int InitDeMuxer(const char* path, AVDictionary** options) override;

    // Null before the first successful context creation.
    MCIOBase* IoContext() const { return ioContext_.get(); }

private:
    struct AvioFree {
        void operator()(AVIOContext* context) const;
    };

    static int StopAwareInterrupt(void* opaque);
    int Fail(int code);
    // Closes the open segment and frees its I/O context and buffer.
    void CloseSegment();

    const std::atomic<bool>* stopFlag_;
    std::unique_ptr<MCIOBase> ioContext_;
    std::unique_ptr<AVIOContext, AvioFree> avio_;
};
