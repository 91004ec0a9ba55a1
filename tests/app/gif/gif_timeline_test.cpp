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

}  // namespace
