#include "app/gif/gif_timeline.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr uint8_t kTableFlag = 0x80;
constexpr uint8_t kTableBitsMask = 0x07;
constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;
constexpr size_t kScreenDescriptorBytes = 13;  // "GIF89a", size, packed, background, aspect
constexpr size_t kImageDescriptorBytes = 9;

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

bool SkipTable(FILE* file, uint8_t packed) {
    if ((packed & kTableFlag) == 0) return true;
    const long bytes = 3L << ((packed & kTableBitsMask) + 1);
    return std::fseek(file, bytes, SEEK_CUR) == 0;
}

// Reads one sub-block into `data` (at most 255 bytes); its length, 0 for the
// terminator, -1 when the file ends first.
int ReadSubBlock(FILE* file, unsigned char* data) {
    const int length = std::fgetc(file);
    if (length == EOF) return -1;
    if (length > 0 &&
        std::fread(data, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        return -1;
    }
    return length;
}

// Reads the rest of a chain of sub-blocks; false when the file ends first.
bool SkipSubBlocks(FILE* file) {
    unsigned char data[255];
    for (;;) {
        const int length = ReadSubBlock(file, data);
        if (length <= 0) return length == 0;
    }
}

// An extension after its introducer; a graphic control block sets `delayCs`.
bool ReadExtension(FILE* file, int64_t* delayCs) {
    const int label = std::fgetc(file);
    if (label == EOF) return false;
    if (label != kGraphicControlLabel) return SkipSubBlocks(file);
    unsigned char data[255];
    const int length = ReadSubBlock(file, data);
    if (length < 0) return false;
    if (length >= 4) *delayCs = data[1] | (data[2] << 8);
    return length == 0 || SkipSubBlocks(file);
}

int64_t Le16(const unsigned char* bytes) {
    return bytes[0] | (bytes[1] << 8);
}

// An image after its separator: descriptor, local table, LZW data. The
// canvas grows with the descriptor even when the data is cut.
bool SkipImage(FILE* file, GifTimeline* timeline) {
    unsigned char descriptor[kImageDescriptorBytes];
    if (std::fread(descriptor, 1, sizeof descriptor, file) != sizeof descriptor) return false;
    timeline->canvasWidth =
        std::max(timeline->canvasWidth, Le16(descriptor) + Le16(descriptor + 4));
    timeline->canvasHeight =
        std::max(timeline->canvasHeight, Le16(descriptor + 2) + Le16(descriptor + 6));
    if (!SkipTable(file, descriptor[8])) return false;
    return std::fgetc(file) != EOF && SkipSubBlocks(file);
}

}  // namespace

GifTimeline ReadGifTimeline(const std::string& utf8Path) {
    GifTimeline timeline;
    const FilePtr file(std::fopen(utf8Path.c_str(), "rbe"));
    if (!file) return timeline;
    unsigned char screen[kScreenDescriptorBytes];
    if (std::fread(screen, 1, sizeof screen, file.get()) != sizeof screen ||
        std::string(reinterpret_cast<const char*>(screen), 3) != "GIF" ||
        !SkipTable(file.get(), screen[10])) {
        return timeline;
    }
    timeline.gif = true;
    timeline.canvasWidth = Le16(screen + 6);
    timeline.canvasHeight = Le16(screen + 8);
    // The delay of the next image, from the graphic control block before it.
    int64_t pendingDelay = 0;
    for (;;) {
        const int introducer = std::fgetc(file.get());
        // A block fails to read only where the file ends.
        if (introducer == kExtensionIntroducer) {
            if (!ReadExtension(file.get(), &pendingDelay)) {
                timeline.cut = true;
                break;
            }
        } else if (introducer == kImageSeparator) {
            if (!SkipImage(file.get(), &timeline)) {
                timeline.cut = true;
                break;
            }
            ++timeline.images;
            timeline.delayCs += pendingDelay;
            pendingDelay = 0;
        } else {
            timeline.complete = introducer == kTrailer;
            timeline.cut = introducer == EOF;
            break;
        }
    }
    return timeline;
}
