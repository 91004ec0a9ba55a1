#pragma once

// The engine's way out to an output file: creates FFmpeg's output context,
// adds streams fitted to what the container accepts, writes the header,
// interleaves packets and writes the trailer.

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include "engine/io/io_stop.h"
#include "engine/mc_error.h"

class MCMuxerBase {
public:
    // Packets above this size are refused before FFmpeg sees them.
    static constexpr int64_t kMaxPacketSize = 0x40000000;

    // stop is the run's, borrowed (may be null): asked while the file is
    // created and while a write waits.
    explicit MCMuxerBase(MCIoStop* stop = nullptr);
    // Closes the file; a trailer that was not written stays unwritten.
    virtual ~MCMuxerBase();
    MCMuxerBase(const MCMuxerBase&) = delete;
    MCMuxerBase& operator=(const MCMuxerBase&) = delete;

    // Creates the output context for the UTF-8 path; a null formatName lets
    // FFmpeg choose the container from the extension. Creates no file.
    virtual int InitOutputFmt(const char* path, const char* formatName);
    // Adds a stream with the parameters (codec tag dropped) and time base, then
    // applies the container's rules. Both arguments come back as the stream
    // holds them. The stream index, or a negative code.
    virtual int AddStream(AVCodecParameters* parameters, AVRational* timeBase);
    // Interleaves the packet (its reference is taken over).
    virtual int WritePacket(AVPacket* packet);
    // Creates the file and writes the header; options are taken over (may be
    // null).
    virtual int WriteHead(AVDictionary* options);
    // Writes the trailer; an H.264 program stream then loses the time stamps
    // readers would give the wrong picture (ps_time_fixer.h).
    virtual int WriteTrailer();

    // The output container's default codec ids, with the engine's own
    // preferences laid over FFmpeg's. A kind without default is left as the
    // caller set it.
    void GetDefaultCodecs(int* video, int* audio, int* textSubtitle, int* bitmapSubtitle) const;
    // Container rules for a video stream (time bases, cover art).
    void ApplyVideoRules(AVStream* stream) const;
    // Container rules for an audio stream (sample rates, channels).
    void ApplyAudioRules(AVStream* stream) const;

    AVFormatContext* FormatContext() const { return formatContext_.get(); }
    const std::string& Path() const { return path_; }

    MCError error;

private:
    struct OutputCloser {
        void operator()(AVFormatContext* context) const;
    };

    int Fail(int code, const char* where);
    const char* ContainerName() const;
    static int InterruptCallback(void* opaque);

    std::unique_ptr<AVFormatContext, OutputCloser> formatContext_;
    std::string path_;
    MCIoStop* stop_ = nullptr;
};

// Whether the container FFmpeg chooses for the extension (without dot) has a
// default video codec the engine can produce.
bool IsVideoFormatSupported(const char* extension);
