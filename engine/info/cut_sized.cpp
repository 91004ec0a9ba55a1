// Containers whose header states where their data ends: MXF (its footer
// partition), RealMedia (its DATA chunk) and uncompressed SWF (its length).

#include <algorithm>
#include <cstring>

#include "engine/info/cut_containers.h"

namespace {

MCCutState CutIf(bool cut) {
    return cut ? MCCutState::kCut : MCCutState::kWhole;
}

// FFmpeg's RealMedia writer counts ten bytes in its DATA chunk that it
// never writes.
constexpr uint64_t kRealMediaOvercount = 10;

}  // namespace

// The header partition pack names the footer partition's offset; the
// essence ends where the footer begins (after fill). Losing the footer, its
// index and the random index pack loses no essence. A header that names no
// footer (a file still being written) tells nothing.
MCCutState MxfCut(CutReader& reader) {
    constexpr unsigned char kPartitionKey[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                                 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
    constexpr size_t kKey = 16;
    constexpr size_t kFooterField = 24;  // versions, KAG size, this and previous partition
    const uint64_t end = reader.Size();
    const size_t probe = static_cast<size_t>(std::min<uint64_t>(end, 128));
    const unsigned char* pack = reader.At(0, probe);
    if (pack == nullptr || probe < kKey + 1 ||
        std::memcmp(pack, kPartitionKey, sizeof kPartitionKey) != 0 || pack[13] != 0x02) {
        return MCCutState::kNotKnown;
    }
    size_t value = kKey + 1;
    if ((pack[kKey] & 0x80) != 0) value += pack[kKey] & 0x7F;  // BER long form
    if (value + kFooterField + 8 > probe) return MCCutState::kNotKnown;
    const uint64_t footer = CutBigEndian(pack + value + kFooterField, 8);
    if (footer == 0) return MCCutState::kNotKnown;
    return CutIf(end < footer);
}

// RealMedia: the chunks of the header, then DATA with its stated size.
MCCutState RealMediaCut(CutReader& reader) {
    constexpr size_t kChunkHead = 10;  // id, size, version
    constexpr uint64_t kDataHead = 18;
    const uint64_t end = reader.Size();
    uint64_t at = 0;
    while (at < end) {
        if (end - at < kChunkHead) return MCCutState::kCut;
        const unsigned char* chunk = reader.At(at, kChunkHead);
        if (chunk == nullptr) return MCCutState::kNotKnown;
        if (at == 0 && std::memcmp(chunk, ".RMF", 4) != 0) return MCCutState::kNotKnown;
        const uint64_t size = CutBigEndian(chunk + 4, 4);
        if (std::memcmp(chunk, "DATA", 4) == 0) {
            if (size <= kDataHead) return MCCutState::kNotKnown;  // never filled in
            return CutIf(size > end - at + kRealMediaOvercount);
        }
        if (size < kChunkHead) return MCCutState::kNotKnown;
        if (size > end - at) return MCCutState::kCut;
        at += size;
    }
    return MCCutState::kCut;  // the header ended, no data followed
}

// SWF: an uncompressed file states its own length; a compressed one the
// length once inflated.
MCCutState SwfCut(CutReader& reader) {
    constexpr size_t kHead = 8;
    if (reader.Size() < kHead) return MCCutState::kNotKnown;
    const unsigned char* head = reader.At(0, kHead);
    if (head == nullptr || std::memcmp(head, "FWS", 3) != 0) return MCCutState::kNotKnown;
    const uint64_t length = CutLittleEndian(head + 4, 4);
    if (length < kHead) return MCCutState::kNotKnown;
    return CutIf(length > reader.Size());
}
