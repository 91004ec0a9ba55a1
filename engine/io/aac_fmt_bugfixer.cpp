/*
 * Repairs the duration FFmpeg reports for raw ADTS AAC files by reading the file itself: the first
 * ADTS sync word is located, then frames are walked header to header using each frame's length
 * field. The frame count times the microseconds of one 1024-sample frame gives the duration,
 * written into the format context and rescaled into every audio stream. FixFormat needs a context
 * whose URL maps to a local file.
 */
#include "engine/io/aac_fmt_bugfixer.h"

#include <array>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/io/local_url.h"

namespace {

constexpr size_t kScanBlock = 1024;
constexpr int kHeaderSize = 7;
// Indexed by the four-bit sampling-frequency field; the last three indices have no rate and give
// 0.
constexpr std::array<int, 16> kAdtsRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                            16000, 12000, 11025, 8000,  7350,  0,     0,     0};

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

bool IsSync(uint8_t first, uint8_t second) {
    // Checks the twelve 1-bits of the sync word and zero layer bits; the version and protection
    // bits may take either value.
    return first == 0xFF && (second & 0xF6) == 0xF0;
}

}  // namespace

int64_t FindFirstAdtsSync(FILE* file) {
    if (file == nullptr || fseeko(file, 0, SEEK_SET) != 0) return -1;
    // One byte of the previous block stays in front, so a sync word split
    // across two blocks is found.
    std::array<uint8_t, kScanBlock + 1> buffer{};
    size_t kept = 0;
    int64_t bufferStart = 0;  // file offset of buffer[0]
    for (;;) {
        const size_t got = fread(buffer.data() + kept, 1, kScanBlock, file);
        if (got == 0) return -1;
        const size_t filled = kept + got;
        for (size_t i = 0; i + 1 < filled; ++i) {
            if (IsSync(buffer[i], buffer[i + 1])) return bufferStart + static_cast<int64_t>(i);
        }
        // Example: after the first 1024 bytes, byte 1023 moves to buffer[0] and bufferStart
        // becomes 1023, so offsets stay exact.
        buffer[0] = buffer[filled - 1];
        bufferStart += static_cast<int64_t>(filled) - 1;
        kept = 1;
    }
}

AdtsFrameCount CountAdtsFrames(FILE* file, int64_t start) {
    AdtsFrameCount count;
    if (file == nullptr || start < 0) return count;
    int64_t position = start;
    std::array<uint8_t, kHeaderSize> header{};
    for (;;) {
        if (fseeko(file, position, SEEK_SET) != 0) break;
        if (fread(header.data(), 1, header.size(), file) != header.size()) break;
        if (!IsSync(header[0], header[1])) break;
        // The thirteen-bit frame length, header included, spans the low two bits of byte 3, all of
        // byte 4 and the top three bits of byte 5.
        const int frameLength = ((header[3] & 0x03) << 11) | (header[4] << 3) | (header[5] >> 5);
        // A length below the header size would keep the walk from advancing, so it ends the count.
        if (frameLength < kHeaderSize) break;
        ++count.frames;
        // Each frame overwrites the rate, so the value kept is that of the last frame counted.
        count.sampleRate = kAdtsRates[(header[2] >> 2) & 0x0F];
        position += frameLength;
    }
    return count;
}

bool MCaacFmtBugfixer::FixFormat(AVFormatContext* context) {
    if (context == nullptr || context->iformat == nullptr) return false;
    const std::string path = LocalPathOfUrl(context->url);
    const std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rbe"));
    if (!file) return false;
    const int64_t start = FindFirstAdtsSync(file.get());
    if (start < 0) return false;
    const AdtsFrameCount count = CountAdtsFrames(file.get(), start);
    // Zero means no frame was counted or the last one's rate index has no rate.
    if (count.sampleRate == 0) return false;
    // Ceiling of 1024000000 / rate: at 44100 Hz one frame lasts 23219.95 µs, rounded up to 23220.
    const int64_t frameMicroseconds = (count.sampleRate + 1023999999LL) / count.sampleRate;
    const int64_t duration = count.frames * frameMicroseconds;
    context->duration = duration;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        stream->duration = av_rescale_q(duration, AVRational{1, 1000000}, stream->time_base);
    }
    return true;
}
