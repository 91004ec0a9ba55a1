#include "engine/info/avi_header.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The header list is read whole; real ones hold a few kilobytes (with the
// OpenDML super-indexes some tens).
constexpr uint32_t kMaxHeaderListBytes = 1u << 20;

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

uint32_t Le32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool Tag(const unsigned char* bytes, const char* tag) {
    return std::memcmp(bytes, tag, 4) == 0;
}

struct HeaderCounts {
    uint32_t usPerFrame = 0;
    uint32_t totalFrames = 0;
    uint32_t grandFrames = 0;  // OpenDML: over every RIFF part
};

// Walks the chunks in [begin, end) of `list`; nested lists are entered.
void WalkChunks(const unsigned char* list, size_t begin, size_t end, HeaderCounts* counts) {
    constexpr size_t kChunkHeader = 8;
    while (begin + kChunkHeader <= end) {
        const unsigned char* chunk = list + begin;
        const size_t size = Le32(chunk + 4);
        const size_t dataBegin = begin + kChunkHeader;
        if (size > end - dataBegin) return;
        const unsigned char* data = list + dataBegin;
        if (Tag(chunk, "avih") && size >= 20) {
            counts->usPerFrame = Le32(data);
            counts->totalFrames = Le32(data + 16);
        } else if (Tag(chunk, "dmlh") && size >= 4) {
            counts->grandFrames = Le32(data);
        } else if (Tag(chunk, "LIST") && size >= 4) {
            WalkChunks(list, dataBegin + 4, dataBegin + size, counts);
        }
        begin = dataBegin + size + (size & 1);  // chunks are padded to even sizes
    }
}

}  // namespace

MCAviHeader MCReadAviHeader(const std::string& path) {
    MCAviHeader header;
    const std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rbe"));
    if (!file) return header;
    // "RIFF" size "AVI " "LIST" size "hdrl"
    unsigned char head[24];
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head || !Tag(head, "RIFF") ||
        !Tag(head + 8, "AVI ") || !Tag(head + 12, "LIST") || !Tag(head + 20, "hdrl")) {
        return header;
    }
    struct stat facts {};
    if (::fstat(::fileno(file.get()), &facts) == 0) {
        header.cut = static_cast<uint64_t>(facts.st_size) < uint64_t{Le32(head + 4)} + 8;
    }
    const uint32_t listBytes = Le32(head + 16);
    if (listBytes < 4 || listBytes > kMaxHeaderListBytes) return header;
    const std::unique_ptr<unsigned char[]> list(new unsigned char[listBytes - 4]);
    if (std::fread(list.get(), 1, listBytes - 4, file.get()) != listBytes - 4) return header;

    HeaderCounts counts;
    WalkChunks(list.get(), 0, listBytes - 4, &counts);
    const uint32_t frames = counts.grandFrames != 0 ? counts.grandFrames : counts.totalFrames;
    if (frames != 0 && counts.usPerFrame != 0) {
        header.announcedUs = static_cast<int64_t>(frames) * counts.usPerFrame;
    }
    return header;
}
