#include "engine/info/cut_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/info/avi_header.h"

namespace {

// The part of an FLV's metadata that is read for its "filesize": writers put
// it among the first few values.
constexpr size_t kMostMetadataBytes = 1u << 16;
// An FLV tag's kind, data size, time stamp and stream id.
constexpr size_t kFlvTagHead = 11;

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat facts {};
        if (fd_ >= 0 && ::fstat(fd_, &facts) == 0 && facts.st_size > 0) {
            size_ = static_cast<uint64_t>(facts.st_size);
        }
    }
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    uint64_t Size() const { return size_; }

    bool ReadAt(uint64_t offset, unsigned char* bytes, size_t count) const {
        if (fd_ < 0 || offset > size_ || count > size_ - offset) return false;
        size_t done = 0;
        while (done < count) {
            const ssize_t got =
                ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

uint64_t BigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// MP4 family: a top-level box reaches past the end of the file.
bool BoxPastEnd(const File& file) {
    const uint64_t end = file.Size();
    uint64_t offset = 0;
    while (offset < end) {
        unsigned char head[16];
        // Fewer bytes than a box header left: the file ends inside one.
        if (!file.ReadAt(offset, head, 8)) return true;
        uint64_t size = BigEndian(head, 4);
        if (size == 1) {  // the 64-bit size follows the type
            if (!file.ReadAt(offset + 8, head + 8, 8)) return true;
            size = BigEndian(head + 8, 8);
        } else if (size == 0) {
            return false;  // the box runs to the end of the file
        }
        if (size < 8) return false;  // no box: the file tells nothing
        if (size > end - offset) return true;
        offset += size;
    }
    return false;
}

// An EBML variable-size integer at `bytes`: its length in bytes, 0 when it
// is none; `unknown` when all its value bits are set.
int ReadVint(const unsigned char* bytes, uint64_t* value, bool* unknown) {
    if (bytes[0] == 0) return 0;
    int length = 1;
    while ((bytes[0] & (0x80 >> (length - 1))) == 0) ++length;
    const uint64_t mask = (uint64_t{1} << (7 * length)) - 1;
    *value = BigEndian(bytes, length) & mask;
    *unknown = *value == mask;
    return length;
}

// Matroska and WebM: the segment, when its size is known, reaches past the
// end of the file.
bool SegmentPastEnd(const File& file) {
    constexpr uint32_t kEbmlId = 0x1A45DFA3;
    constexpr uint32_t kSegmentId = 0x18538067;
    constexpr size_t kElementHead = 12;  // a four-byte id and the longest size
    unsigned char bytes[kElementHead];
    uint64_t size = 0;
    bool unknown = false;
    if (!file.ReadAt(0, bytes, kElementHead) || BigEndian(bytes, 4) != kEbmlId) return false;
    int length = ReadVint(bytes + 4, &size, &unknown);
    if (length == 0 || unknown || size > file.Size()) return false;
    const uint64_t segment = 4 + static_cast<uint64_t>(length) + size;
    // The file ends before the segment's size could be read.
    if (!file.ReadAt(segment, bytes, kElementHead)) return true;
    if (BigEndian(bytes, 4) != kSegmentId) return false;
    length = ReadVint(bytes + 4, &size, &unknown);
    if (length == 0 || unknown) return false;
    const uint64_t data = segment + 4 + static_cast<uint64_t>(length);
    return size > file.Size() - data;
}

// Reads the AMF0 values of FLV's metadata one after another.
class AmfReader {
public:
    explicit AmfReader(const std::vector<unsigned char>& data) : data_(data) {}

    bool Left(size_t count) const { return count <= data_.size() - at_; }
    uint64_t Take(int count) {
        const uint64_t value = BigEndian(data_.data() + at_, count);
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
        text->assign(reinterpret_cast<const char*>(data_.data() + at_), length);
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
    const std::vector<unsigned char>& data_;
    size_t at_ = 0;
};

// The "filesize" an FLV's metadata tag gives; 0 when it gives none.
uint64_t FlvAnnouncedSize(const File& file, uint64_t firstTag) {
    unsigned char head[kFlvTagHead];
    if (!file.ReadAt(firstTag, head, sizeof head) || (head[0] & 0x1F) != 18) return 0;
    const size_t length =
        static_cast<size_t>(std::min<uint64_t>(BigEndian(head + 1, 3), kMostMetadataBytes));
    std::vector<unsigned char> data(length);
    if (!file.ReadAt(firstTag + sizeof head, data.data(), length)) return 0;
    AmfReader amf(data);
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
bool FlvPastEnd(const File& file) {
    unsigned char bytes[kFlvTagHead];
    if (!file.ReadAt(0, bytes, 9) || std::memcmp(bytes, "FLV", 3) != 0) return false;
    const uint64_t firstTag = BigEndian(bytes + 5, 4) + 4;
    const uint64_t end = file.Size();
    if (firstTag > end) return true;
    const uint64_t announced = FlvAnnouncedSize(file, firstTag);
    if (announced > end) return true;
    if (firstTag == end) return false;  // no tags at all
    if (end - firstTag < kFlvTagHead + 4 || !file.ReadAt(end - 4, bytes, 4)) return true;
    const uint64_t lastTag = BigEndian(bytes, 4);
    if (lastTag < kFlvTagHead || lastTag > end - 4 - firstTag) return true;
    if (!file.ReadAt(end - 4 - lastTag, bytes, kFlvTagHead)) return true;
    return BigEndian(bytes + 1, 3) + kFlvTagHead != lastTag;
}

}  // namespace

bool MCIsCutFile(const std::string& path, const std::string& formatName) {
    if (formatName == "avi") return MCReadAviHeader(path).cut;
    const File file(path);
    if (file.Size() == 0) return false;
    if (formatName == "mov,mp4,m4a,3gp,3g2,mj2") return BoxPastEnd(file);
    if (formatName == "matroska,webm") return SegmentPastEnd(file);
    if (formatName == "flv") return FlvPastEnd(file);
    return false;
}
