#include "engine/info/stated_ends.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/info/byte_source.h"
#include "engine/info/cut_reader.h"

namespace {

constexpr size_t kSwfHead = 8;             // signature, version, length
constexpr size_t kSwfMostFrameBytes = 17;  // the longest frame rectangle
constexpr size_t kOggPageHead = 27;        // up to the segment count
constexpr unsigned char kOggEndOfStream = 0x04;

// A page header at `page`, with its segment table within `left` bytes;
// its body may run past the end (a cut or filled file).
bool OggPageHead(const unsigned char* page, size_t left) {
    return left >= kOggPageHead && std::memcmp(page, "OggS", 4) == 0 && page[4] == 0 &&
           (page[5] & ~0x07) == 0 && left - kOggPageHead >= page[26];
}

// The page's checksum (Ogg's CRC-32: polynomial 0x04C11DB7, not reflected,
// taken with its own field as zeros) matches: the page is whole.
bool OggPageSound(const unsigned char* page, size_t length) {
    constexpr size_t kChecksumAt = 22;
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = i >= kChecksumAt && i < kChecksumAt + 4 ? 0 : page[i];
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc == CutLittleEndian(page + kChecksumAt, 4);
}

}  // namespace

int64_t MCSwfStatedUs(MCByteSource& source) {
    CutReader reader(source, MCCutLimits{});
    const uint64_t size = reader.Size();
    if (size < kSwfHead + 1) return -1;
    const size_t head =
        static_cast<size_t>(std::min<uint64_t>(size, kSwfHead + kSwfMostFrameBytes + 4));
    const unsigned char* bytes = reader.At(0, head);
    if (bytes == nullptr || std::memcmp(bytes, "FWS", 3) != 0) return -1;
    // The frame rectangle: five bits give the width of its four values.
    const size_t bits = 5 + 4 * static_cast<size_t>(bytes[kSwfHead] >> 3);
    const size_t at = kSwfHead + (bits + 7) / 8;
    if (at + 4 > head) return -1;
    const uint64_t rate = CutLittleEndian(bytes + at, 2);  // 8.8 fixed point
    const uint64_t frames = CutLittleEndian(bytes + at + 2, 2);
    if (rate == 0 || frames == 0) return -1;
    return static_cast<int64_t>(frames * 256 * 1000000 / rate);
}

int64_t MCSwfStatedUs(const std::string& path) {
    MCFileBytes file(path);
    return MCSwfStatedUs(file);
}

MCOggEnds MCOggStreamEnds(MCByteSource& source) {
    CutReader reader(source, MCCutLimits{});
    if (reader.Size() == 0) return MCOggEnds::kNotKnown;
    uint64_t tailAt = 0;
    size_t length = 0;
    const unsigned char* tail = reader.Tail(&tailAt, &length);
    if (tail == nullptr) return MCOggEnds::kNotKnown;
    std::map<uint64_t, bool> ended;  // serial -> its last page found ends it
    for (size_t at = 0; at + kOggPageHead <= length;) {
        if (!OggPageHead(tail + at, length - at)) {
            ++at;
            continue;
        }
        const unsigned char* page = tail + at;
        size_t pageBytes = kOggPageHead + page[26];
        for (size_t i = 0; i < page[26]; ++i) pageBytes += page[kOggPageHead + i];
        // An end page cut short, or with zeros in place of its end, lost the
        // stream's last part.
        const bool whole = pageBytes <= length - at && OggPageSound(page, pageBytes);
        ended[CutLittleEndian(page + 14, 4)] = whole && (page[5] & kOggEndOfStream) != 0;
        at += pageBytes;
    }
    if (ended.empty()) return MCOggEnds::kNotKnown;
    for (const auto& [serial, end] : ended) {
        if (!end) return MCOggEnds::kOpen;
    }
    return MCOggEnds::kClosed;
}

MCOggEnds MCOggStreamEnds(const std::string& path) {
    MCFileBytes file(path);
    return MCOggStreamEnds(file);
}
