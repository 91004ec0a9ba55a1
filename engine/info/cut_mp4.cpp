// The MP4 family (ISO base media files: mp4, mov, 3gp, m4v, f4v, m4s): a
// top-level box that reaches past the end, or a last "mdat" of size 0 whose
// samples do. A fragmented file holds a box pair per fragment, often per
// picture: past a share of the reads the walk goes on from the last
// fragment found near the end, since only the end of a cut file is missing.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/info/cut_containers.h"

namespace {

constexpr size_t kBoxHead = 8;
constexpr size_t kLargeBoxHead = 16;
// A fragment's header box begins with its sequence box: 16 bytes, "mfhd".
constexpr size_t kMoofProbe = 16;

bool Type(const unsigned char* bytes, const char* type) {
    return std::memcmp(bytes, type, 4) == 0;
}

// The children of a box held in memory: each one's type and payload.
class Children {
public:
    Children(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    // The next child; false at the end or at a child that does not fit, which
    // `Broken` then tells.
    bool Next(const unsigned char** type, const unsigned char** payload, size_t* length) {
        if (size_ - at_ < kBoxHead) {
            broken_ = at_ != size_;
            return false;
        }
        const unsigned char* box = data_ + at_;
        uint64_t size = CutBigEndian(box, 4);
        size_t head = kBoxHead;
        if (size == 1) {
            if (size_ - at_ < kLargeBoxHead) return Fail();
            size = CutBigEndian(box + 8, 8);
            head = kLargeBoxHead;
        } else if (size == 0) {
            size = size_ - at_;
        }
        if (size < head || size > size_ - at_) return Fail();
        *type = box + 4;
        *payload = box + head;
        *length = static_cast<size_t>(size - head);
        at_ += static_cast<size_t>(size);
        return true;
    }
    bool Broken() const { return broken_; }

private:
    bool Fail() {
        broken_ = true;
        return false;
    }

    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
    bool broken_ = false;
};

// Reads fields of a box payload one after another.
class Fields {
public:
    Fields(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    bool Has(size_t count) const { return count <= size_ - at_; }
    uint64_t Take(int count) {
        if (!Has(static_cast<size_t>(count))) {
            ok_ = false;
            return 0;
        }
        const uint64_t value = CutBigEndian(data_ + at_, count);
        at_ += static_cast<size_t>(count);
        return value;
    }
    bool Ok() const { return ok_; }

private:
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

struct Farthest {
    uint64_t end = 0;
    bool ok = true;
    void Reach(uint64_t at) { end = std::max(end, at); }
};

// One track's sample tables: where its samples end.
struct SampleTables {
    std::vector<uint64_t> chunks;
    std::vector<uint32_t> firstChunks, perChunk;  // stsc runs
    uint32_t sameSize = 0;
    std::vector<uint32_t> sizes;
    bool ok = true;
};

void ReadChunkOffsets(const unsigned char* data, size_t length, int width, SampleTables* tables) {
    Fields fields(data, length);
    fields.Take(4);
    const uint64_t count = fields.Take(4);
    if (!fields.Has(count * static_cast<uint64_t>(width))) {
        tables->ok = false;
        return;
    }
    for (uint64_t i = 0; i < count; ++i) tables->chunks.push_back(fields.Take(width));
}

void ReadSampleToChunk(const unsigned char* data, size_t length, SampleTables* tables) {
    Fields fields(data, length);
    fields.Take(4);
    const uint64_t count = fields.Take(4);
    if (!fields.Has(count * 12)) {
        tables->ok = false;
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        tables->firstChunks.push_back(static_cast<uint32_t>(fields.Take(4)));
        tables->perChunk.push_back(static_cast<uint32_t>(fields.Take(4)));
        fields.Take(4);
    }
}

void ReadSampleSizes(const unsigned char* data, size_t length, bool compact, SampleTables* tables) {
    Fields fields(data, length);
    fields.Take(4);
    uint64_t bits = 32;
    if (compact) {
        fields.Take(3);
        bits = fields.Take(1);
        if (bits != 4 && bits != 8 && bits != 16) {
            tables->ok = false;
            return;
        }
    } else {
        tables->sameSize = static_cast<uint32_t>(fields.Take(4));
        if (tables->sameSize != 0) return;
    }
    const uint64_t count = fields.Take(4);
    if (!fields.Ok() || !fields.Has((count * bits + 7) / 8)) {
        tables->ok = false;
        return;
    }
    if (bits == 4) {
        for (uint64_t i = 0; i < count; ++i) {
            const unsigned char pair = data[12 + i / 2];
            tables->sizes.push_back(i % 2 == 0 ? pair >> 4 : pair & 0x0F);
        }
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        tables->sizes.push_back(static_cast<uint32_t>(fields.Take(static_cast<int>(bits / 8))));
    }
}

// A track's tables lie three boxes deep (mdia, minf, stbl); boxes nested
// deeper make the tables unreadable.
constexpr int kMostTableDepth = 3;

void FindSampleTables(const unsigned char* data, size_t length, SampleTables* tables,
                      int depth = 0) {
    Children children(data, length);
    const unsigned char* type = nullptr;
    const unsigned char* payload = nullptr;
    size_t size = 0;
    while (children.Next(&type, &payload, &size)) {
        if (Type(type, "mdia") || Type(type, "minf") || Type(type, "stbl")) {
            if (depth >= kMostTableDepth) {
                tables->ok = false;
                return;
            }
            FindSampleTables(payload, size, tables, depth + 1);
        } else if (Type(type, "stco")) {
            ReadChunkOffsets(payload, size, 4, tables);
        } else if (Type(type, "co64")) {
            ReadChunkOffsets(payload, size, 8, tables);
        } else if (Type(type, "stsc")) {
            ReadSampleToChunk(payload, size, tables);
        } else if (Type(type, "stsz")) {
            ReadSampleSizes(payload, size, false, tables);
        } else if (Type(type, "stz2")) {
            ReadSampleSizes(payload, size, true, tables);
        }
    }
    if (children.Broken()) tables->ok = false;
}

// Where a track's last sample ends: each chunk's offset and the sizes of the
// samples it holds.
void ReachTrack(const SampleTables& tables, Farthest* farthest) {
    if (!tables.ok) {
        farthest->ok = false;
        return;
    }
    uint64_t sample = 0;
    const uint64_t chunkCount = tables.chunks.size();
    for (size_t run = 0; run < tables.firstChunks.size(); ++run) {
        const uint64_t first = tables.firstChunks[run];
        const uint64_t last =
            run + 1 < tables.firstChunks.size() ? tables.firstChunks[run + 1] : chunkCount + 1;
        if (first == 0 || last < first || last > chunkCount + 1) {
            farthest->ok = false;
            return;
        }
        for (uint64_t chunk = first; chunk < last; ++chunk) {
            uint64_t bytes = 0;
            if (tables.sameSize != 0) {
                bytes = uint64_t{tables.sameSize} * tables.perChunk[run];
            } else {
                if (sample + tables.perChunk[run] > tables.sizes.size()) {
                    farthest->ok = false;
                    return;
                }
                for (uint32_t i = 0; i < tables.perChunk[run]; ++i) {
                    bytes += tables.sizes[sample + i];
                }
            }
            sample += tables.perChunk[run];
            farthest->Reach(tables.chunks[chunk - 1] + bytes);
        }
    }
}

void ReachMovie(const unsigned char* data, size_t length, Farthest* farthest) {
    Children children(data, length);
    const unsigned char* type = nullptr;
    const unsigned char* payload = nullptr;
    size_t size = 0;
    while (children.Next(&type, &payload, &size)) {
        if (!Type(type, "trak")) continue;
        SampleTables tables;
        FindSampleTables(payload, size, &tables);
        ReachTrack(tables, farthest);
    }
    if (children.Broken()) farthest->ok = false;
}

// A fragment: each track run's data, from its track fragment's base.
void ReachFragment(const unsigned char* data, size_t length, uint64_t moofAt, Farthest* farthest) {
    constexpr uint32_t kBaseOffset = 0x01, kDescription = 0x02, kDuration = 0x08, kSize = 0x10,
                       kFlags = 0x20, kBaseIsMoof = 0x020000;
    constexpr uint32_t kRunOffset = 0x01, kFirstFlags = 0x04, kRunDuration = 0x100,
                       kRunSize = 0x200, kRunFlags = 0x400, kRunTime = 0x800;
    Children children(data, length);
    const unsigned char* type = nullptr;
    const unsigned char* payload = nullptr;
    size_t size = 0;
    uint64_t previousEnd = moofAt;
    while (children.Next(&type, &payload, &size)) {
        if (!Type(type, "traf")) continue;
        Children parts(payload, size);
        const unsigned char* partType = nullptr;
        const unsigned char* part = nullptr;
        size_t partSize = 0;
        uint64_t base = previousEnd;
        uint64_t defaultSize = 0;
        bool sizeKnown = false;
        uint64_t next = base;
        while (parts.Next(&partType, &part, &partSize)) {
            Fields fields(part, partSize);
            if (Type(partType, "tfhd")) {
                const uint32_t flags = static_cast<uint32_t>(fields.Take(4)) & 0xFFFFFF;
                fields.Take(4);
                base = (flags & kBaseIsMoof) != 0 ? moofAt : previousEnd;
                if ((flags & kBaseOffset) != 0) base = fields.Take(8);
                if ((flags & kDescription) != 0) fields.Take(4);
                if ((flags & kDuration) != 0) fields.Take(4);
                if ((flags & kSize) != 0) {
                    defaultSize = fields.Take(4);
                    sizeKnown = true;
                }
                if ((flags & kFlags) != 0) fields.Take(4);
                next = base;
            } else if (Type(partType, "trun")) {
                const uint32_t flags = static_cast<uint32_t>(fields.Take(4)) & 0xFFFFFF;
                const uint64_t count = fields.Take(4);
                if ((flags & kRunOffset) != 0) {
                    next = base + static_cast<uint64_t>(
                                      static_cast<int64_t>(static_cast<int32_t>(fields.Take(4))));
                }
                if ((flags & kFirstFlags) != 0) fields.Take(4);
                if ((flags & kRunSize) == 0 && !sizeKnown) {
                    farthest->ok = false;
                    return;
                }
                const uint64_t perSample =
                    4 * (((flags & kRunDuration) != 0) + ((flags & kRunSize) != 0) +
                         ((flags & kRunFlags) != 0) + ((flags & kRunTime) != 0));
                if (perSample == 0) {
                    // No entries: each sample has the default size.
                    next += count * defaultSize;
                } else if (!fields.Has(count * perSample)) {
                    farthest->ok = false;
                    return;
                }
                for (uint64_t i = 0; perSample != 0 && i < count; ++i) {
                    if ((flags & kRunDuration) != 0) fields.Take(4);
                    next += (flags & kRunSize) != 0 ? fields.Take(4) : defaultSize;
                    if ((flags & kRunFlags) != 0) fields.Take(4);
                    if ((flags & kRunTime) != 0) fields.Take(4);
                }
                farthest->Reach(next);
            }
            if (!fields.Ok()) {
                farthest->ok = false;
                return;
            }
        }
        previousEnd = next;
    }
}

bool IsMoofAt(const unsigned char* bytes) {
    return Type(bytes + 4, "moof") && CutBigEndian(bytes, 4) >= 24 &&
           CutBigEndian(bytes + 8, 4) == 16 && Type(bytes + 12, "mfhd");
}

// Where the walk goes on near the end, at or after `from`: the closing box,
// else the first fragment in the last stretch of the file that holds one; 0
// when none is found within the reads left.
// A whole fragmented file may close with its random access box, which ends
// in a 16-byte box that gives its size: its start, 0 when there is none.
uint64_t ClosingBox(CutReader& reader, uint64_t from) {
    constexpr size_t kOffsetBox = 16;
    const uint64_t end = reader.Size();
    if (end - from < kOffsetBox) return 0;
    const unsigned char* last = reader.At(end - kOffsetBox, kOffsetBox);
    if (last == nullptr || CutBigEndian(last, 4) != kOffsetBox || !Type(last + 4, "mfro")) {
        return 0;
    }
    const uint64_t size = CutBigEndian(last + 12, 4);
    if (size < kBoxHead + kOffsetBox || size > end - from) return 0;
    const unsigned char* box = reader.At(end - size, kBoxHead);
    if (box == nullptr || CutBigEndian(box, 4) != size || !Type(box + 4, "mfra")) return 0;
    return end - size;
}

uint64_t LastFragmentNear(CutReader& reader, uint64_t from) {
    const uint64_t end = reader.Size();
    if (const uint64_t closing = ClosingBox(reader, from); closing != 0) return closing;
    const uint64_t block = reader.BlockBytes();
    const uint64_t step = block > kMoofProbe ? block - kMoofProbe : block;
    uint64_t start = std::max(end > block ? end - block : 0, from);
    for (;;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(block, end - start));
        const unsigned char* bytes = reader.At(start, length);
        if (bytes == nullptr) return 0;
        for (size_t at = 0; at + kMoofProbe <= length; ++at) {
            if (bytes[at + 4] == 'm' && IsMoofAt(bytes + at)) return start + at;
        }
        if (start == from) return 0;
        // The next stretch back overlaps this one by a probe's length.
        start = start - from > step ? start - step : from;
    }
}

// Where the samples of a last "mdat" of size 0 end, by the box that describes
// them; NotKnown when its tables do not read.
MCCutState SamplesCut(CutReader& reader, uint64_t tablesAt, uint64_t tablesSize, size_t head,
                      bool fragment) {
    std::vector<unsigned char> box;
    if (tablesSize == 0 || !reader.Copy(tablesAt, tablesSize, &box)) return MCCutState::kNotKnown;
    Farthest farthest;
    if (fragment) {
        ReachFragment(box.data() + head, box.size() - head, tablesAt, &farthest);
    } else {
        ReachMovie(box.data() + head, box.size() - head, &farthest);
    }
    if (!farthest.ok) return MCCutState::kNotKnown;
    return farthest.end > reader.Size() ? MCCutState::kCut : MCCutState::kWhole;
}

struct TablesBox {
    uint64_t at = 0;
    uint64_t size = 0;
    size_t head = 0;
};

}  // namespace

MCCutState Mp4Cut(CutReader& reader) {
    const uint64_t end = reader.Size();
    // Half the reads walk from the start; the rest serve the end of the file.
    const int tailReads = reader.ReadsLeft() / 2;
    TablesBox movie;
    TablesBox fragment;
    bool resynced = false;
    uint64_t offset = 0;
    while (offset < end) {
        // The file ends inside a box header.
        if (end - offset < kBoxHead) return MCCutState::kCut;
        if (!resynced && !reader.InHand(offset, kBoxHead) && reader.ReadsLeft() <= tailReads) {
            resynced = true;
            offset = LastFragmentNear(reader, offset);
            if (offset == 0) return MCCutState::kNotKnown;
            continue;
        }
        const unsigned char* head = reader.At(offset, kBoxHead);
        if (head == nullptr) return MCCutState::kNotKnown;
        uint64_t size = CutBigEndian(head, 4);
        size_t headSize = kBoxHead;
        if (size == 1) {  // the 64-bit size follows the type
            if (end - offset < kLargeBoxHead) return MCCutState::kCut;
            head = reader.At(offset, kLargeBoxHead);
            if (head == nullptr) return MCCutState::kNotKnown;
            size = CutBigEndian(head + 8, 8);
            headSize = kLargeBoxHead;
        }
        const bool toEnd = size == 0;  // the box runs to the end of the file
        if (toEnd) size = end - offset;
        if (size < headSize) return MCCutState::kNotKnown;  // no box: the file tells nothing
        if (Type(head + 4, "moov")) movie = {offset, size, headSize};
        if (Type(head + 4, "moof")) fragment = {offset, size, headSize};
        if (toEnd) {
            if (!Type(head + 4, "mdat")) return MCCutState::kWhole;
            const bool fragmented = fragment.size != 0 && fragment.at > movie.at;
            const TablesBox& tables = fragmented ? fragment : movie;
            return SamplesCut(reader, tables.at, tables.size, tables.head, fragmented);
        }
        if (size > end - offset) return MCCutState::kCut;
        offset += size;
    }
    return MCCutState::kWhole;
}
