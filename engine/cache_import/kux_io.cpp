/*
 * Exposes each segment of a ".kux" cache file to FFmpeg as a stream of its own. Open with index 0
 * runs OpenFile, which checks the extension and size and reads the index block. ParseIndex turns
 * the index entries into segments with sizes, and LocateSegments then gives each segment its
 * offset in the file. Later calls to Open reuse segments_ and file_ and only pick the current
 * segment. The ReadPacket and Seek callbacks of every context made here share currentSegment_,
 * position_ and the one FILE, so each Open switches the segment for all of them.
 */
#include "engine/cache_import/kux_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "engine/path_helpers.h"
#include "platform/utf.h"

namespace {

constexpr int kSizeAt = 73;    // uint40, big-endian
constexpr int kKindAt = 117;   // 'F' segment, 'K' refused, else no segment
constexpr int kCountAt = 124;  // two upper-case hex digits
constexpr int kIndexAt = 126;  // two upper-case hex digits
constexpr int kWholeAt = 185;  // "flv": the file is one segment
// Entries lie back to back with one byte between them, and a zero in that byte ends the list.
constexpr int64_t kEntryStep = KuxSegment::kEntrySize + 1;  // entry and its continuation byte

// Only upper-case letters count, so "0a" makes HexPair return -1.
int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two upper-case hex digits; -1 when either is not one.
int HexPair(const uint8_t* text) {
    const int high = HexDigit(text[0]);
    const int low = HexDigit(text[1]);
    // For example, "1F" gives 1 * 16 + 15 = 31.
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Five bytes, big-endian: 00 00 01 00 00 gives 65536. The largest value is 2^40 - 1, which fits in
// int64_t.
int64_t Uint40(const uint8_t* bytes) {
    int64_t value = 0;
    for (int i = 0; i < 5; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Only ASCII A-Z is lowered, so "a.KUX" and "a.Kux" both pass.
bool HasKuxExtension(const std::string& path) {
    std::string extension = PathExt(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return extension == "kux";
}

// Returns 0 or a negative AVERROR, so callers can hand the code on to FFmpeg.
int SeekFile(std::FILE* file, int64_t position) {
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0 ? 0 : AVERROR(errno);
}

}  // namespace

KuxIOContext::~KuxIOContext() = default;

int KuxIOContext::ParseIndex(const uint8_t* data, int64_t size, int64_t fileSize,
                             std::vector<KuxSegment>* segments, bool* singleSegment) {
    segments->clear();
    *singleSegment = false;
    std::vector<bool> seen;
    int parsed = 0;
    int64_t at = kIndexHeaderSize;
    while (true) {
        // Every entry lies wholly inside the bytes read.
        if (at < 0 || at + KuxSegment::kEntrySize > size) return AVERROR_INVALIDDATA;
        const uint8_t* entry = data + at;
        const uint8_t kind = entry[kKindAt];
        if (kind == 'K') return AVERROR_UNKNOWN;
        // The first entry decides the layout: any kind other than 'F', or an 'F' entry with "flv"
        // at kWholeAt, means one segment. As a result, the skip below is only reached after at
        // least one 'F' entry.
        if (segments->empty() && (kind != 'F' || std::memcmp(entry + kWholeAt, "flv", 3) == 0)) {
            // The whole data area is one segment; its size is what follows
            // the lead-in, not the file's size.
            KuxSegment whole;
            whole.offset = kDataOffset;
            // OpenFile has already refused files shorter than kDataOffset, so on that path this
            // size is zero or more.
            whole.size = fileSize - kDataOffset;
            std::copy(entry, entry + KuxSegment::kEntrySize, whole.entry.begin());
            segments->push_back(whole);
            *singleSegment = true;
            return 0;
        }
        if (kind != 'F') {
            // No segment entry: parsing goes on behind its first '('.
            const uint8_t* from = entry + 1;
            const uint8_t* end = data + size;
            const uint8_t* open = std::find(from, end, static_cast<uint8_t>('('));
            if (open == end) return AVERROR_INVALIDDATA;
            // The next entry is taken to start one byte past the '(' found, searching only within
            // the bytes read.
            at = (open - data) + 1;
            continue;
        }
        if (segments->empty()) {
            // The first 'F' entry fixes the segment count; a count of 0 or an unreadable one gives
            // one segment.
            int count = HexPair(entry + kCountAt);
            if (count <= 0) count = 1;
            segments->resize(static_cast<size_t>(count));
            seen.assign(static_cast<size_t>(count), false);
        }
        int index = HexPair(entry + kIndexAt);
        if (index < 0) index = 0;
        // An index beyond the count ends the walk, and the check after the loop then decides.
        if (static_cast<size_t>(index) >= segments->size()) break;
        // A repeated index would leave another one unfilled.
        if (seen[static_cast<size_t>(index)]) return AVERROR_UNKNOWN;
        seen[static_cast<size_t>(index)] = true;
        KuxSegment& segment = (*segments)[static_cast<size_t>(index)];
        std::copy(entry, entry + KuxSegment::kEntrySize, segment.entry.begin());
        segment.size = Uint40(entry + kSizeAt);
        ++parsed;
        // The continuation byte must also lie inside the bytes read.
        if (at + KuxSegment::kEntrySize >= size) return AVERROR_INVALIDDATA;
        if (entry[KuxSegment::kEntrySize] == 0) break;
        at += kEntryStep;
    }
    // Since repeats are refused, parsed equals the count only when every index was filled. With
    // count 3 and indices 0 and 2, parsed is 2 and the file is refused.
    if (static_cast<size_t>(parsed) != segments->size()) return AVERROR_UNKNOWN;
    return 0;
}

int KuxIOContext::OpenFile(const std::string& path) {
    if (!HasKuxExtension(path)) return AVERROR(EINVAL);
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) return AVERROR(errno);
    // Seeking to the end gives the file size.
    if (fseeko(file_.get(), 0, SEEK_END) != 0) return AVERROR(errno);
    fileSize_ = ftello(file_.get());
    if (fileSize_ < kDataOffset) return AVERROR_INVALIDDATA;
    const int result = SeekFile(file_.get(), kIndexOffset);
    if (result < 0) return result;
    return ReadIndex();
}

int KuxIOContext::ReadIndex() {
    // kIndexOffset lies below kDataOffset, which OpenFile checked, so wanted is positive. A short
    // read hands ParseIndex only the bytes got.
    const int64_t wanted = std::min(kIndexReadLimit, fileSize_ - kIndexOffset);
    std::vector<uint8_t> index(static_cast<size_t>(wanted));
    const size_t got = std::fread(index.data(), 1, index.size(), file_.get());
    if (got == 0) return AVERROR_INVALIDDATA;
    bool single = false;
    const int result =
        ParseIndex(index.data(), static_cast<int64_t>(got), fileSize_, &segments_, &single);
    if (result < 0) return result;
    // A single segment already has its offset; the others must be placed.
    return single ? 0 : LocateSegments();
}

int KuxIOContext::LocateSegments() {
    int64_t position = kDataOffset;
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (i > 0) {
            position += segments_[i - 1].size;
            // This rounds up to a block boundary: 228 * 65536 + 100000 rounds to 230 * 65536.
            position = (position + kBlockSize - 1) / kBlockSize * kBlockSize;
        }
        while (true) {
            // A segment starting at or behind the end belongs to a download
            // that never finished.
            if (position >= fileSize_) return AVERROR_INVALIDDATA;
            // Segment 0 is not probed; it starts at kDataOffset as long as that lies before the
            // end.
            if (i == 0) break;
            const int result = SeekFile(file_.get(), position);
            if (result < 0) return result;
            uint8_t head[4] = {};
            if (std::fread(head, 1, sizeof head, file_.get()) != sizeof head) {
                return AVERROR_INVALIDDATA;
            }
            // An all-zero head counts as padding, so the search steps one block and tries again
            // until a non-zero head or the end.
            if (head[0] != 0 || head[1] != 0 || head[2] != 0 || head[3] != 0) break;
            position += kBlockSize;
        }
        segments_[i].offset = position;
        // So does a segment cut short.
        if (segments_[i].size > fileSize_ - position) return AVERROR_INVALIDDATA;
    }
    return 0;
}

AVIOContext* KuxIOContext::Open(const std::wstring& path, int segmentIndex) {
    if (segmentIndex == 0) {
        segments_.clear();
        file_.reset();
        // A failed open clears the segments and the file, so later indices get null until index 0
        // succeeds.
        if (OpenFile(platform::WideToUtf8(path)) < 0) {
            segments_.clear();
            file_.reset();
            return nullptr;
        }
    }
    if (!file_ || segmentIndex < 0 || static_cast<size_t>(segmentIndex) >= segments_.size()) {
        return nullptr;
    }
    currentSegment_ = segmentIndex;
    position_ = 0;
    // MergeOneFileVideo::SegmentCount reads this field to know how many segments follow.
    segmentCount = static_cast<int>(segments_.size());
    if (SeekFile(file_.get(), segments_[static_cast<size_t>(segmentIndex)].offset) < 0) {
        return nullptr;
    }

    // On success the buffer belongs to the returned context; it is freed here only when allocation
    // fails. The write flag 0 and the absent write callback make the context read-only.
    auto* buffer = static_cast<uint8_t*>(av_mallocz(kBufferSize));
    if (buffer == nullptr) return nullptr;
    AVIOContext* context = avio_alloc_context(
        buffer, kBufferSize, 0, this, &KuxIOContext::ReadPacket, nullptr, &KuxIOContext::Seek);
    if (context == nullptr) av_free(buffer);
    return context;
}

int KuxIOContext::ReadPacket(void* opaque, uint8_t* buffer, int length) {
    auto* self = static_cast<KuxIOContext*>(opaque);
    if (length <= 0) return 0;
    const KuxSegment& segment = self->segments_[static_cast<size_t>(self->currentSegment_)];
    // A segment ends at its size: what follows in the file is padding or
    // the next segment.
    const int64_t left = segment.size - self->position_;
    if (left <= 0) return AVERROR_EOF;
    // With size 1000, position_ 900 and length 2048000, wanted is 100.
    const int wanted = static_cast<int>(std::min<int64_t>(length, left));
    // The file is sought on every read, because Seek only moves position_ and the FILE is shared
    // by every context.
    if (SeekFile(self->file_.get(), segment.offset + self->position_) < 0) return AVERROR(EIO);

    int delivered = 0;
    while (delivered < wanted) {
        // Checked between reads: data already read is returned, and otherwise AVERROR_EXIT.
        if (self->Interrupted()) return delivered > 0 ? delivered : AVERROR_EXIT;
        const size_t got = std::fread(buffer + delivered, 1,
                                      static_cast<size_t>(wanted - delivered), self->file_.get());
        // A short read at the end of the file or on error stops the loop.
        if (got == 0) break;
        delivered += static_cast<int>(got);
    }
    self->position_ += delivered;
    return delivered > 0 ? delivered : AVERROR_EOF;
}

// Only position_ moves here; no file I/O happens, and the next ReadPacket seeks. The AVSEEK_FORCE
// bit is dropped.
int64_t KuxIOContext::Seek(void* opaque, int64_t position, int whence) {
    auto* self = static_cast<KuxIOContext*>(opaque);
    const KuxSegment& segment = self->segments_[static_cast<size_t>(self->currentSegment_)];
    whence &= ~AVSEEK_FORCE;
    int64_t target = 0;
    switch (whence) {
        case AVSEEK_SIZE:
            // FFmpeg therefore sees the segment as a file of that length.
            return segment.size;
        case SEEK_SET:
            target = position;
            break;
        case SEEK_CUR:
            target = self->position_ + position;
            break;
        case SEEK_END:
            target = segment.size + position;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Targets past the end are accepted, and the next read returns AVERROR_EOF.
    if (target < 0) return AVERROR(EINVAL);
    self->position_ = target;
    return target;
}
