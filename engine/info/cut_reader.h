#pragma once

// The cut check's reader: whole blocks read at once and parsed in memory,
// and no more reads than the limits allow, so a file of a hundred thousand
// boxes costs what one of three does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/info/byte_source.h"
#include "engine/info/cut_file.h"

class CutReader {
public:
    CutReader(MCByteSource& source, const MCCutLimits& limits);

    uint64_t Size() const { return size_; }
    size_t BlockBytes() const { return limits_.blockBytes; }
    int ReadsLeft() const { return limits_.mostReads - reads_; }
    // The bytes are in the block at hand: no read needed.
    bool InHand(uint64_t offset, size_t count) const;

    // The bytes [offset, offset + count): from the block at hand, else from a
    // new block read from `offset` on. Null when they lie past the end, the
    // reads are spent or the read fails.
    const unsigned char* At(uint64_t offset, size_t count);
    // The last block of the file: its first byte's offset and its length.
    const unsigned char* Tail(uint64_t* offset, size_t* count);
    // Any number of bytes, in blocks; false as At.
    bool Copy(uint64_t offset, uint64_t count, std::vector<unsigned char>* bytes);

private:
    MCByteSource& source_;
    const MCCutLimits limits_;
    const uint64_t size_;
    int reads_ = 0;
    uint64_t blockAt_ = 0;
    std::vector<unsigned char> block_;
};

inline uint64_t CutBigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

inline uint64_t CutLittleEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}
