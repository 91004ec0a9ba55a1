// How a GIF job judges its source before the optimiser and its result after:
// the picture bound, the display time and the trailer.

#include "app/jobs/gif_outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "../gif/gif_bytes.h"
#include "app/gif/gif_timeline.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

using giftest::GifBytes;

// Expected text for a canvas whose width times height passes 100,000,000 pixels.
const std::wstring kTooLarge = L"错误信息：画面太大：GIF 最多只能有 1 亿像素";
const std::wstring kEndsEarly = L"错误信息：源文件提前结束";

TEST(GifSourceRefusal, RefusesPicturesBeyondTheBound) {
    struct Case {
        int64_t width;
        int64_t height;
        bool refused;
    };
    // The cases put the bound at a product above 100,000,000: 10000x10000 is exactly 100,000,000
    // and passes, 10000x10001 fails; 65535x1525 gives 99,940,875 and passes, 65535x1526 gives
    // 100,006,410 and fails. 0x0 is not refused.
    const Case cases[] = {
        {0, 0, false},        {640, 480, false},    {10000, 10000, false}, {10000, 10001, true},
        {20000, 20000, true}, {65535, 1525, false}, {65535, 1526, true},   {65535, 65535, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        GifTimeline source;
        source.gif = true;
        source.canvasWidth = c.width;
        source.canvasHeight = c.height;
        // An accepted source yields an empty string, not a message.
        EXPECT_EQ(GifSourceRefusal(source), c.refused ? kTooLarge : L"");
    }
}

TEST(GifTimeShortText, SaysShortBelowNineTenthsOfTheSource) {
    struct Case {
        int64_t outputCs;
        int64_t sourceCs;
        const wchar_t* text;  // "" when not short
    };
    // The source counts as short below nine tenths of its length: 269 of 300 cs is short, 270 is
    // not. Seconds are cut, not rounded, so 269 cs reads 2.6. A zero-length source or a longer
    // output is never short.
    const Case cases[] = {
        {150, 300, L"源文件提前结束：只读取到 1.5 秒，共 3.0 秒"},
        {0, 300, L"源文件提前结束：只读取到 0.0 秒，共 3.0 秒"},
        {269, 300, L"源文件提前结束：只读取到 2.6 秒，共 3.0 秒"},
        {270, 300, L""},
        {300, 300, L""},
        {500, 300, L""},
        {0, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outputCs) + " of " + std::to_string(c.sourceCs));
        EXPECT_EQ(GifTimeShortText(c.outputCs, c.sourceCs), c.text);
    }
}

// After a clean run: a source without its trailer was cut, whatever the
// result holds; a whole source fails only by a result that plays short.
TEST(GifRunFailure, JudgesACleanRunByTrailerAndDisplayTime) {
    // Each image carries a delay of 100 cs, so gif(3, …) plays 3.0 s and gif(1, …) 1.0 s, as the
    // expected shortfall text shows.
    const auto gif = [](int delays, bool trailer) {
        GifBytes bytes(0x80);
        bytes.ColourTable(0);
        for (int i = 0; i < delays; ++i) bytes.GraphicControl(100).Image(-1);
        if (trailer) bytes.Trailer();
        return bytes.bytes();
    };
    struct Case {
        const char* name;
        std::string source;
        std::string output;
        std::wstring failure;
    };
    const Case cases[] = {
        {"whole source, whole result", gif(3, true), gif(3, true), L""},
        {"no trailer, whole result", gif(3, false), gif(3, true), kEndsEarly},
        {"whole source, short result", gif(3, true), gif(1, true),
         kEndsEarly + L"：只读取到 1.0 秒，共 3.0 秒"},
    };
    // One directory serves every case; each case overwrites both files before the call.
    fhtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        giftest::WriteFile(dir.File("in.gif"), c.source);
        giftest::WriteFile(dir.File("out.gif"), c.output);
        // The first three arguments are the same in every case, so only the two files decide the
        // result.
        EXPECT_EQ(GifRunFailure(true, 0, GifsicleReport(), platform::Utf8ToWide(dir.File("in.gif")),
                                platform::Utf8ToWide(dir.File("out.gif"))),
                  c.failure);
    }
}

}  // namespace
