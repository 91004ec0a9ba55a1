#include "engine/info/cut_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/info/byte_source.h"
#include "engine/info/cut_containers.h"
#include "engine/info/cut_reader.h"

namespace {

// The part of an FLV's metadata that is read for its "filesize": writers put
// it among the first few values.
constexpr size_t kMostMetadataBytes = 1u << 16;
// An FLV tag's kind, data size, time stamp and stream id.
constexpr size_t kFlvTagHead = 11;

MCCutState CutIf(bool cut) {
    return cut ? MCCutState::kCut : MCCutState::kWhole;
}

// An EBML variable-size integer at `bytes`: its length in bytes, 0 when it
// is none; `unknown` when all its value bits are set.
int ReadVint(const unsigned char* bytes, uint64_t* value, bool* unknown) {
    if (bytes[0] == 0) return 0;
    int length = 1;
    while ((bytes[0] & (0x80 >> (length - 1))) == 0) ++length;
    const uint64_t mask = (uint64_t{1} << (7 * length)) - 1;
    *value = CutBigEndian(bytes, length) & mask;
    *unknown = *value == mask;
    return length;
}

// Matroska and WebM: the segment, when its size is known, reaches past the
// end of the file.
MCCutState SegmentCut(CutReader& file) {
    constexpr uint32_t kEbmlId = 0x1A45DFA3;
    constexpr uint32_t kSegmentId = 0x18538067;
    constexpr size_t kElementHead = 12;  // a four-byte id and the longest size
    const uint64_t end = file.Size();
    if (end < kElementHead) return MCCutState::kNotKnown;
    const unsigned char* bytes = file.At(0, kElementHead);
    if (bytes == nullptr || CutBigEndian(bytes, 4) != kEbmlId) return MCCutState::kNotKnown;
    uint64_t size = 0;
    bool unknown = false;
    int length = ReadVint(bytes + 4, &size, &unknown);
    if (length == 0 || unknown || size > end) return MCCutState::kNotKnown;
    const uint64_t segment = 4 + static_cast<uint64_t>(length) + size;
    // The file ends before the segment's size could be read.
    if (segment > end || end - segment < kElementHead) return MCCutState::kCut;
    bytes = file.At(segment, kElementHead);
    if (bytes == nullptr || CutBigEndian(bytes, 4) != kSegmentId) return MCCutState::kNotKnown;
    length = ReadVint(bytes + 4, &size, &unknown);
    if (length == 0 || unknown) return MCCutState::kNotKnown;
    const uint64_t data = segment + 4 + static_cast<uint64_t>(length);
    return CutIf(size > end - data);
}

// Reads the AMF0 values of FLV's metadata one after another.
class AmfReader {
public:
    AmfReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    bool Left(size_t count) const { return count <= size_ - at_; }
    uint64_t Take(int count) {
        const uint64_t value = CutBigEndian(data_ + at_, count);
        at_ += static_cast<size_t>(count);
        return value;
    }
    bool Drop(size_t count) {
        if (!Left(count)) return false;
        at_ += count;
        return true;
    }
    bool TakeText(std::string* text) {
        if (!Left(2)) return false;
        const size_t length = static_cast<size_t>(Take(2));
        if (!Left(length)) return false;
        text->assign(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return true;
    }
    // Skips a value of a plain type; false for any other.
    bool Skip(uint64_t type) {
        switch (type) {
            case 0:  // number
                return Drop(8);
            case 1:  // boolean
                return Drop(1);
            case 2:  // text
                return Left(2) && Drop(static_cast<size_t>(Take(2)));
            default:
                return false;
        }
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
};

// The "filesize" an FLV's metadata tag gives; 0 when it gives none.
uint64_t FlvAnnouncedSize(CutReader& file, uint64_t firstTag) {
    const uint64_t end = file.Size();
    if (firstTag > end || end - firstTag < kFlvTagHead) return 0;
    const unsigned char* head = file.At(firstTag, kFlvTagHead);
    if (head == nullptr || (head[0] & 0x1F) != 18) return 0;
    const size_t length = static_cast<size_t>(std::min<uint64_t>(
        {CutBigEndian(head + 1, 3), kMostMetadataBytes, end - firstTag - kFlvTagHead}));
    const unsigned char* data = file.At(firstTag + kFlvTagHead, length);
    if (data == nullptr) return 0;
    AmfReader amf(data, length);
    std::string name;
    if (!amf.Left(1) || amf.Take(1) != 2 || !amf.TakeText(&name) || name != "onMetaData") return 0;
    if (!amf.Left(1)) return 0;
    const uint64_t container = amf.Take(1);
    if (container == 8) {  // an ECMA array: its count comes first
        if (!amf.Drop(4)) return 0;
    } else if (container != 3) {  // nor an object
        return 0;
    }
    std::string key;
    while (amf.TakeText(&key) && !key.empty() && amf.Left(1)) {
        const uint64_t type = amf.Take(1);
        if (key == "filesize" && type == 0) {
            if (!amf.Left(8)) return 0;
            double size = 0;
            const uint64_t bits = amf.Take(8);
            std::memcpy(&size, &bits, sizeof size);
            return size > 0 && size < 1e18 ? static_cast<uint64_t>(size) : 0;
        }
        if (!amf.Skip(type)) return 0;
    }
    return 0;
}

// FLV: the file is shorter than its metadata says, or does not end with a
// whole tag (each tag is followed by its size).
MCCutState FlvCut(CutReader& file) {
    const uint64_t end = file.Size();
    if (end < 9) return MCCutState::kNotKnown;
    const unsigned char* bytes = file.At(0, 9);
    if (bytes == nullptr || std::memcmp(bytes, "FLV", 3) != 0) return MCCutState::kNotKnown;
    const uint64_t firstTag = CutBigEndian(bytes + 5, 4) + 4;
    if (firstTag > end) return MCCutState::kCut;
    if (FlvAnnouncedSize(file, firstTag) > end) return MCCutState::kCut;
    if (firstTag == end) return MCCutState::kWhole;  // no tags at all
    if (end - firstTag < kFlvTagHead + 4) return MCCutState::kCut;
    bytes = file.At(end - 4, 4);
    if (bytes == nullptr) return MCCutState::kNotKnown;
    const uint64_t lastTag = CutBigEndian(bytes, 4);
    if (lastTag < kFlvTagHead || lastTag > end - 4 - firstTag) return MCCutState::kCut;
    bytes = file.At(end - 4 - lastTag, kFlvTagHead);
    if (bytes == nullptr) return MCCutState::kNotKnown;
    return CutIf(CutBigEndian(bytes + 1, 3) + kFlvTagHead != lastTag);
}

}  // namespace

MCCutState MCCheckCutFile(MCByteSource& source, const std::string& formatName,
                          const MCCutLimits& limits) {
    CutReader reader(source, limits);
    if (reader.Size() == 0) return MCCutState::kNotKnown;
    if (formatName == "avi") return AviCut(reader);
    if (formatName == "mov,mp4,m4a,3gp,3g2,mj2") return Mp4Cut(reader);
    if (formatName == "matroska,webm") return SegmentCut(reader);
    if (formatName == "flv") return FlvCut(reader);
    if (formatName == "asf") return AsfCut(reader);
    if (formatName == "mxf") return MxfCut(reader);
    if (formatName == "rm") return RealMediaCut(reader);
    if (formatName == "swf") return SwfCut(reader);
    if (formatName == "ogg") return OggCut(reader);
    return MCCutState::kNotKnown;
}

bool MCIsCutFile(const std::string& path, const std::string& formatName) {
    MCFileBytes file(path);
    return MCCheckCutFile(file, formatName) == MCCutState::kCut;
}

int64_t MCAsfAnnouncedUs(const std::string& path) {
    MCFileBytes file(path);
    if (file.Size() == 0) return -1;
    CutReader reader(file, MCCutLimits{});
    return AsfAnnouncedUs(reader);
}
