#include "engine/io/ps_time_fixer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace {

constexpr unsigned char kPackCode = 0xBA;
constexpr unsigned char kEndCode = 0xB9;
constexpr unsigned char kSystemHeaderCode = 0xBB;
constexpr unsigned char kFirstVideoId = 0xE0;
constexpr unsigned char kLastVideoId = 0xEF;
// The bytes of the pack before that can hold the start of a start code
// (a zero byte and 00 00 01).
constexpr size_t kTailBytes = 4;
// Enough of the pack's payload to reach the recognition byte.
constexpr size_t kHeadBytes = 8;

bool IsSliceNal(int type) {
    return type == 1 || type == 2 || type == 5;
}

// SEI, sequence and picture parameter sets, access unit delimiter: after a
// picture's slices they start the next picture.
bool StartsPictureNal(int type) {
    return type >= 6 && type <= 9;
}

// The end of a video pack's previous payload, per stream id.
struct Tail {
    std::array<unsigned char, kTailBytes> bytes{};
    size_t size = 0;

    void Append(const unsigned char* data, size_t count) {
        for (size_t i = count > kTailBytes ? count - kTailBytes : 0; i < count; ++i) {
            if (size == kTailBytes) {
                std::memmove(bytes.data(), bytes.data() + 1, kTailBytes - 1);
                --size;
            }
            bytes[size++] = data[i];
        }
    }
};

// Whether a picture's start code begins in the pack before (`tail`) while the
// byte that tells a reader about the picture lies in this pack (`head`).
bool PictureStartIsSplit(const Tail& tail, const unsigned char* head, size_t headSize) {
    std::array<unsigned char, kTailBytes + kHeadBytes> joined{};
    std::copy_n(tail.bytes.data(), tail.size, joined.data());
    const size_t taken = std::min(headSize, kHeadBytes);
    std::copy_n(head, taken, joined.data() + tail.size);
    const size_t size = tail.size + taken;
    for (size_t p = 0; p + 3 < size; ++p) {
        if (joined[p] != 0 || joined[p + 1] != 0 || joined[p + 2] != 1) continue;
        const size_t first = p > 0 && joined[p - 1] == 0 ? p - 1 : p;
        if (first >= tail.size) return false;  // starts in this pack: dated right
        const size_t header = p + 3;
        const int type = joined[header] & 0x1f;
        if (IsSliceNal(type)) {
            // The first slice of a picture has first_mb_in_slice 0: a 1 bit.
            if (header + 1 >= tail.size && header + 1 < size && (joined[header + 1] & 0x80) != 0) {
                return true;
            }
        } else if (header >= tail.size && StartsPictureNal(type)) {
            return true;
        }
    }
    return false;
}

// Where a pack's time stamp lies and how to remove it.
struct PesHeader {
    bool valid = false;
    bool mpeg2 = false;
    size_t stampAt = 0;    // offset of the time stamp field
    size_t stampSize = 0;  // 5 or 10; 0 without one
    size_t payloadAt = 0;
};

PesHeader ParsePesHeader(const unsigned char* pes, size_t size) {
    PesHeader header;
    if (size < 9) return header;
    if ((pes[6] & 0xC0) == 0x80) {
        header.mpeg2 = true;
        header.payloadAt = 9 + pes[8];
        const int stamps = pes[7] >> 6;
        // Only a header with nothing but the stamps: the fields after them
        // would have to move.
        if ((pes[7] & 0x3F) == 0 && (stamps == 2 || stamps == 3)) {
            header.stampAt = 9;
            header.stampSize = stamps == 3 ? 10 : 5;
        }
        header.valid = header.payloadAt <= size && header.stampAt + header.stampSize <= size;
        return header;
    }
    size_t at = 6;
    while (at < size && pes[at] == 0xFF) ++at;
    if (at + 1 < size && (pes[at] & 0xC0) == 0x40) at += 2;  // buffer size
    if (at >= size) return header;
    const int marker = pes[at] >> 4;
    if (marker == 2 || marker == 3) {
        header.stampAt = at;
        header.stampSize = marker == 3 ? 10 : 5;
        header.payloadAt = at + header.stampSize;
    } else if (pes[at] == 0x0F) {
        header.payloadAt = at + 1;
    } else {
        return header;
    }
    header.valid = header.payloadAt <= size;
    return header;
}

void DropStamp(unsigned char* pes, const PesHeader& header) {
    std::memset(pes + header.stampAt, 0xFF, header.stampSize);
    if (header.mpeg2) {
        pes[7] &= 0x3F;
    } else {
        pes[header.stampAt + header.stampSize - 1] = 0x0F;  // "no time stamp"
    }
}

}  // namespace

int DropSplitPictureTimes(unsigned char* data, size_t size) {
    std::array<Tail, kLastVideoId - kFirstVideoId + 1> tails{};
    int dropped = 0;
    size_t i = 0;
    while (i + 4 <= size) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            ++i;
            continue;
        }
        const unsigned char code = data[i + 3];
        if (code == kPackCode) {
            if (i + 14 > size) break;
            i += (data[i + 4] & 0xC0) == 0x40 ? 14 + (data[i + 13] & 7) : 12;
            continue;
        }
        if (code == kEndCode || code < kSystemHeaderCode) {
            i += 4;
            continue;
        }
        if (i + 6 > size) break;
        const size_t length = 6 + ((size_t{data[i + 4]} << 8) | data[i + 5]);
        if (i + length > size) break;
        if (code >= kFirstVideoId && code <= kLastVideoId) {
            unsigned char* pes = data + i;
            const PesHeader header = ParsePesHeader(pes, length);
            if (header.valid) {
                Tail& tail = tails[code - kFirstVideoId];
                const unsigned char* payload = pes + header.payloadAt;
                const size_t payloadSize = length - header.payloadAt;
                if (header.stampSize > 0 && tail.size > 0 &&
                    PictureStartIsSplit(tail, payload, payloadSize)) {
                    DropStamp(pes, header);
                    ++dropped;
                }
                tail.Append(payload, payloadSize);
            }
        }
        i += length;
    }
    return dropped;
}

int DropSplitPictureTimes(const std::string& path, int* dropped) {
    if (dropped != nullptr) *dropped = 0;
    struct File {
        int fd;
        ~File() {
            if (fd >= 0) ::close(fd);
        }
    } const file{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) return AVERROR(errno);
    if (info.st_size == 0) return 0;
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (mapped == MAP_FAILED) return AVERROR(errno);
    const int count = DropSplitPictureTimes(static_cast<unsigned char*>(mapped), size);
    const int synced = count > 0 && ::msync(mapped, size, MS_SYNC) != 0 ? AVERROR(errno) : 0;
    ::munmap(mapped, size);
    if (dropped != nullptr) *dropped = count;
    return synced;
}
