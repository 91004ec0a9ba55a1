#pragma once

// Reading side of a ".kux" cache file: a fixed lead-in, an index at 0xA00000
// and the segments from 0xE40000 on, each an ordinary media stream. The index
// is parsed once; each Open hands FFmpeg an I/O context that sees exactly one
// segment, as if it were a file of its own.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

#include "engine/io/io_base.h"

struct KuxSegment {
    static constexpr int kEntrySize = 216;

    int64_t size = 0;    // bytes, from the segment's entry
    int64_t offset = 0;  // start in the file
    std::array<uint8_t, kEntrySize> entry{};
};

class KuxIOContext : public MCIOBase {
public:
    static constexpr int64_t kIndexOffset = 0xA00000;
    static constexpr int64_t kDataOffset = 0xE40000;
    static constexpr int64_t kIndexReadLimit = 0x1E00000;
    static constexpr int64_t kIndexHeaderSize = 18;
    static constexpr int64_t kBlockSize = 65536;
    static constexpr int kBufferSize = 2048000;

    KuxIOContext() = default;
    ~KuxIOContext() override;

    // Index 0 checks the file (extension "kux" in any case, size, index) and
    // places every segment; any index then gives a read-only context over
    // that segment, owned by the caller together with its buffer. Null when
    // the file is refused, the index is out of range or index 0 was never
    // opened.
    AVIOContext* Open(const std::wstring& path, int segmentIndex) override;

    // Parses the index bytes read from 0xA00000 into segments (offsets not
    // yet placed). A single-segment file gets one segment covering the data
    // behind the lead-in. 0, or a negative code for an index this reader
    // refuses: a "K" entry, a missing or repeated segment index, an entry or
    // a search that runs past the bytes given.
    static int ParseIndex(const uint8_t* data, int64_t size, int64_t fileSize,
                          std::vector<KuxSegment>* segments, bool* singleSegment);

    const std::vector<KuxSegment>& Segments() const { return segments_; }
    int64_t FileSize() const { return fileSize_; }

private:
    struct FileClose {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    int OpenFile(const std::string& path);
    int ReadIndex();
    // Segment i > 0 starts on the first 64-KiB boundary behind segment i-1
    // whose first four bytes are not all zero.
    int LocateSegments();
    static int ReadPacket(void* opaque, uint8_t* buffer, int length);
    static int64_t Seek(void* opaque, int64_t position, int whence);

    std::unique_ptr<std::FILE, FileClose> file_;
    int64_t fileSize_ = 0;
    std::vector<KuxSegment> segments_;
    int currentSegment_ = -1;
    int64_t position_ = 0;  // inside the current segment
};
