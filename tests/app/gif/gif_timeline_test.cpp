#include "app/gif/gif_timeline.h"

#include <gtest/gtest.h>

#include "gif_bytes.h"
#include "support/test_media.h"

namespace {

using giftest::GifBytes;

// Display time is the sum of the delays whatever the number of images, an
// image without a control block shows for no time, and a file that ends
// before its trailer reads as cut.
TEST(GifTimeline, SumsTheDelaysAndTellsACutFile) {
    const std::string three = GifBytes(0x80)
                                  .ColourTable(0)
                                  .GraphicControl(10)
                                  .Image(-1)
                                  .Comment("still")
                                  .GraphicControl(250)
                                  .Image(1)
                                  .Image(-1)
                                  .Trailer()
                                  .bytes();
    const std::string cut = three.substr(0, three.size() - 6);
    struct Case {
        const char* name;
        std::string bytes;
        GifTimeline expected;
    };
    const Case cases[] = {
        {"three images", three, {true, 3, 260, true}},
        {"cut in the last image", cut, {true, 2, 260, false}},
        {"no trailer", three.substr(0, three.size() - 1), {true, 3, 260, false}},
        {"one image", GifBytes(0).Image(0).Trailer().bytes(), {true, 1, 0, true}},
        {"not a GIF", "PNG and more bytes than a header", {false, 0, 0, false}},
        {"empty", "", {false, 0, 0, false}},
        // Hostile blocks end the walk where they stand.
        {"global table past the end", GifBytes(0x87).Trailer().bytes(), {true, 0, 0, false}},
        {"header cut", three.substr(0, 12), {false, 0, 0, false}},
        {"sub-block longer than the rest",
         GifBytes(0).Image(-1).bytes() + "\x21\xFE\xFF" + "ab",
         {true, 1, 0, false}},
        {"extension without its terminator",
         GifBytes(0).Image(-1).bytes() + std::string("\x21\xF9\x04\x00\x0A\x00\x00", 7),
         {true, 1, 0, false}},
        {"control block too short for a delay",
         GifBytes(0).bytes() + std::string("\x21\xF9\x01\x05\x00", 5) +
             GifBytes(0).Image(-1).Trailer().bytes().substr(13),
         {true, 1, 0, true}},
        {"unknown block", GifBytes(0).Image(-1).bytes() + "\x99\x3B", {true, 1, 0, false}},
        {"image descriptor cut",
         GifBytes(0).Image(-1).bytes().substr(0, 13 + 5),
         {true, 0, 0, false}},
    };
    fhtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        giftest::WriteFile(dir.File("a.gif"), c.bytes);
        const GifTimeline read = ReadGifTimeline(dir.File("a.gif"));
        EXPECT_EQ(read.gif, c.expected.gif);
        EXPECT_EQ(read.images, c.expected.images);
        EXPECT_EQ(read.delayCs, c.expected.delayCs);
        EXPECT_EQ(read.complete, c.expected.complete);
    }
}

// The canvas is the screen grown to the far edges of the images, each side
// on its own; an image descriptor counts even when its data is cut.
TEST(GifTimeline, CanvasReachesTheImagesFarEdges) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t width;
        int64_t height;
    };
    const Case cases[] = {
        {"images inside the screen",
         GifBytes(0, 64, 48).ImageIn({0, 0, 64, 48}, 1).ImageIn({8, 8, 2, 2}).Trailer().bytes(), 64,
         48},
        {"an image a little past the screen",
         GifBytes(0, 4, 4).ImageIn({2, 3, 4, 4}).Trailer().bytes(), 6, 7},
        {"two images, each past one side",
         GifBytes(0).ImageIn({0, 0, 10, 2}).ImageIn({0, 0, 2, 10}).Trailer().bytes(), 10, 10},
        {"a huge screen", GifBytes(0, 20000, 20000).ImageIn({}).Trailer().bytes(), 20000, 20000},
        // Header and screen (13 bytes), the image's separator and descriptor.
        {"a huge image cut after its descriptor",
         GifBytes(0).ImageIn({0, 0, 20000, 20000}, 1).bytes().substr(0, 13 + 10), 20000, 20000},
        {"a tiny image far out", GifBytes(0).ImageIn({15000, 15000, 1, 1}).Trailer().bytes(), 15001,
         15001},
    };
    fhtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        giftest::WriteFile(dir.File("a.gif"), c.bytes);
        const GifTimeline read = ReadGifTimeline(dir.File("a.gif"));
        EXPECT_TRUE(read.gif);
        EXPECT_EQ(read.canvasWidth, c.width);
        EXPECT_EQ(read.canvasHeight, c.height);
    }
}

}  // namespace
