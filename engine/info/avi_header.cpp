#include "engine/info/avi_header.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/info/byte_source.h"
#include "engine/info/cut_containers.h"
#include "engine/info/cut_reader.h"

namespace {

// The header list is read whole; real ones hold a few kilobytes (with the
// OpenDML super-indexes some tens).
constexpr uint32_t kMaxHeaderListBytes = 1u << 20;
// "RIFF", its size and its form ("AVI ", "AVIX").
constexpr size_t kRiffHead = 12;
// An OpenDML index's header before its entries; each entry of a super index
// is an offset, a size and a duration.
constexpr size_t kIndexHead = 24;
constexpr size_t kSuperIndexEntry = 16;
// A length past this (some 290 000 years) is none a writer states.
constexpr double kMostUs = 9e18;

uint32_t Le32(const unsigned char* bytes) {
    return static_cast<uint32_t>(CutLittleEndian(bytes, 4));
}

bool Tag(const unsigned char* bytes, const char* tag) {
    return std::memcmp(bytes, tag, 4) == 0;
}

struct HeaderFacts {
    uint32_t usPerFrame = 0;
    uint32_t totalFrames = 0;
    uint32_t grandFrames = 0;  // OpenDML: over every RIFF part
    uint64_t indexedEnd = 0;   // the farthest byte an OpenDML super index names
    std::vector<MCAviHeader::Stream> streams;
};

// A stream header: its kind, then (from byte 20) its scale, rate, start and
// length in blocks of scale/rate seconds.
MCAviHeader::Stream ReadStreamHeader(const unsigned char* data, size_t size) {
    MCAviHeader::Stream stream;
    constexpr size_t kThroughLength = 36;
    if (size < kThroughLength) return stream;
    stream.video = Tag(data, "vids");
    stream.audio = Tag(data, "auds");
    const uint64_t scale = Le32(data + 20);
    const uint64_t rate = Le32(data + 24);
    const uint64_t length = Le32(data + 32);
    if (scale != 0 && rate != 0 && length != 0) {
        const double us = static_cast<double>(length) * static_cast<double>(scale) * 1e6 /
                          static_cast<double>(rate);
        if (us < kMostUs) stream.lengthUs = static_cast<int64_t>(us);  // else none believable
    }
    return stream;
}

void ReadSuperIndex(const unsigned char* data, size_t size, HeaderFacts* facts) {
    if (size < kIndexHead || data[0] != 4 || data[3] != 0) return;  // no index of indexes
    const size_t entries = std::min<size_t>(Le32(data + 4), (size - kIndexHead) / kSuperIndexEntry);
    for (size_t i = 0; i < entries; ++i) {
        const unsigned char* entry = data + kIndexHead + i * kSuperIndexEntry;
        const uint64_t offset = CutLittleEndian(entry, 8);
        const uint64_t length = Le32(entry + 8);
        // An entry past any file's size is no index.
        if (offset != 0 && offset <= UINT64_MAX - length) {
            facts->indexedEnd = std::max(facts->indexedEnd, offset + length);
        }
    }
}

// Lists nest a few levels deep in real files (hdrl, strl, odml); a header
// nested deeper than this does not read.
constexpr size_t kMostListDepth = 16;

// Walks the chunks of the header list (`size` bytes), entering nested lists
// with a stack in place of recursion; false when a list nests too deep.
bool WalkChunks(const unsigned char* list, size_t size, HeaderFacts* facts) {
    constexpr size_t kChunkHeader = 8;
    struct Open {
        size_t end;   // of the list's chunks
        size_t next;  // where its parent goes on (after the pad)
    };
    std::vector<Open> lists = {{size, size}};  // innermost last
    size_t begin = 0;
    while (!lists.empty()) {
        const size_t end = lists.back().end;
        const size_t dataBegin = begin + kChunkHeader;
        const size_t chunkSize = end - begin >= kChunkHeader ? Le32(list + begin + 4) : 0;
        if (end - begin < kChunkHeader || chunkSize > end - dataBegin) {
            // The list is done, or the rest of it does not read.
            begin = lists.back().next;
            lists.pop_back();
            if (!lists.empty()) begin = std::min(begin, lists.back().end);
            continue;
        }
        const unsigned char* chunk = list + begin;
        const unsigned char* data = list + dataBegin;
        const size_t next = std::min(dataBegin + chunkSize + (chunkSize & 1), end);  // even sizes
        if (Tag(chunk, "avih") && chunkSize >= 20) {
            facts->usPerFrame = Le32(data);
            facts->totalFrames = Le32(data + 16);
        } else if (Tag(chunk, "strh")) {
            facts->streams.push_back(ReadStreamHeader(data, chunkSize));
        } else if (Tag(chunk, "dmlh") && chunkSize >= 4) {
            facts->grandFrames = Le32(data);
        } else if (Tag(chunk, "indx")) {
            ReadSuperIndex(data, chunkSize, facts);
        } else if (Tag(chunk, "LIST") && chunkSize >= 4) {
            if (lists.size() > kMostListDepth) return false;
            lists.push_back({dataBegin + chunkSize, next});
            begin = dataBegin + 4;
            continue;
        }
        begin = next;
    }
    return true;
}

// Follows the RIFF chunks from the first on: OpenDML files over 1 GiB go on
// in "AVIX" parts. One read per part.
MCCutState RiffChainCut(CutReader& reader, uint64_t firstSize) {
    const uint64_t end = reader.Size();
    uint64_t next = 0;
    uint64_t size = firstSize;
    for (;;) {
        if (size > end - next - 8) return MCCutState::kCut;
        next += 8 + size + (size & 1);
        if (next >= end) return MCCutState::kWhole;
        if (end - next < kRiffHead) {
            // The file ends inside the next part's head, or some bytes follow.
            const size_t left = static_cast<size_t>(end - next);
            const unsigned char* bytes = reader.At(next, left);
            if (bytes == nullptr) return MCCutState::kNotKnown;
            return std::memcmp(bytes, "RIFF", std::min<size_t>(left, 4)) == 0 ? MCCutState::kCut
                                                                              : MCCutState::kWhole;
        }
        const unsigned char* head = reader.At(next, kRiffHead);
        if (head == nullptr) return MCCutState::kNotKnown;
        if (!Tag(head, "RIFF")) return MCCutState::kWhole;  // what follows is no part
        size = Le32(head + 4);
    }
}

struct AviFacts {
    MCAviHeader header;
    MCCutState state = MCCutState::kNotKnown;
};

AviFacts ReadAvi(CutReader& reader) {
    AviFacts facts;
    // "RIFF" size "AVI " "LIST" size "hdrl"
    constexpr size_t kHead = 24;
    if (reader.Size() < kHead) return facts;
    const unsigned char* head = reader.At(0, kHead);
    if (head == nullptr || !Tag(head, "RIFF") || !Tag(head + 8, "AVI ") ||
        !Tag(head + 12, "LIST") || !Tag(head + 20, "hdrl")) {
        return facts;
    }
    const uint64_t firstSize = Le32(head + 4);
    const uint32_t listBytes = Le32(head + 16);
    HeaderFacts counts;
    if (listBytes >= 4 && listBytes <= kMaxHeaderListBytes) {
        const unsigned char* list = reader.At(kHead, listBytes - 4);
        // A header that does not read states nothing.
        if (list != nullptr && !WalkChunks(list, listBytes - 4, &counts)) counts = HeaderFacts{};
    }
    const uint32_t frames = counts.grandFrames != 0 ? counts.grandFrames : counts.totalFrames;
    const uint64_t us = uint64_t{frames} * counts.usPerFrame;
    if (us != 0 && static_cast<double>(us) < kMostUs) {
        facts.header.announcedUs = static_cast<int64_t>(us);
    }
    facts.header.streams = std::move(counts.streams);
    // The super index names the index of every part, the last one's too: a
    // file cut just where a part begins still says so.
    facts.state =
        counts.indexedEnd > reader.Size() ? MCCutState::kCut : RiffChainCut(reader, firstSize);
    facts.header.cut = facts.state == MCCutState::kCut;
    return facts;
}

}  // namespace

MCAviHeader MCReadAviHeader(const std::string& path) {
    MCFileBytes file(path);
    return MCReadAviHeader(file);
}

MCAviHeader MCReadAviHeader(MCByteSource& source) {
    CutReader reader(source, MCCutLimits{});
    return ReadAvi(reader).header;
}

MCCutState AviCut(CutReader& reader) {
    return ReadAvi(reader).state;
}
