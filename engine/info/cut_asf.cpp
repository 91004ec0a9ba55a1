// ASF (wmv, asf): the header object, then the Data object of packets, then
// the optional indexes. The file is cut when the Data object reaches past
// its end; a lost index behind whole packets is no cut. The header's File
// Properties object also states the play length, which FFmpeg does not give
// for a cut file.

#include <cstring>
#include <vector>

#include "engine/info/cut_containers.h"

namespace {

constexpr unsigned char kHeaderId[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kDataId[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kFilePropertiesId[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// The header object's id, size, object count and two reserved bytes.
constexpr size_t kHeaderHead = 30;
// An object's id and size.
constexpr size_t kObjectHead = 24;
// The Data object's id, size, file id, packet count and two reserved bytes.
constexpr size_t kDataHead = 50;
// The File Properties object up to its flags.
constexpr size_t kFilePropertiesBytes = 92;

struct AsfFacts {
    MCCutState state = MCCutState::kNotKnown;
    bool broadcast = true;      // sizes and lengths not valid
    uint64_t playDuration = 0;  // 100 ns
    uint64_t prerollMs = 0;
};

AsfFacts ReadAsf(CutReader& reader) {
    AsfFacts facts;
    const uint64_t end = reader.Size();
    if (end < kHeaderHead) return facts;
    const unsigned char* head = reader.At(0, kHeaderHead);
    if (head == nullptr || std::memcmp(head, kHeaderId, sizeof kHeaderId) != 0) return facts;
    const uint64_t headerSize = CutLittleEndian(head + 16, 8);
    if (headerSize < kHeaderHead) return facts;
    if (headerSize > end) {
        facts.state = MCCutState::kCut;
        return facts;
    }
    std::vector<unsigned char> header;
    if (!reader.Copy(0, headerSize, &header)) return facts;
    bool found = false;
    for (size_t at = kHeaderHead; header.size() - at >= kObjectHead;) {
        const unsigned char* object = header.data() + at;
        const uint64_t size = CutLittleEndian(object + 16, 8);
        if (size < kObjectHead || size > header.size() - at) break;
        if (std::memcmp(object, kFilePropertiesId, sizeof kFilePropertiesId) == 0 &&
            size >= kFilePropertiesBytes) {
            facts.playDuration = CutLittleEndian(object + 64, 8);
            facts.prerollMs = CutLittleEndian(object + 80, 8);
            facts.broadcast = (CutLittleEndian(object + 88, 4) & 1) != 0;
            found = true;
        }
        at += static_cast<size_t>(size);
    }
    if (!found) return facts;
    // The file ends inside the Data object's head.
    if (end - headerSize < kDataHead) {
        facts.state = MCCutState::kCut;
        return facts;
    }
    const unsigned char* data = reader.At(headerSize, kDataHead);
    if (data == nullptr || std::memcmp(data, kDataId, sizeof kDataId) != 0) return facts;
    const uint64_t dataSize = CutLittleEndian(data + 16, 8);
    if (facts.broadcast || dataSize < kDataHead) return facts;  // no size stated
    facts.state = dataSize > end - headerSize ? MCCutState::kCut : MCCutState::kWhole;
    return facts;
}

}  // namespace

MCCutState AsfCut(CutReader& reader) {
    return ReadAsf(reader).state;
}

int64_t AsfAnnouncedUs(CutReader& reader) {
    const AsfFacts facts = ReadAsf(reader);
    if (facts.broadcast || facts.playDuration == 0) return -1;
    const uint64_t playUs = facts.playDuration / 10;
    if (facts.prerollMs > playUs / 1000) return -1;  // no play time after the preroll
    const uint64_t us = playUs - facts.prerollMs * 1000;
    return us > 0 ? static_cast<int64_t>(us) : -1;
}
