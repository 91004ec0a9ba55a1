// Which files tell that they were cut, in every container the program reads,
// and what a check costs in reads whatever the number of boxes.

#include "engine/info/cut_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/info/avi_header.h"
#include "engine/info/byte_source.h"
#include "support/test_media.h"

namespace {

constexpr char kMp4[] = "mov,mp4,m4a,3gp,3g2,mj2";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Bytes held in memory, counting the reads made of them.
class CountedBytes final : public MCByteSource {
public:
    explicit CountedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, unsigned char* bytes, size_t count) override {
        ++reads;
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        std::memcpy(bytes, bytes_.data() + offset, count);
        return true;
    }
    int reads = 0;

private:
    std::string bytes_;
};

MCCutState Check(const std::string& bytes, const char* format, const MCCutLimits& limits = {}) {
    CountedBytes source(bytes);
    return MCCheckCutFile(source, format, limits);
}

const char* Name(MCCutState state) {
    switch (state) {
        case MCCutState::kWhole:
            return "whole";
        case MCCutState::kCut:
            return "cut";
        case MCCutState::kNotKnown:
            return "not known";
    }
    return "?";
}

std::string Make(const fhtest::TempDir& dir, const std::string& name, const std::string& writing,
                 const char* seconds = "2") {
    const std::string path = dir.File(name);
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
        "sine=sample_rate=22050 -t " +
        std::string(seconds) + " " + writing + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadAll(path);
}

