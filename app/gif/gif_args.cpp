#include "app/gif/gif_args.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/gif/gif_levels.h"
#include "platform/utf.h"

namespace {

constexpr uint8_t kTableFlag = 0x80;
constexpr uint8_t kTableBitsMask = 0x07;
constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Reads past `count` bytes; false when the file ends first.
bool Skip(FILE* file, size_t count) {
    char scratch[1024];
    while (count > 0) {
        const size_t chunk = std::min(count, sizeof scratch);
        if (std::fread(scratch, 1, chunk, file) != chunk) {
            return false;
        }
        count -= chunk;
    }
    return true;
}

// Skips a chain of data sub-blocks up to its terminator; false when the
// file ends first.
bool SkipSubBlocks(FILE* file) {
    for (;;) {
        const int length = std::fgetc(file);
        if (length == EOF) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        if (!Skip(file, static_cast<size_t>(length))) {
            return false;
        }
    }
}

// The largest local colour table over the images, -1 when no image has one.
// `file` stands just after the logical screen descriptor of a file without a
// global table.
int LargestLocalTableBits(FILE* file) {
    int largest = -1;
    for (;;) {
        const int introducer = std::fgetc(file);
        if (introducer == kExtensionIntroducer) {
            if (std::fgetc(file) == EOF || !SkipSubBlocks(file)) {
                break;
            }
        } else if (introducer == kImageSeparator) {
            // left, top, width, height (2 bytes each), then the packed byte
            unsigned char descriptor[9];
            if (std::fread(descriptor, 1, sizeof descriptor, file) != sizeof descriptor) {
                break;
            }
            const uint8_t packed = descriptor[8];
            if ((packed & kTableFlag) != 0) {
                const int bits = packed & kTableBitsMask;
                largest = std::max(largest, bits);
                if (largest == kTableBitsMask) {
                    break;  // nothing can be larger
                }
                if (!Skip(file, size_t{3} << (bits + 1))) {
                    break;
                }
            }
            // LZW minimum code size, then the image data
            if (std::fgetc(file) == EOF || !SkipSubBlocks(file)) {
                break;
            }
        } else {
            break;  // trailer, end of file, or a block we do not know
        }
    }
    return largest;
}

}  // namespace

int ReadGifColourTableBits(const std::string& utf8Path) {
    const FilePtr file(std::fopen(utf8Path.c_str(), "rbe"));
    if (!file) {
        return kGifUnknownTableBits;
    }
    // "GIF89a", screen width and height, packed fields, background, aspect
    unsigned char header[13];
    const size_t got = std::fread(header, 1, sizeof header, file.get());
    if (got < 11) {
        return kGifUnknownTableBits;
    }
    const uint8_t packed = header[10];
    if ((packed & kTableFlag) != 0) {
        return packed & kTableBitsMask;
    }
    if (got < sizeof header) {
        return kGifUnknownTableBits;
    }
    const int local = LargestLocalTableBits(file.get());
    return local >= 0 ? local : kGifUnknownTableBits;
}

int GifColourCount(int tableBits, int compressLevel) {
    tableBits = std::clamp(tableBits, 0, 7);
    if (tableBits <= 4) {
        return 0;  // 32 entries or fewer: nothing to gain
    }
    const int step = GifColourStep(GifBandOf(compressLevel));
    if (step == 0) {
        return 0;
    }
    const int reduced = std::max(4, tableBits - step);
    return 1 << (reduced + 1);
}

std::string GifResizeText(int width, int height, int pixscale) {
    const auto scaled = [pixscale](int side) {
        const int64_t value = int64_t{side} * pixscale / 100;
        return value >= 1 ? value : int64_t{1};
    };
    return std::to_string(scaled(width)) + "x" + std::to_string(scaled(height));
}

bool GifUnpackFrames(int width, int height, uint64_t frameCount) {
    constexpr uint64_t kLimit = uint64_t{1} << 30;
    const uint64_t frames = frameCount == 0 ? 2147483647u : frameCount;
    if (frames >= kLimit) {
        return false;
    }
    const auto side = [](int value) { return static_cast<uint64_t>(std::max(value, 0)); };
    const uint64_t perFrame = side(width) * side(height);  // < 2^62, cannot wrap
    // perFrame × frames < kLimit, asked without multiplying (no wrap-around)
    return perFrame <= (kLimit - 1) / frames;
}

std::vector<std::string> BuildGifsicleArgs(const GifSource& source, const CompressParam& settings,
                                           int tableBits, const std::wstring& outputPath) {
    std::vector<std::string> args{"gifsicle"};
    if (GifUnpackFrames(source.width, source.height, source.frameCount)) {
        args.emplace_back("-U");
    }
    args.emplace_back("--resize");
    args.push_back(GifResizeText(source.width, source.height, settings.pixscale));
    args.push_back(platform::WideToUtf8(source.sourcePath));
    if (const int colours = GifColourCount(tableBits, settings.compresslevel); colours != 0) {
        args.push_back("--colors=" + std::to_string(colours));
    }
    args.emplace_back("-O3");
    args.emplace_back("-o");
    args.push_back(platform::WideToUtf8(outputPath));
    return args;
}
