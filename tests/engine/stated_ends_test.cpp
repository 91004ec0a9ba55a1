// What a container states about its ends where FFmpeg does not tell: an
// uncompressed SWF's frame count, and whether an Ogg file's streams closed,
// on real files and on bytes that break every size they state.

#include "engine/info/stated_ends.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/info/byte_source.h"
#include "support/test_media.h"

namespace {

class MemoryBytes final : public MCByteSource {
public:
    explicit MemoryBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, unsigned char* bytes, size_t count) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        std::memcpy(bytes, bytes_.data() + offset, count);
        return true;
    }

private:
    std::string bytes_;
};

std::string Made(const fhtest::TempDir& dir, const std::string& name, const std::string& options) {
    const std::string path = dir.File(name);
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x64:rate=25 -f lavfi -i "
        "sine=sample_rate=48000 -t 4 " +
        options + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Junk(size_t size) {
    std::mt19937 random(7);
    std::string bytes;
    while (bytes.size() < size) bytes.push_back(static_cast<char>(random() & 0xFF));
    return bytes;
}

const char* Name(MCOggEnds ends) {
    switch (ends) {
        case MCOggEnds::kClosed:
            return "closed";
        case MCOggEnds::kOpen:
            return "open";
        case MCOggEnds::kNotKnown:
            return "not known";
    }
    return "?";
}

// A whole file's streams are closed; one cut anywhere, even inside its last
// end page, or with zeros or junk in place of its end, has a stream open;
// bytes with no page are not known, and no stated size leads outside them.
TEST(StatedEnds, AnOggStreamIsClosedOnlyByAWholeEndPage) {
    fhtest::TempDir dir;
    const std::string ogg = Made(dir, "clip.ogv", "-c:v libtheora -c:a libvorbis");
    ASSERT_FALSE(ogg.empty());
    const size_t cut = ogg.size() * 93 / 100;
    std::string brokenHead = ogg.substr(0, cut) + "OggS";
    brokenHead += std::string(1, '\0') + std::string(21, '\x7F') + std::string(1, '\xFF');
    const struct {
        const char* name;
        std::string bytes;
        MCOggEnds ends;
    } cases[] = {
        {"whole", ogg, MCOggEnds::kClosed},
        {"cut at 99.9 %", ogg.substr(0, ogg.size() * 999 / 1000), MCOggEnds::kOpen},
        {"cut at 50 %", ogg.substr(0, ogg.size() / 2), MCOggEnds::kOpen},
        {"zeros after 93 %", ogg.substr(0, cut) + std::string(ogg.size() - cut, '\0'),
         MCOggEnds::kOpen},
        {"junk after 93 %", ogg.substr(0, cut) + Junk(ogg.size() - cut), MCOggEnds::kOpen},
        {"a page head whose segments run past the end", brokenHead, MCOggEnds::kOpen},
        {"junk alone", Junk(4096), MCOggEnds::kNotKnown},
        {"nothing", "", MCOggEnds::kNotKnown},
        {"a signature alone", "OggS", MCOggEnds::kNotKnown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBytes source(c.bytes);
        EXPECT_STREQ(Name(MCOggStreamEnds(source)), Name(c.ends));
    }
}

// The frame count over the frame rate, from the header alone; a compressed
// file or a header that breaks its sizes states nothing.
TEST(StatedEnds, AnSwfStatesItsPictures) {
    fhtest::TempDir dir;
    const std::string swf = Made(dir, "clip.swf", "-c:v flv1 -c:a mp3 -ar 44100");
    ASSERT_GT(swf.size(), 20u);
    std::string compressed = swf;
    compressed[0] = 'C';
    std::string noRate = swf;
    // The rectangle's width in bits, then the rate after it.
    const size_t rateAt = 8 + (5 + 4 * (static_cast<unsigned char>(swf[8]) >> 3) + 7) / 8;
    noRate[rateAt] = noRate[rateAt + 1] = '\0';
    std::string wideRectangle = swf.substr(0, 9);
    wideRectangle[8] = '\xF8';  // 31-bit values: the rate lies past these bytes
    const struct {
        const char* name;
        std::string bytes;
        int64_t us;
    } cases[] = {
        {"whole", swf, 4000000},
        {"cut to its header", swf.substr(0, 40), 4000000},
        {"compressed", compressed, -1},
        {"no rate", noRate, -1},
        {"a rectangle wider than the bytes", wideRectangle, -1},
        {"a signature alone", "FWS", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBytes source(c.bytes);
        EXPECT_EQ(MCSwfStatedUs(source), c.us);
    }
}

}  // namespace
