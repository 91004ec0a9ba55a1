// Which files tell that they were cut, in every container the program reads,
// and what a check costs in reads whatever the number of boxes.

#include "engine/info/cut_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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

}  // namespace
