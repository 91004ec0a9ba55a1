// The cut check of one container (FH_FUZZ_CONTAINER) on any bytes, read with
// the usual limits and with blocks small enough that the walks give up their
// share of reads, resync and copy across blocks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/info/avi_header.h"
#include "engine/info/byte_source.h"
#include "engine/info/cut_containers.h"
#include "engine/info/cut_file.h"
#include "engine/info/cut_reader.h"

namespace {

// Reads from the caller's buffer without owning or copying it, so each instance must not outlive
// the fuzz input.
class MemoryBytes final : public MCByteSource {
public:
    MemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, unsigned char* bytes, size_t count) override {
        // offset is checked first so that size_ - offset cannot wrap: with size 10, offset 8 and
        // count 3, 3 > 2 fails, while a zero-byte read at offset 10 succeeds.
        if (offset > size_ || count > size_ - offset) return false;
        // A zero-length read never touches data_, which for an empty input need not point at
        // storage.
        if (count != 0) std::memcpy(bytes, data_ + offset, count);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// Turns the build's short container name into the comma-separated format names given to
// MCCheckCutFile; an unknown name gives an empty string.
const char* FormatName(const std::string& container) {
    if (container == "avi") return "avi";
    if (container == "mp4") return "mov,mp4,m4a,3gp,3g2,mj2";
    if (container == "mkv") return "matroska,webm";
    if (container == "flv") return "flv";
    if (container == "asf") return "asf";
    if (container == "mxf") return "mxf";
    if (container == "rm") return "rm";
    if (container == "swf") return "swf";
    if (container == "ogg") return "ogg";
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string container = FH_FUZZ_CONTAINER;
    for (const MCCutLimits& limits : {MCCutLimits{}, MCCutLimits{256, 12}}) {
        // Each reader gets a fresh source, so nothing read by one walk carries into the next or
        // into the other pass.
        MemoryBytes bytes(data, size);
        MCCheckCutFile(bytes, FormatName(container), limits);
        if (container == "avi") {
            MemoryBytes again(data, size);
            MCReadAviHeader(again);
        } else if (container == "asf" && size > 0) {
            MemoryBytes again(data, size);
            CutReader reader(again, limits);
            AsfAnnouncedUs(reader);
        }
    }
    return 0;
}