uint64_t Le(const std::string& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint64_t Be(const std::string& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Where an ASF's packets end: its indexes follow.
size_t AsfDataEnd(const std::string& bytes) {
    const std::string dataId("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C",
                             16);
    const size_t at = bytes.find(dataId);
    return at == std::string::npos ? 0 : at + Le(bytes, at + 16, 8);
}

// Where an MXF's footer partition begins.
size_t MxfFooter(const std::string& bytes) {
    const std::string footerKey("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x04", 14);
    const size_t at = bytes.rfind(footerKey);
    return at == std::string::npos ? 0 : at;
}

// Where a fragmented MP4's closing random access box begins.
size_t Mp4Last(const std::string& bytes, const char* type) {
    size_t found = 0;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const uint64_t size = Be(bytes, at, 4);
        if (bytes.compare(at + 4, 4, type) == 0) found = at;
        if (size < 8) break;
        at += size;
    }
    return found;
}

// Every container of the program's list that Debian's FFmpeg writes, cut at
// half, 93 % and 99 % of its bytes, whole, and with only what follows its
// data gone. Containers that state where they end say "cut" for every cut
// through their data; those that state nothing never claim to know.
TEST(CutFile, EveryContainerTellsACutThroughItsDataOrSaysItCannot) {
    fhtest::TempDir dir;
    using Trailer = std::function<size_t(const std::string&)>;
    const struct {
        const char* name;
        const char* format;
        const char* writing;
        MCCutState whole;
        MCCutState cut;
        Trailer trailer;          // where only what follows the data begins
        bool partOfTrailerWhole;  // also with part of what follows left
    } containers[] = {
        {"clip.wmv", "asf", "-c:v wmv2 -c:a wmav2", MCCutState::kWhole, MCCutState::kCut,
         AsfDataEnd, true},
        {"clip.asf", "asf", "-c:v msmpeg4 -c:a wmav2", MCCutState::kWhole, MCCutState::kCut,
         AsfDataEnd, true},
        {"clip.mxf", "mxf", "-c:v mpeg2video -c:a pcm_s16le -ar 48000", MCCutState::kWhole,
         MCCutState::kCut, MxfFooter, true},
        {"clip.rm", "rm", "-c:v rv10 -c:a ac3", MCCutState::kWhole, MCCutState::kCut, nullptr,
         false},
        {"clip.rmvb", "rm", "-c:v rv20 -c:a ac3 -f rm", MCCutState::kWhole, MCCutState::kCut,
         nullptr, false},
        {"clip.swf", "swf", "-c:v flv1 -c:a libmp3lame", MCCutState::kWhole, MCCutState::kCut,
         nullptr, false},
        {"clip.ogv", "ogg", "-c:v libtheora -c:a libvorbis", MCCutState::kWhole, MCCutState::kCut,
         nullptr, false},
        {"clip.mov", kMp4, "-c:v libx264 -preset ultrafast -c:a aac", MCCutState::kWhole,
         MCCutState::kCut, nullptr, false},
        {"clip.3gp", kMp4, "-c:v libx264 -preset ultrafast -c:a aac -ac 1", MCCutState::kWhole,
         MCCutState::kCut, nullptr, false},
        {"clip.f4v", kMp4, "-c:v libx264 -preset ultrafast -c:a aac", MCCutState::kWhole,
         MCCutState::kCut, nullptr, false},
        {"frag.mp4", kMp4,
         "-c:v libx264 -preset ultrafast -c:a aac -movflags +frag_keyframe+empty_moov",
         MCCutState::kWhole, MCCutState::kCut,
         [](const std::string& bytes) { return Mp4Last(bytes, "mfra"); }, false},
        {"clip.mpg", "mpeg", "-c:v mpeg2video -c:a mp2", MCCutState::kNotKnown,
         MCCutState::kNotKnown, nullptr, false},
        {"clip.vob", "mpeg", "-c:v mpeg2video -c:a ac3 -f vob", MCCutState::kNotKnown,
         MCCutState::kNotKnown, nullptr, false},
        {"clip.ts", "mpegts", "-c:v libx264 -preset ultrafast -c:a aac", MCCutState::kNotKnown,
         MCCutState::kNotKnown, nullptr, false},
        {"clip.m2ts", "mpegts", "-c:v libx264 -preset ultrafast -c:a aac -mpegts_m2ts_mode 1",
         MCCutState::kNotKnown, MCCutState::kNotKnown, nullptr, false},
        {"clip.wtv", "wtv", "-c:v mpeg2video -c:a mp2", MCCutState::kNotKnown,
         MCCutState::kNotKnown, nullptr, false},
        {"clip.dv", "dv",
         "-c:v dvvideo -s 720x576 -pix_fmt yuv420p -r 25 -c:a pcm_s16le -ar 48000 -ac 2",
         MCCutState::kNotKnown, MCCutState::kNotKnown, nullptr, false},
        {"clip.h264", "h264", "-c:v libx264 -preset ultrafast -an", MCCutState::kNotKnown,
         MCCutState::kNotKnown, nullptr, false},
        {"clip.m2v", "mpegvideo", "-c:v mpeg2video -an", MCCutState::kNotKnown,
         MCCutState::kNotKnown, nullptr, false},
        {"clip.amv", "avi",
         "-c:v amv -c:a adpcm_ima_amv -ac 1 -block_size 882 -strict -1 -pix_fmt yuvj420p",
         MCCutState::kNotKnown, MCCutState::kNotKnown, nullptr, false},
    };
    const int perMille[] = {500, 930, 990};
    for (const auto& container : containers) {
        SCOPED_TRACE(container.name);
        const std::string bytes = Make(dir, container.name, container.writing);
        ASSERT_FALSE(bytes.empty());
        EXPECT_STREQ(Name(Check(bytes, container.format)), Name(container.whole)) << "whole";
        for (const int share : perMille) {
            const std::string cut = bytes.substr(0, bytes.size() * share / 1000);
            EXPECT_STREQ(Name(Check(cut, container.format)), Name(container.cut)) << share;
        }
        if (container.trailer) {
            const size_t dataEnd = container.trailer(bytes);
            ASSERT_GT(dataEnd, 0u);
            ASSERT_LT(dataEnd, bytes.size());
            std::vector<size_t> keeps = {dataEnd};
            if (container.partOfTrailerWhole) keeps.push_back((dataEnd + bytes.size()) / 2);
            for (const size_t keep : keeps) {
                EXPECT_STREQ(Name(Check(bytes.substr(0, keep), container.format)), "whole")
                    << "only the trailer gone, " << keep << " of " << bytes.size();
            }
            EXPECT_STREQ(Name(Check(bytes.substr(0, dataEnd - 1), container.format)), "cut")
                << "the data's last byte gone";
        }
    }
}

// ISO files may give their last "mdat" the size 0, "to the end of the file":
// the sample tables (the movie's, or the last fragment's runs) tell where it
// should end.
TEST(CutFile, AnMp4WhoseLastMdatRunsToTheEndIsMeasuredByItsSamples) {
    fhtest::TempDir dir;
    const struct {
        const char* name;
        const char* writing;
    } files[] = {
        {"fast.mp4", "-c:v libx264 -preset ultrafast -c:a aac -movflags +faststart"},
        {"frag.mp4", "-c:v libx264 -preset ultrafast -c:a aac -movflags +frag_keyframe+empty_moov"},
        {"base.mp4",
         "-c:v libx264 -preset ultrafast -c:a aac "
         "-movflags +frag_keyframe+empty_moov+default_base_moof"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        std::string bytes = Make(dir, file.name, file.writing);
        const size_t closing = Mp4Last(bytes, "mfra");
        if (closing != 0) bytes.resize(closing);  // the last box must be the data
        const size_t mdat = Mp4Last(bytes, "mdat");
        ASSERT_GT(mdat, 0u);
        ASSERT_EQ(Be(bytes, mdat, 4), bytes.size() - mdat) << "mdat is not the last box";
        bytes.replace(mdat, 4, std::string(4, '\0'));
        EXPECT_STREQ(Name(Check(bytes, kMp4)), "whole");
        const size_t data = bytes.size() - mdat;
        for (const size_t keep : {mdat + data / 2, mdat + data * 93 / 100, bytes.size() - 1}) {
            EXPECT_STREQ(Name(Check(bytes.substr(0, keep), kMp4)), "cut") << keep;
        }
    }
}

// A file that ends inside a box header is cut, whether the short header is
// of 32-bit or 64-bit size.
TEST(CutFile, AnMp4CutInsideABoxHeader) {
    fhtest::TempDir dir;
    std::string bytes =
        Make(dir, "fast.mp4", "-c:v libx264 -preset ultrafast -movflags +faststart");
    const size_t mdat = Mp4Last(bytes, "mdat");
    ASSERT_GT(mdat, 0u);
    for (const size_t into : {1, 4, 7}) {
        EXPECT_STREQ(Name(Check(bytes.substr(0, mdat + into), kMp4)), "cut") << into;
    }
    // The same box with a 64-bit size: its header is 16 bytes.
    const uint64_t size = Be(bytes, mdat, 4) + 8;
    std::string large = bytes.substr(0, mdat) + std::string("\0\0\0\1mdat", 8);
    for (int shift = 56; shift >= 0; shift -= 8) large += static_cast<char>(size >> shift);
    large += bytes.substr(mdat + 8);
    ASSERT_STREQ(Name(Check(large, kMp4)), "whole");
    for (const size_t into : {9, 12, 15}) {
        EXPECT_STREQ(Name(Check(large.substr(0, mdat + into), kMp4)), "cut") << into;
    }
}

void Put32(std::string* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

std::string Chunk(const char* tag, const std::string& data) {
    std::string chunk(tag, 4);
    Put32(&chunk, static_cast<uint32_t>(data.size()));
    chunk += data;
    if (data.size() % 2 != 0) chunk.push_back('\0');
    return chunk;
}

std::string List(const char* tag, const char* form, const std::string& data) {
    return Chunk(tag, std::string(form, 4) + data);
}

// An OpenDML AVI as its writer makes one past 1 GiB, in small: a first RIFF
// part with the header (its super index naming each part's index) and an
// idx1, then an "AVIX" part.
struct OpenDml {
    std::string bytes;
    size_t secondPart = 0;
};

OpenDml MakeOpenDml() {
    const std::string frame(3000, 'v');
    auto movi = [&frame](int frames) {
        std::string data;
        for (int i = 0; i < frames; ++i) data += Chunk("00dc", frame);
        return data;
    };
    std::string avih;
    Put32(&avih, 40000);  // microseconds per frame
    for (int i = 0; i < 3; ++i) Put32(&avih, 0);
    Put32(&avih, 10);  // frames in the first part
    for (int i = 0; i < 9; ++i) Put32(&avih, 0);
    std::string dmlh;
    Put32(&dmlh, 20);  // frames in all parts
    // The parts' own indexes, placed after their frames; their offsets are
    // filled in once the layout is known.
    const std::string ix(32, 'i');
    auto build = [&](uint64_t firstIx, uint64_t secondIx) {
        std::string indx = {4, 0, 0, 0};  // 4 longs an entry, index of indexes
        Put32(&indx, 2);
        indx += "00dc";
        for (int i = 0; i < 3; ++i) Put32(&indx, 0);
        for (const uint64_t at : {firstIx, secondIx}) {
            Put32(&indx, static_cast<uint32_t>(at));
            Put32(&indx, static_cast<uint32_t>(at >> 32));
            Put32(&indx, static_cast<uint32_t>(ix.size() + 8));
            Put32(&indx, 10);
        }
        const std::string hdrl = List(
            "LIST", "hdrl",
            Chunk("avih", avih) +
                List("LIST", "strl", Chunk("strh", std::string(56, '\0')) + Chunk("indx", indx)) +
                List("LIST", "odml", Chunk("dmlh", dmlh)));
        const std::string first = List("RIFF", "AVI ",
                                       hdrl + List("LIST", "movi", movi(10) + Chunk("ix00", ix)) +
                                           Chunk("idx1", std::string(160, 'x')));
        const std::string second =
            List("RIFF", "AVIX", List("LIST", "movi", movi(10) + Chunk("ix00", ix)));
        return OpenDml{first + second, first.size()};
    };
    const OpenDml draft = build(0, 0);
    // Each index ends its part's movi list; the first part also ends in idx1.
    const uint64_t secondIx = draft.bytes.size() - (ix.size() + 8);
    const uint64_t firstIx = draft.secondPart - (160 + 8) - (ix.size() + 8);
    return build(firstIx, secondIx);
}

// An AVI over 1 GiB goes on in RIFF "AVIX" parts: a cut in a later part, or
// just where one begins, is a cut; the whole file is not.
TEST(CutFile, AnOpenDmlAviCutInALaterPart) {
    fhtest::TempDir dir;
    const OpenDml avi = MakeOpenDml();
    const size_t size = avi.bytes.size();
    const struct {
        const char* name;
        size_t keep;
        bool cut;
    } cases[] = {
        {"whole", size, false},
        {"99 %", size * 99 / 100, true},
        {"93 %", size * 93 / 100, true},
        {"inside the second part's head", avi.secondPart + 6, true},
        {"where the second part begins", avi.secondPart, true},
        {"50 %", size / 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("big.avi");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << avi.bytes.substr(0, c.keep);
        EXPECT_EQ(MCIsCutFile(path, "avi"), c.cut);
        const MCAviHeader header = MCReadAviHeader(path);
        EXPECT_EQ(header.cut, c.cut);
        EXPECT_EQ(header.announcedUs, 20 * 40000);
    }
}

// A check reads whole blocks and parses them in memory, and never more than
// its limit of reads: a fragmented file of a fragment per picture costs a
// few reads. With blocks far smaller than the file, the walk gives up its
// share and goes on from the last fragment near the end, with the same
// answer. What the limit leaves untold is "not known".
TEST(CutFile, ReadsAreBoundedWhateverTheNumberOfFragments) {
    fhtest::TempDir dir;
    const std::string bytes = Make(
        dir, "many.mp4",
        "-c:v libx264 -preset ultrafast -g 1 -c:a aac -movflags +frag_keyframe+empty_moov", "20");
    size_t fragments = 0;
    for (size_t at = bytes.find("moof"); at != std::string::npos; at = bytes.find("moof", at + 4)) {
        ++fragments;
    }
    ASSERT_GE(fragments, 400u);
    const MCCutLimits small{4096, 8};
    const struct {
        const char* name;
        size_t keep;
        MCCutState state;
    } cases[] = {
        {"whole", bytes.size(), MCCutState::kWhole},
        {"without its closing box", Mp4Last(bytes, "mfra"), MCCutState::kWhole},
        {"50 %", bytes.size() / 2, MCCutState::kCut},
        {"93 %", bytes.size() * 93 / 100, MCCutState::kCut},
        {"99 %", bytes.size() * 99 / 100, MCCutState::kCut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const MCCutLimits& limits : {MCCutLimits{}, small}) {
            CountedBytes source(bytes.substr(0, c.keep));
            EXPECT_STREQ(Name(MCCheckCutFile(source, kMp4, limits)), Name(c.state))
                << limits.blockBytes;
            EXPECT_LE(source.reads, limits.mostReads) << limits.blockBytes;
        }
    }
    // Thousands of boxes and no fragment to resume from: not known.
    std::string boxes;
    for (int i = 0; i < 4000; ++i)
        boxes += std::string(
                     "\0\0\0\x10"
                     "free",
                     8) +
                 std::string(8, 'f');
    CountedBytes source(boxes);
    EXPECT_STREQ(Name(MCCheckCutFile(source, kMp4, small)), "not known");
    EXPECT_LE(source.reads, small.mostReads);
}

// The header of an ASF states its play length (less its preroll), also when
// the file was cut; FFmpeg gives such a file none.
TEST(CutFile, AnAsfStatesItsLengthInItsHeader) {
    fhtest::TempDir dir;
    const std::string bytes = Make(dir, "clip.wmv", "-c:v wmv2 -c:a wmav2");
    const std::string cut = dir.File("cut.wmv");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    for (const std::string& path : {dir.File("clip.wmv"), cut}) {
        SCOPED_TRACE(path);
        const int64_t announced = MCAsfAnnouncedUs(path);
        EXPECT_GE(announced, 1900000);
        EXPECT_LE(announced, 2200000);
    }
    EXPECT_EQ(MCAsfAnnouncedUs(dir.File("missing.wmv")), -1);
    const std::string other = dir.File("clip.mkv");
    Make(dir, "clip.mkv", "-c:v libx264 -preset ultrafast");
    EXPECT_EQ(MCAsfAnnouncedUs(other), -1);
}

void PutBe(std::string* bytes, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

// An ISO box with a 32-bit size.
std::string Box(const char* type, const std::string& payload) {
    std::string box;
    PutBe(&box, 8 + payload.size(), 4);
    return box + std::string(type, 4) + payload;
}

// `count` boxes or lists, each the only content of the one around it, around
// `inner`: built from both ends, as nesting them one by one would copy the
// whole each time.
std::string Nested(size_t count, size_t headSize, const std::function<std::string(size_t)>& head,
                   const std::string& inner) {
    std::string bytes;
    for (size_t level = count; level > 0; --level) {
        bytes += head(inner.size() + (level - 1) * headSize);
    }
    return bytes + inner;
}

std::string Avih(uint32_t usPerFrame, uint32_t frames) {
    std::string avih;
    Put32(&avih, usPerFrame);
    for (int i = 0; i < 3; ++i) Put32(&avih, 0);
    Put32(&avih, frames);
    for (int i = 0; i < 9; ++i) Put32(&avih, 0);
    return Chunk("avih", avih);
}

// A stream header of the given kind, scale, rate and length in blocks.
std::string Strh(const char* kind, uint32_t scale, uint32_t rate, uint32_t length) {
    std::string strh(kind, 4);
    strh += std::string(16, '\0');
    Put32(&strh, scale);
    Put32(&strh, rate);
    Put32(&strh, 0);
    Put32(&strh, length);
    strh += std::string(20, '\0');
    return Chunk("strh", strh);
}

// An AVI whose header list holds `hdrl` and whose movi list one frame.
std::string AviWith(const std::string& hdrl) {
    return List("RIFF", "AVI ",
                List("LIST", "hdrl", hdrl) + List("LIST", "movi", Chunk("00dc", "frame!")));
}

// Bytes crafted against the AVI reader: nesting, sizes past their list or
// the file, products past 64 bits. None may crash it or hold it; what does
// not read announces nothing, and the RIFF sizes still tell a cut.
TEST(CutFile, AHostileAviHeaderNeverCrashesTheReader) {
    constexpr int64_t kNone = -1;
    auto listHead = [](size_t inner) {
        std::string head = "LIST";
        Put32(&head, static_cast<uint32_t>(4 + inner));
        return head + "strl";
    };
    std::string pastItsList = "LIST";
    Put32(&pastItsList, 0xFFFFFFF0u);
    pastItsList += "strl" + Avih(40000, 10);
    std::string hugeIndex = {4, 0, 0, 0};
    Put32(&hugeIndex, 1);
    hugeIndex += "00dc" + std::string(12, '\0');
    for (const uint32_t word : {0xFFFFFFF0u, 0xFFFFFFFFu, 0x100u, 1u}) Put32(&hugeIndex, word);
    std::string emptyParts = AviWith(Avih(40000, 10));
    for (int i = 0; i < 100000; ++i) emptyParts += List("RIFF", "AVIX", "");
    std::string riffPastTheEnd = AviWith(Avih(40000, 10));
    riffPastTheEnd.replace(4, 4, "\xF0\xFF\xFF\xFF", 4);
    std::string riffOfZero = AviWith(Avih(40000, 10));
    riffOfZero.replace(4, 4, std::string(4, '\0'));
    const struct {
        const char* name;
        std::string bytes;
        MCCutState state;
        int64_t announcedUs;
        int64_t firstStreamUs;
    } cases[] = {
        // Each list is read with the stack of the one reading it: tens of
        // thousands of levels ended the process.
        {"the header 86 500 lists deep", AviWith(Nested(86500, 12, listHead, Avih(40000, 100))),
         MCCutState::kWhole, kNone, kNone},
        {"lists nested as writers nest them",
         AviWith(Avih(40000, 10) + List("LIST", "strl", Strh("vids", 1, 25, 50)) +
                 List("LIST", "odml", List("LIST", "JUNK", ""))),
         MCCutState::kWhole, 400000, 2000000},
        {"a list past the header's end", AviWith(pastItsList), MCCutState::kWhole, kNone, kNone},
        {"chunks of size 0 before the main header",
         AviWith(Chunk("JUNK", "") + Chunk("JUNK", "") + Avih(40000, 10)), MCCutState::kWhole,
         400000, kNone},
        // Frame count times frame time, and a stream's blocks times their
        // length, past 2^63 µs: no length stated, not a wrapped one.
        {"a frame count times frame time past 64 bits",
         AviWith(Avih(0xFFFFFFFFu, 0xFFFFFFFFu) + Strh("vids", 0xFFFFFFFFu, 1, 0xFFFFFFFFu)),
         MCCutState::kWhole, kNone, kNone},
        {"a super index entry past 2^64",
         AviWith(Avih(40000, 10) + List("LIST", "strl", Chunk("indx", hugeIndex))),
         MCCutState::kWhole, 400000, kNone},
        {"a first RIFF part past the end", riffPastTheEnd, MCCutState::kCut, 400000, kNone},
        {"a first RIFF part of size 0", riffOfZero, MCCutState::kWhole, 400000, kNone},
        {"a hundred thousand empty parts", emptyParts, MCCutState::kWhole, 400000, kNone},
        {"the file ends inside the header list", AviWith(Avih(40000, 10)).substr(0, 30),
         MCCutState::kCut, kNone, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountedBytes source(c.bytes);
        EXPECT_STREQ(Name(MCCheckCutFile(source, "avi")), Name(c.state));
        EXPECT_LE(source.reads, MCCutLimits{}.mostReads);
        CountedBytes again(c.bytes);
        const MCAviHeader header = MCReadAviHeader(again);
        EXPECT_EQ(header.announcedUs, c.announcedUs);
        EXPECT_EQ(header.streams.empty() ? kNone : header.streams[0].lengthUs, c.firstStreamUs);
    }
}

// An ISO file's track fragment with one run of `count` samples that lists
// no entries: each has the fragment's default size.
std::string FragmentOf(uint32_t count, uint32_t runFlags, const std::string& entries) {
    std::string tfhd;
    PutBe(&tfhd, 0x020010, 4);  // base is the fragment, default sample size
    PutBe(&tfhd, 1, 4);         // track
    PutBe(&tfhd, 1, 4);         // default size
    std::string trun;
    PutBe(&trun, runFlags, 4);
    PutBe(&trun, count, 4);
    std::string mfhd;
    PutBe(&mfhd, 0, 4);
    PutBe(&mfhd, 1, 4);
    return Box("moof",
               Box("mfhd", mfhd) + Box("traf", Box("tfhd", tfhd) + Box("trun", trun + entries)));
}

// A movie of one track whose sample tables are `stbl`, then an "mdat" of
// size 0 holding `data` bytes.
std::string MovieWith(const std::string& stbl, size_t data) {
    return Box("moov", Box("trak", Box("mdia", Box("minf", Box("stbl", stbl))))) +
           std::string("\0\0\0\0mdat", 8) + std::string(data, 'd');
}

std::string FullBox(const char* type, std::initializer_list<uint32_t> words) {
    std::string payload(4, '\0');
    for (const uint32_t word : words) PutBe(&payload, word, 4);
    return Box(type, payload);
}

// Bytes crafted against the cut check of each container: boxes, elements,
// objects and pages of size 0, past the end or near 2^64, headers cut short,
// nesting and long runs. Each gets its answer within the reads allowed, or
// "not known" where it does not read; none crashes the check or holds it.
TEST(CutFile, HostileBytesInEveryContainerNeverCrashTheCheck) {
    const std::string ftyp = Box("ftyp", "isom");
    std::string huge64 = ftyp + std::string("\0\0\0\1mdat", 8);
    PutBe(&huge64, 0xFFFFFFFFFFFFFFF0u, 8);
    std::string small64 = ftyp + std::string("\0\0\0\1mdat", 8);
    PutBe(&small64, 8, 8);
    auto boxHead = [](size_t inner) {
        std::string head;
        PutBe(&head, 8 + inner, 4);
        return head + "stbl";
    };
    const std::string tables =
        FullBox("stsc", {1, 1, 1, 1}) + FullBox("stsz", {4, 2}) + FullBox("stco", {1, 0});
    // EBML head, its size, then the segment.
    const std::string ebml(
        "\x1A\x45\xDF\xA3\x84"
        "abcd",
        9);
    const std::string segment("\x18\x53\x80\x67", 4);
    std::string flvMeta =
        std::string("\x02\x00\x0AonMetaData\x08\0\0\0\1", 18) + std::string(
                                                                    "\x00\x08"
                                                                    "filesize\x00",
                                                                    11);
    PutBe(&flvMeta, 0x7FF0000000000001u, 8);  // not a number
    std::string flv = std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13);
    std::string tag = {0x12};
    PutBe(&tag, flvMeta.size(), 3);
    tag += std::string(7, '\0') + flvMeta;
    flv += tag;
    PutBe(&flv, tag.size(), 4);
    const std::string asfId("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    std::string asfHuge = asfId;
    for (const uint32_t word : {0xFFFFFFF0u, 0xFFFFFFFFu, 0u}) Put32(&asfHuge, word);
    asfHuge += std::string(6, '\0');
    std::string asfZero = asfId;
    Put32(&asfZero, 30 + 24);
    Put32(&asfZero, 0);
    asfZero += std::string(6, '\0') + std::string(16, 'o') + std::string(8, '\0');
    std::string mxf("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x02\x04\x00", 16);
    mxf += '\xFF';  // a BER length of 127 bytes
    mxf += std::string(200, '\0');
    std::string rmZero = ".RMF";
    PutBe(&rmZero, 0, 4);
    rmZero += std::string(20, '\0');
    std::string rmPast = ".RMF";
    PutBe(&rmPast, 0xFFFFFFF0u, 4);
    rmPast += std::string(20, '\0');
    std::string swfHuge = "FWS\x0A";
    Put32(&swfHuge, 0xFFFFFFFFu);
    swfHuge += std::string(20, '\0');
    std::string swfZero = "FWS\x0A";
    Put32(&swfZero, 0);
    swfZero += std::string(20, '\0');
    auto oggPage = [](int flags, uint32_t serial, int segments, const std::string& body) {
        std::string page("OggS\0", 5);
        page.push_back(static_cast<char>(flags));
        page += std::string(8, '\0');
        Put32(&page, serial);
        page += std::string(8, '\0');
        page.push_back(static_cast<char>(segments));
        return page + body;
    };
    // Each empty page would be followed to the broken one at the end again
    // from every page before it.
    std::string manyBroken;
    while (manyBroken.size() < (size_t{1} << 20)) manyBroken += oggPage(0, 1, 0, "");
    manyBroken += std::string("OggS\x01", 5) + std::string(40, '\0');
    const struct {
        const char* name;
        const char* format;
        std::string bytes;
        MCCutState state;
    } cases[] = {
        {"mp4: a box of size 4", kMp4, ftyp + std::string("\0\0\0\4free", 8),
         MCCutState::kNotKnown},
        {"mp4: a box of size 0 that is no data", kMp4, ftyp + std::string("\0\0\0\0free", 8),
         MCCutState::kWhole},
        {"mp4: a 64-bit size near 2^64", kMp4, huge64, MCCutState::kCut},
        {"mp4: a 64-bit size below its header", kMp4, small64, MCCutState::kNotKnown},
        {"mp4: the file ends inside a box header", kMp4, ftyp + std::string("\0\0\1", 3),
         MCCutState::kCut},
        // Each level of tables was read by a call of its own.
        {"mp4: sample tables 200 000 boxes deep", kMp4,
         Box("moov", Box("trak", Box("mdia", Box("minf", Nested(200000, 8, boxHead, tables))))) +
             std::string("\0\0\0\0mdat", 8),
         MCCutState::kNotKnown},
        {"mp4: sample tables read", kMp4, MovieWith(tables, 16), MCCutState::kWhole},
        {"mp4: a chunk run from chunk 0", kMp4,
         MovieWith(
             FullBox("stsc", {1, 0, 1, 1}) + FullBox("stsz", {4, 2}) + FullBox("stco", {1, 0}), 16),
         MCCutState::kNotKnown},
        {"mp4: more chunk offsets than the box holds", kMp4,
         MovieWith(FullBox("stsc", {1, 1, 1, 1}) + FullBox("stsz", {4, 2}) +
                       FullBox("stco", {0x40000000, 0}),
                   16),
         MCCutState::kNotKnown},
        {"mp4: more sample sizes than the box holds", kMp4,
         MovieWith(FullBox("stsc", {1, 1, 1, 1}) + FullBox("stsz", {0, 0xFFFFFFFFu}) +
                       FullBox("stco", {1, 0}),
                   16),
         MCCutState::kNotKnown},
        // Four billion samples of the default size: counted, not stepped
        // through one by one.
        {"mp4: a run of 2^32 samples without entries", kMp4,
         Box("moov", "") + FragmentOf(0xFFFFFFFFu, 0, "") + std::string("\0\0\0\0mdat", 8) +
             std::string(64, 'd'),
         MCCutState::kCut},
        {"mp4: a run of entries past its box", kMp4,
         Box("moov", "") + FragmentOf(0xFFFFFFFFu, 0x200, std::string(8, '\0')) +
             std::string("\0\0\0\0mdat", 8) + std::string(64, 'd'),
         MCCutState::kNotKnown},
        {"matroska: an EBML head of unknown size", "matroska,webm",
         std::string("\x1A\x45\xDF\xA3\xFF", 5) + std::string(20, '\0'), MCCutState::kNotKnown},
        {"matroska: a size of no length", "matroska,webm",
         std::string("\x1A\x45\xDF\xA3\x00", 5) + std::string(20, '\0'), MCCutState::kNotKnown},
        {"matroska: a segment past 2^56", "matroska,webm",
         ebml + segment + std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 8) + "data",
         MCCutState::kCut},
        {"matroska: a segment of size 0", "matroska,webm",
         ebml + segment + std::string("\x80", 1) + std::string(8, '\0'), MCCutState::kWhole},
        {"flv: a first tag past the end", "flv", std::string("FLV\x01\x05\xFF\xFF\xFF\xF0", 9),
         MCCutState::kCut},
        {"flv: a filesize that is not a number", "flv", flv, MCCutState::kWhole},
        {"flv: a last tag of size 0", "flv", flv.substr(0, flv.size() - 4) + std::string(4, '\0'),
         MCCutState::kCut},
        {"asf: a header near 2^64", "asf", asfHuge, MCCutState::kCut},
        {"asf: a header object of size 0", "asf", asfZero, MCCutState::kNotKnown},
        {"mxf: a key length past the probe", "mxf", mxf, MCCutState::kNotKnown},
        {"rm: a chunk of size 0", "rm", rmZero, MCCutState::kNotKnown},
        {"rm: a chunk past the end", "rm", rmPast, MCCutState::kCut},
        {"swf: a length of 2^32 - 1", "swf", swfHuge, MCCutState::kCut},
        {"swf: a length of 0", "swf", swfZero, MCCutState::kNotKnown},
        {"ogg: segments past the end", "ogg", oggPage(4, 1, 200, std::string(10, 's')),
         MCCutState::kCut},
        {"ogg: a body past the end", "ogg",
         oggPage(4, 1, 1,
                 "\xFF"
                 "body"),
         MCCutState::kCut},
        {"ogg: the file ends inside a page head", "ogg",
         oggPage(4, 1, 0, "") + std::string("OggS\0", 5), MCCutState::kCut},
        {"ogg: 38 000 pages before a broken one", "ogg", manyBroken, MCCutState::kNotKnown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const MCCutLimits& limits : {MCCutLimits{}, MCCutLimits{256, 12}}) {
            CountedBytes source(c.bytes);
            const MCCutState state = MCCheckCutFile(source, c.format, limits);
            if (limits.blockBytes == MCCutLimits{}.blockBytes) {
                EXPECT_STREQ(Name(state), Name(c.state));
            }
            EXPECT_LE(source.reads, limits.mostReads);
        }
    }
}

// The play length of an ASF less a preroll longer than it: none, not one
// wrapped past 2^63.
TEST(CutFile, AnAsfPrerollPastItsPlayLengthStatesNoLength) {
    fhtest::TempDir dir;
    const std::string propertiesId(
        "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    const std::string dataId("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C",
                             16);
    auto asf = [&](uint64_t playDuration, uint64_t prerollMs) {
        std::string properties = propertiesId;
        Put32(&properties, 104);
        Put32(&properties, 0);
        properties += std::string(40, '\0');  // file id, size, date, packets
        for (const uint64_t value : {playDuration, uint64_t{0}, prerollMs}) {
            Put32(&properties, static_cast<uint32_t>(value));
            Put32(&properties, static_cast<uint32_t>(value >> 32));
        }
        properties += std::string(16, '\0');  // flags (not broadcast) and packet sizes
        std::string header("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
        Put32(&header, static_cast<uint32_t>(30 + properties.size()));
        Put32(&header, 0);
        Put32(&header, 1);
        header += std::string(2, '\0') + properties;
        std::string data = dataId;
        Put32(&data, 50);
        Put32(&data, 0);
        return header + data + std::string(26, '\0');
    };
    const struct {
        const char* name;
        uint64_t playDuration;
        uint64_t prerollMs;
        int64_t us;
    } cases[] = {
        {"two seconds after a preroll of one", 30000000, 1000, 2000000},
        {"a preroll as long as the play", 30000000, 3000, -1},
        {"a preroll near 2^64 ms", 30000000, 0xFFFFFFFFFFFFFFF0u, -1},
        {"a preroll past 2^63 us", 0xFFFFFFFFFFFFFFF0u, 0x0500000000000002u, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("a.wmv");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << asf(c.playDuration, c.prerollMs);
        EXPECT_EQ(MCAsfAnnouncedUs(path), c.us);
    }
}

// What stands where a media file was, but is none: no bytes, and no wait
// for a writer that never comes.
TEST(CutFile, AFifoOrAFolderHasNoBytes) {
    fhtest::TempDir dir;
    const std::string fifo = dir.File("clip.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path().string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(MCIsCutFile(path, "avi"));
        EXPECT_EQ(MCReadAviHeader(path).announcedUs, -1);
        EXPECT_EQ(MCAsfAnnouncedUs(path), -1);
    }
}

// An AVI past 1 GiB without a super index, as an old OpenDML writer leaves
// it: the first RIFF part's header and sizes, its gigabyte of data left as a
// hole in a sparse file, then an "AVIX" part. Only the chain of RIFF parts
// tells that the file ends inside the second one.
TEST(CutFile, AnAviPastOneGibCutInsideItsSecondPart) {
    fhtest::TempDir dir;
    constexpr uint64_t kFirstData = (uint64_t{1} << 30) + 4096;  // the first part's movi
    constexpr uint64_t kSecondData = 1 << 20;
    const std::string hdrl = List("LIST", "hdrl", Avih(40000, 25000));
    std::string first = "RIFF";
    Put32(&first, static_cast<uint32_t>(4 + hdrl.size() + 12 + kFirstData));
    first += "AVI " + hdrl + "LIST";
    Put32(&first, static_cast<uint32_t>(4 + kFirstData));
    first += "movi";
    const uint64_t secondAt = first.size() + kFirstData;
    std::string second = "RIFF";
    Put32(&second, static_cast<uint32_t>(4 + 12 + kSecondData));
    second += "AVIXLIST";
    Put32(&second, static_cast<uint32_t>(4 + kSecondData));
    second += "movi";
    const uint64_t whole = secondAt + second.size() + kSecondData;
    const struct {
        const char* name;
        uint64_t size;
        bool cut;
    } cases[] = {
        {"whole", whole, false},
        {"cut inside the second part", secondAt + second.size() + kSecondData / 2, true},
        {"cut a byte short", whole - 1, true},
        {"cut inside the second part's head", secondAt + 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("big.avi");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << first;
            out.seekp(static_cast<std::streamoff>(secondAt));
            out << second.substr(
                0, static_cast<size_t>(std::min<uint64_t>(second.size(), c.size - secondAt)));
        }
        std::filesystem::resize_file(path, c.size);
        EXPECT_EQ(MCIsCutFile(path, "avi"), c.cut);
        const MCAviHeader header = MCReadAviHeader(path);
        EXPECT_EQ(header.cut, c.cut);
        EXPECT_EQ(header.announcedUs, int64_t{25000} * 40000);
    }
}

// Where each FLV tag ends (after the size that follows it).
std::vector<size_t> FlvTagEnds(const std::string& bytes) {
    std::vector<size_t> ends;
    for (size_t at = Be(bytes, 5, 4) + 4; at + 11 <= bytes.size();) {
        at += 11 + Be(bytes, at + 1, 3) + 4;
        if (at <= bytes.size()) ends.push_back(at);
    }
    return ends;
}

// An FLV tells a cut two ways, each pinned by a file only it tells: one
// without "filesize" in its metadata that ends inside a tag, and one that
// ends with a whole tag but short of its "filesize".
TEST(CutFile, AnFlvCutInsideATagOrShortOfItsFileSize) {
    fhtest::TempDir dir;
    const std::string plain = Make(dir, "plain.flv", "-c:v flv1 -c:a libmp3lame -ar 22050");
    const std::string sizeless = Make(dir, "sizeless.flv",
                                      "-c:v flv1 -c:a libmp3lame -ar 22050 "
                                      "-flvflags no_duration_filesize");
    ASSERT_EQ(sizeless.find("filesize"), std::string::npos);
    ASSERT_NE(plain.find("filesize"), std::string::npos);
    const std::vector<size_t> plainEnds = FlvTagEnds(plain);
    const std::vector<size_t> sizelessEnds = FlvTagEnds(sizeless);
    ASSERT_GT(plainEnds.size(), 10u);
    ASSERT_GT(sizelessEnds.size(), 10u);
    ASSERT_EQ(sizelessEnds.back(), sizeless.size());
    const size_t half = sizelessEnds[sizelessEnds.size() / 2];
    const struct {
        const char* name;
        std::string bytes;
        MCCutState state;
    } cases[] = {
        {"whole", plain, MCCutState::kWhole},
        {"whole, without a file size", sizeless, MCCutState::kWhole},
        {"without a file size, cut inside a tag's head", sizeless.substr(0, half + 5),
         MCCutState::kCut},
        {"without a file size, cut inside a tag's data", sizeless.substr(0, half + 40),
         MCCutState::kCut},
        {"without a file size, cut at a tag's end", sizeless.substr(0, half), MCCutState::kWhole},
        {"cut at a tag's end, short of its file size",
         plain.substr(0, plainEnds[plainEnds.size() / 2]), MCCutState::kCut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(Name(Check(c.bytes, "flv")), Name(c.state));
    }
}

// Where each Ogg page ends.
std::vector<size_t> OggPageEnds(const std::string& bytes) {
    std::vector<size_t> ends;
    for (size_t at = 0; at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0;) {
        const size_t segments = static_cast<unsigned char>(bytes[at + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += static_cast<unsigned char>(bytes[at + 27 + i]);
        at += 27 + segments + body;
        ends.push_back(at);
    }
    return ends;
}

// An Ogg file cut just where a page ends holds whole pages only: its
// streams lacking their end-of-stream pages tell the cut.
TEST(CutFile, AnOggCutAtAPageEndLacksItsEndOfStreamPages) {
    fhtest::TempDir dir;
    const std::string bytes = Make(dir, "clip.ogv", "-c:v libtheora -c:a libvorbis");
    const std::vector<size_t> ends = OggPageEnds(bytes);
    ASSERT_GT(ends.size(), 10u);
    ASSERT_EQ(ends.back(), bytes.size());
    EXPECT_STREQ(Name(Check(bytes, "ogg")), "whole");
    for (const size_t page : {ends.size() / 2, ends.size() * 9 / 10, ends.size() - 2}) {
        SCOPED_TRACE(page);
        EXPECT_STREQ(Name(Check(bytes.substr(0, ends[page - 1]), "ogg")), "cut");
    }
}

}  // namespace
