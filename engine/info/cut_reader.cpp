/*
 * CutReader serves the cut checks bytes through one held block. At returns a pointer into that
 * block, reading a new block at the asked offset only when the range is not already held, and
 * counts each read against mostReads. Tail and Copy both go through At. A pointer from At holds
 * only until the next call that reads, since the block is refilled.
 */
#include "engine/info/cut_reader.h"

#include <algorithm>

CutReader::CutReader(MCByteSource& source, const MCCutLimits& limits)
    : source_(source), limits_(limits), size_(source.Size()) {}

bool CutReader::InHand(uint64_t offset, size_t count) const {
    return offset >= blockAt_ && offset - blockAt_ <= block_.size() &&
           count <= block_.size() - (offset - blockAt_);
}

const unsigned char* CutReader::At(uint64_t offset, size_t count) {
    if (offset > size_ || count > size_ - offset) return nullptr;
    if (InHand(offset, count)) return block_.data() + (offset - blockAt_);
    if (reads_ >= limits_.mostReads) return nullptr;
    ++reads_;
    // At least `count` and a whole block, capped at the file's end; e.g. with 1 MiB blocks, 16
    // asked and 100 bytes left, 100 are read.
    const size_t length = static_cast<size_t>(
        std::min<uint64_t>(std::max(count, limits_.blockBytes), size_ - offset));
    block_.resize(length);
    if (!source_.ReadAt(offset, block_.data(), length)) {
        // An empty block keeps InHand from answering for the old offset.
        block_.clear();
        return nullptr;
    }
    blockAt_ = offset;
    return block_.data();
}

const unsigned char* CutReader::Tail(uint64_t* offset, size_t* count) {
    *count = static_cast<size_t>(std::min<uint64_t>(limits_.blockBytes, size_));
    *offset = size_ - *count;
    return At(*offset, *count);
}

bool CutReader::Copy(uint64_t offset, uint64_t count, std::vector<unsigned char>* bytes) {
    if (offset > size_ || count > size_ - offset) return false;
    bytes->clear();
    while (count > 0) {
        // Block-sized parts keep each At within one read; a 3 MiB box with 1 MiB blocks costs
        // three reads.
        const size_t part = static_cast<size_t>(std::min<uint64_t>(count, limits_.blockBytes));
        const unsigned char* data = At(offset, part);
        if (data == nullptr) return false;
        bytes->insert(bytes->end(), data, data + part);
        offset += part;
        count -= part;
    }
    return true;
}
