// Ogg states no size. Its pages do: a last page that is not whole is a cut,
// and so is a stream seen on the last pages whose end-of-stream page is not
// among them (the file stops at a page's end).

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "engine/info/cut_containers.h"

namespace {

constexpr size_t kPageHead = 27;  // up to the segment count
constexpr unsigned char kEndOfStream = 0x04;

enum class Chain { kBroken, kCut, kWhole };

// Follows pages from `at` to the end of the block, which is the end of the
// file. Every page start it passes is marked in `passed`: a later start that
// meets one joins a chain already followed, whose end was broken.
Chain FollowPages(const unsigned char* bytes, size_t length, size_t at, std::vector<bool>* passed) {
    std::map<uint64_t, bool> ended;  // serial -> its end-of-stream page seen
    while (at < length) {
        if ((*passed)[at]) return Chain::kBroken;
        (*passed)[at] = true;
        const size_t left = length - at;
        if (left < kPageHead) {
            return std::memcmp(bytes + at, "OggS", std::min<size_t>(left, 4)) == 0 ? Chain::kCut
                                                                                   : Chain::kBroken;
        }
        const unsigned char* page = bytes + at;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) return Chain::kBroken;
        const size_t segments = page[26];
        if (left < kPageHead + segments) return Chain::kCut;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += page[kPageHead + i];
        if (left - kPageHead - segments < body) return Chain::kCut;
        ended[CutLittleEndian(page + 14, 4)] |= (page[5] & kEndOfStream) != 0;
        at += kPageHead + segments + body;
    }
    for (const auto& [serial, seen] : ended) {
        if (!seen) return Chain::kCut;
    }
    return Chain::kWhole;
}

}  // namespace

MCCutState OggCut(CutReader& reader) {
    uint64_t tailAt = 0;
    size_t length = 0;
    const unsigned char* tail = reader.Tail(&tailAt, &length);
    if (tail == nullptr) return MCCutState::kNotKnown;
    // The first page in the last block that leads, page by page, to the end.
    // Each page start is followed once, so a block of a million broken
    // chains costs what one whole one does.
    std::vector<bool> passed(length, false);
    for (size_t at = 0; at + 4 <= length; ++at) {
        if (tail[at] != 'O' || std::memcmp(tail + at, "OggS", 4) != 0) continue;
        switch (FollowPages(tail, length, at, &passed)) {
            case Chain::kCut:
                return MCCutState::kCut;
            case Chain::kWhole:
                return MCCutState::kWhole;
            case Chain::kBroken:
                break;
        }
    }
    return MCCutState::kNotKnown;
}
