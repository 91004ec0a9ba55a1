#include "app/gif/gif_args.h"

#include <gtest/gtest.h>

#include "gif_bytes.h"
#include "support/test_media.h"

namespace {

using giftest::GifBytes;

struct ColourCase {
    int tableBits;
    int level;
    int colours;  // 0: no option
};

TEST(GifColourCount, FollowsTheTableSizeAndTheLevel) {
    const ColourCase cases[] = {
        {7, 85, 32},  {7, 65, 64}, {7, 25, 128}, {7, 0, 0},     //
        {6, 85, 32},  {6, 65, 32}, {6, 25, 64},  {6, 0, 0},     //
        {5, 85, 32},  {5, 65, 32}, {5, 25, 32},  {5, 0, 0},     //
        {4, 85, 0},   {4, 65, 0},  {4, 25, 0},   {4, 0, 0},     //
        {0, 85, 0},   {2, 100, 0},                              //
        {7, 76, 32},  {7, 75, 64}, {7, 51, 64},  {7, 50, 128},  // level edges
        {7, 11, 128}, {7, 10, 0},                               //
    };
    for (const ColourCase& c : cases) {
        EXPECT_EQ(GifColourCount(c.tableBits, c.level), c.colours)
            << "N " << c.tableBits << " level " << c.level;
    }
}

TEST(GifResizeText, ScalesTruncatesAndNeverGivesZero) {
    EXPECT_EQ(GifResizeText(100, 50, 10), "10x5");
    EXPECT_EQ(GifResizeText(5, 5, 10), "1x1");
    EXPECT_EQ(GifResizeText(64, 48, 50), "32x24");
    EXPECT_EQ(GifResizeText(199, 99, 50), "99x49");
    EXPECT_EQ(GifResizeText(640, 480, 100), "640x480");
}

struct UnpackCase {
    int width;
    int height;
    uint64_t frames;
    bool unpack;
};

TEST(GifUnpackFrames, OnlyBelowTwoToTheThirtyPixels) {
    const UnpackCase cases[] = {
        {500, 400, 5000, true},              // 10^9 pixels
        {500, 400, 6000, false},             // 1.2 × 10^9
        {500, 400, 0, false},                // unknown frame count
        {1, 1, (1u << 30) - 1, true},        //
        {1, 1, 1u << 30, false},             // frame count itself too high
        {32768, 32768, 1, false},            // exactly 2^30 pixels
        {32768, 32767, 1, true},             //
        {2147483647, 2147483647, 4, false},  // product beyond 64 bits
        {0, 0, 12, true},
    };
    for (const UnpackCase& c : cases) {
        EXPECT_EQ(GifUnpackFrames(c.width, c.height, c.frames), c.unpack)
            << c.width << "x" << c.height << " × " << c.frames;
    }
}

struct ArgsCase {
    GifSource source;
    int tableBits;
    CompressParam settings;
    std::vector<std::string> expected;
};

CompressParam Settings(int pixscale, int level) {
    CompressParam settings;
    settings.pixscale = pixscale;
    settings.compresslevel = level;
    settings.format = L"gif";
    return settings;
}

TEST(BuildGifsicleArgs, GivesTheFourCommandLines) {
    const std::wstring out = L"/out/动画 ✓.gif";
    const std::string outUtf8 = "/out/动画 ✓.gif";
    // A vector: GCC 12 at -O3 warns falsely (-Wmaybe-uninitialized) on an
    // array of these.
    const std::vector<ArgsCase> cases = {
        {{L"/in/a.gif", 500, 400, 6000},
         7,
         Settings(50, 0),
         {"gifsicle", "--resize", "250x200", "/in/a.gif", "-O3", "-o", outUtf8}},
        {{L"/in/a.gif", 500, 400, 5000},
         4,
         Settings(50, 85),
         {"gifsicle", "-U", "--resize", "250x200", "/in/a.gif", "-O3", "-o", outUtf8}},
        {{L"/in/-a b.gif", 100, 50, 0},
         7,
         Settings(10, 65),
         {"gifsicle", "--resize", "10x5", "/in/-a b.gif", "--colors=64", "-O3", "-o", outUtf8}},
        {{L"/in/a.gif", 64, 48, 12},
         7,
         Settings(50, 85),
         {"gifsicle", "-U", "--resize", "32x24", "/in/a.gif", "--colors=32", "-O3", "-o", outUtf8}},
    };
    for (const ArgsCase& c : cases) {
        EXPECT_EQ(BuildGifsicleArgs(c.source, c.settings, c.tableBits, out), c.expected);
    }
}

class GifColourTableBitsTest : public ::testing::Test {
protected:
    int BitsOf(const std::string& bytes, const std::string& name = "t.gif") {
        const std::string path = dir.File(name);
        giftest::WriteFile(path, bytes);
        return ReadGifColourTableBits(path);
    }
    fhtest::TempDir dir;
};

TEST_F(GifColourTableBitsTest, GlobalTableGivesItsSizeField) {
    EXPECT_EQ(BitsOf(GifBytes(0x80 | 3).ColourTable(3).Image(-1).Trailer().bytes()), 3);
    EXPECT_EQ(BitsOf(GifBytes(0xF7).ColourTable(7).Image(-1).Trailer().bytes()), 7);
    // A larger local table does not count while a global one exists.
    EXPECT_EQ(BitsOf(GifBytes(0x80 | 2).ColourTable(2).Image(7).Trailer().bytes()), 2);
}

TEST_F(GifColourTableBitsTest, WithoutGlobalTableTheLargestLocalTableCounts) {
    // The size field of a missing global table says nothing: 0 here would
    // otherwise mean "2 colours" and skip the reduction of a 256-colour GIF.
    const std::string localOnly = GifBytes(0x00)
                                      .GraphicControl()
                                      .Image(2)
                                      .Comment("frame two")
                                      .GraphicControl()
                                      .Image(7)
                                      .Image(-1)
                                      .Trailer()
                                      .bytes();
    EXPECT_EQ(BitsOf(localOnly), 7);
    EXPECT_EQ(BuildGifsicleArgs({L"/in/a.gif", 64, 48, 0}, Settings(100, 85), BitsOf(localOnly),
                                L"/out/a.gif")[4],
              "--colors=32");
    // Stale size bits 7 with small local tables: no reduction is needed.
    EXPECT_EQ(BitsOf(GifBytes(0x07).Image(2).Image(3).Trailer().bytes()), 3);
}

TEST_F(GifColourTableBitsTest, UnknownTablesReadAsSeven) {
    EXPECT_EQ(ReadGifColourTableBits(dir.File("missing.gif")), 7);
    EXPECT_EQ(BitsOf("GIF89a\x01\x00\x01"), 7);                           // shorter than 11 bytes
    EXPECT_EQ(BitsOf(std::string("GIF89a\x01\x00\x01\x00\x83", 11)), 3);  // exactly 11
    EXPECT_EQ(BitsOf(GifBytes(0x00).Image(-1).Trailer().bytes()), 7);     // no table at all
}

TEST_F(GifColourTableBitsTest, DamagedBlocksEndTheWalkSafely) {
    const std::string twoImages = GifBytes(0x00).Image(3).Image(6).Trailer().bytes();
    // Cut inside the second image's colour table: the first table still counts.
    const size_t secondTable = twoImages.size() - 1 /*trailer*/ - 5 /*data*/ - 3 * 128;
    EXPECT_EQ(BitsOf(twoImages.substr(0, secondTable + 10)), 6);
    EXPECT_EQ(BitsOf(twoImages.substr(0, secondTable - 4)), 3);  // cut in its descriptor
    // An unknown block byte ends the walk.
    EXPECT_EQ(BitsOf(GifBytes(0x00).Image(4).bytes() + "\x99" + GifBytes(0).bytes()), 4);
    // A sub-block length running past the end of the file.
    EXPECT_EQ(BitsOf(GifBytes(0x00).Image(5).bytes() + "\x21\xFE\xFFshort"), 5);
}

TEST_F(GifColourTableBitsTest, ReadsNonAsciiNames) {
    EXPECT_EQ(BitsOf(GifBytes(0x80 | 5).ColourTable(5).Image(-1).Trailer().bytes(), "动画 ✓.gif"),
              5);
}

}  // namespace
