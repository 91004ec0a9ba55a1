// The kux importer's reader on any bytes: the index parsed on its own, then
// a whole sparse file (lead-in, index, data area) opened segment by segment
// and each segment read and sought through FFmpeg's I/O as the demuxer would.
// Input: two bytes of index length, the index, then the data area.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "engine/cache_import/kux_io.h"
#include "fuzz/memory_file.h"
#include "platform/utf.h"

namespace {

void FreeContext(AVIOContext* context) {
    if (context == nullptr) return;
    av_freep(&context->buffer);
    avio_context_free(&context);
}

// The memfd under a name ending in ".kux", as the reader insists.
std::string KuxPath(const MemoryFile& memory) {
    static std::string path;
    if (path.empty()) {
        char folder[] = "/tmp/fuzz-kux.XXXXXX";
        if (::mkdtemp(folder) == nullptr) std::abort();
        path = std::string(folder) + "/cache.kux";
        if (::symlink(memory.Path().c_str(), path.c_str()) != 0) std::abort();
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    std::vector<KuxSegment> segments;
    bool single = false;
    KuxIOContext::ParseIndex(data, static_cast<int64_t>(size),
                             KuxIOContext::kDataOffset + static_cast<int64_t>(size), &segments,
                             &single);
    if (size < 2) return 0;
    const size_t indexSize = std::min<size_t>(size_t{data[0]} << 8 | data[1], size - 2);
    const uint8_t* index = data + 2;
    const uint8_t* area = index + indexSize;
    const size_t areaSize = size - 2 - indexSize;

    static MemoryFile memory;
    if (!memory.Set(area, areaSize, KuxIOContext::kDataOffset) ||
        !memory.Put(index, indexSize, KuxIOContext::kIndexOffset)) {
        return 0;
    }
    const std::wstring path = platform::Utf8ToWide(KuxPath(memory));
    KuxIOContext io;
    AVIOContext* first = io.Open(path, 0);
    if (first == nullptr) return 0;
    // Every segment lies inside the file.
    for (const KuxSegment& segment : io.Segments()) {
        if (segment.offset < KuxIOContext::kDataOffset || segment.size < 0 ||
            segment.offset + segment.size > io.FileSize()) {
            __builtin_trap();
        }
    }
    FreeContext(first);
    const int count = static_cast<int>(std::min<size_t>(io.Segments().size(), 8));
    std::vector<unsigned char> buffer(4096);
    for (int i = 0; i < count; ++i) {
        AVIOContext* context = io.Open(path, i);
        if (context == nullptr) continue;
        const int64_t segmentSize = avio_size(context);
        int64_t read = 0;
        for (int rounds = 0; rounds < 64; ++rounds) {
            const int got = avio_read(context, buffer.data(), static_cast<int>(buffer.size()));
            if (got <= 0) break;
            read += got;
        }
        if (read > segmentSize) __builtin_trap();
        avio_seek(context, segmentSize / 2, SEEK_SET);
        avio_read(context, buffer.data(), 16);
        avio_seek(context, segmentSize + 100, SEEK_SET);
        avio_read(context, buffer.data(), 16);
        avio_seek(context, -1, SEEK_CUR);
        FreeContext(context);
    }
    return 0;
}
