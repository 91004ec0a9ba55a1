#pragma once

// Demuxer for one ".m4s" file of a bilibili cache folder: the file starts
// with a 9-byte prefix in front of an ordinary media stream. Custom I/O hides
// the prefix, so FFmpeg probes and seeks as if the stream began at byte 0.

#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavformat/avio.h>
}

#include "engine/io/demuxer.h"

// The open file and the I/O context reading it past the prefix.
struct BiliFileSource {
    static constexpr int64_t kPrefixSize = 9;

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    struct IoContextFree {
        void operator()(AVIOContext* context) const;
    };

    std::unique_ptr<std::FILE, FileCloser> file;
    int64_t dataSize = -1;  // file size minus the prefix
    std::unique_ptr<AVIOContext, IoContextFree> ioContext;
};

class BiliDemuxer : public MCDeMuxerBase {
public:
    BiliDemuxer() = default;
    ~BiliDemuxer() override;

    // Opens the UTF-8 path through the prefix-skipping I/O. options may be
    // null; the dictionary is consumed. 0 or a negative FFmpeg code, recorded.
    int InitDeMuxer(const char* path, AVDictionary** options) override;

    // The I/O callbacks; opaque is the BiliFileSource.
    static int ReadSource(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekSource(void* opaque, int64_t offset, int whence);

private:
    int Fail(int code);
    void Release();

    BiliFileSource source_;
};
