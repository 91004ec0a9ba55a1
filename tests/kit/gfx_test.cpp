// Text layout by DT_* flags, the shared render-target drawing (text, tiles,
// nine-grids) on the recording backend, font specs and memory bitmaps.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kit/gfx/font.h"
#include "kit/gfx/recording_render.h"
#include "kit/gfx/text_layout.h"
#include "platform/utf.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// 7 pixels per character, 14 per CJK character, 18 per line: the fake
// font at size 14.
int Measure(std::wstring_view s) {
    int w = 0;
    // Characters in the two ranges count double. For example, "你好" measures 28 and "你好，" measures
    // 42, because the full-width comma lies in the second range.
    for (wchar_t c : s) w += (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF) ? 14 : 7;
    return w;
}

// An expected line: its text and the top-left corner where the layout places it.
struct Line {
    std::wstring text;
    int x;
    int y;
};

// One row of the layout table: a label, the input text with its rectangle and DT_* flags, and the
// lines expected in order.
struct LayoutCase {
    const char* what;
    const wchar_t* text;
    CRect rect;
    UINT format;
    std::vector<Line> lines;
};
// gtest finds this overload by argument-dependent lookup, so a failing row is named by its label
// instead of a byte dump of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.what;
}

class TextLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// Lays the text out with the fake measure and 18-pixel lines. The line count is asserted first so
// the loop never indexes past the result. Texts are compared as UTF-8 so that mismatches print
// readably.
TEST_P(TextLayoutTable, LinesAndPlaces) {
    const LayoutCase& c = GetParam();
    const STextLayout layout = LayoutText(c.text, c.rect, c.format, &Measure, 18);
    ASSERT_EQ(layout.lines.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(platform::WideToUtf8(layout.lines[i].text), platform::WideToUtf8(c.lines[i].text))
            << "line " << i;
        EXPECT_EQ(layout.lines[i].x, c.lines[i].x) << "line " << i;
        EXPECT_EQ(layout.lines[i].y, c.lines[i].y) << "line " << i;
    }
}

constexpr UINT kSingle = DT_SINGLELINE;

// Worked numbers for the table. "abc" is 21 by 18. Centred in 100 by 30 it starts at (100-21)/2 =
// 39 and (30-18)/2 = 6; at the right bottom of 10..110 by 10..40 it starts at 110-21 = 89 and
// 40-18 = 22. "abcd..." is 7 characters, so 49 fits in 50, and "aaa bbb" is 49 too. "ccc" centred
// in 50 sits at (50-21)/2 = 14. Two CJK characters take 28 of 30. "/home…/clip.mp4" is 14
// characters, 98 of 105.
INSTANTIATE_TEST_SUITE_P(
    Table, TextLayoutTable,
    ::testing::Values(
        LayoutCase{"left top", L"abc", CRect(0, 0, 100, 30), kSingle, {{L"abc", 0, 0}}},
        LayoutCase{"centred both ways",
                   L"abc",
                   CRect(0, 0, 100, 30),
                   kSingle | DT_CENTER | DT_VCENTER,
                   {{L"abc", 39, 6}}},
        LayoutCase{"right bottom",
                   L"abc",
                   CRect(10, 10, 110, 40),
                   kSingle | DT_RIGHT | DT_BOTTOM,
                   {{L"abc", 89, 22}}},
        LayoutCase{"line breaks are blanks in one line",
                   L"a\r\nb",
                   CRect(0, 0, 100, 30),
                   kSingle,
                   {{L"a b", 0, 0}}},
        LayoutCase{"end ellipsis",
                   L"abcdefghij",
                   CRect(0, 0, 50, 18),
                   kSingle | DT_END_ELLIPSIS,
                   {{L"abcd...", 0, 0}}},
        LayoutCase{"ellipsis drops blanks before the dots",
                   L"ab   cdefghij",
                   CRect(0, 0, 50, 18),
                   kSingle | DT_END_ELLIPSIS,
                   {{L"ab...", 0, 0}}},
        LayoutCase{"text that fits keeps its end",
                   L"abcdefg",
                   CRect(0, 0, 49, 18),
                   kSingle | DT_END_ELLIPSIS,
                   {{L"abcdefg", 0, 0}}},
        LayoutCase{"path ellipsis keeps the file name",
                   L"/home/user/videos/clip.mp4",
                   CRect(0, 0, 105, 18),
                   kSingle | DT_PATH_ELLIPSIS,
                   {{L"/home\u2026/clip.mp4", 0, 0}}},
        LayoutCase{"a last part too wide to keep loses its middle",
                   L"/tmp/abcdefghijklmnop",
                   CRect(0, 0, 70, 18),
                   kSingle | DT_PATH_ELLIPSIS,
                   {{L"abcde\u2026mnop", 0, 0}}},
        LayoutCase{"lines of their own",
                   L"one\ntwo\r\n",
                   CRect(0, 0, 100, 100),
                   0,
                   {{L"one", 0, 0}, {L"two", 0, 18}, {L"", 0, 36}}},
        LayoutCase{"word break at blanks",
                   L"aaa bbb ccc",
                   CRect(0, 0, 50, 100),
                   DT_WORDBREAK,
                   {{L"aaa bbb", 0, 0}, {L"ccc", 0, 18}}},
        LayoutCase{"centred wrapped lines",
                   L"aaa bbb ccc",
                   CRect(0, 0, 50, 100),
                   DT_WORDBREAK | DT_CENTER,
                   {{L"aaa bbb", 0, 0}, {L"ccc", 14, 18}}},
        LayoutCase{"a word wider than the line is cut",
                   L"abcdefghijkl",
                   CRect(0, 0, 35, 100),
                   DT_WORDBREAK,
                   {{L"abcde", 0, 0}, {L"fghij", 0, 18}, {L"kl", 0, 36}}},
        LayoutCase{"CJK breaks between characters",
                   L"你好世界",
                   CRect(0, 0, 30, 100),
                   DT_WORDBREAK,
                   {{L"你好", 0, 0}, {L"世界", 0, 18}}},
        LayoutCase{"closing punctuation stays with its character",
                   L"你好，世界",
                   CRect(0, 0, 30, 100),
                   DT_WORDBREAK,
                   {{L"你", 0, 0}, {L"好，", 0, 18}, {L"世界", 0, 36}}},
        LayoutCase{"narrower than one character still makes progress",
                   L"ab",
                   CRect(0, 0, 3, 100),
                   DT_WORDBREAK,
                   {{L"a", 0, 0}, {L"b", 0, 18}}},
        LayoutCase{"more lines than fit end in an ellipsis",
                   L"l1\nl2\nl3",
                   CRect(0, 0, 100, 40),
                   DT_END_ELLIPSIS,
                   {{L"l1", 0, 0}, {L"l2...", 0, 18}}},
        LayoutCase{
            "nothing for an empty text", L"", CRect(0, 0, 100, 30), kSingle | DT_CENTER, {}}));

TEST(TextLayout, CalcRectGivesTheBounds) {
    struct Case {
        const wchar_t* text;
        CRect rect;
        UINT format;
        CRect bounds;
    };
    // "aaa bbb ccc" wraps at width 50 into two lines, the wider 49. So the bounds run from 10 to
    // 59 across and 10 to 10+2*18 = 46 down. The zero rect grows to fit "bbbb", 28 by 36. Empty
    // text keeps the top-left corner with zero size.
    const Case kCases[] = {
        {L"abc", CRect(0, 0, 100, 100), kSingle | DT_CALCRECT | DT_CENTER, CRect(0, 0, 21, 18)},
        {L"aaa bbb ccc", CRect(10, 10, 60, 10), DT_WORDBREAK | DT_CALCRECT, CRect(10, 10, 59, 46)},
        {L"a\nbbbb", CRect(0, 0, 0, 0), DT_CALCRECT, CRect(0, 0, 28, 36)},
        {L"", CRect(5, 5, 50, 50), DT_CALCRECT | kSingle, CRect(5, 5, 5, 5)},
        // Measuring ignores ellipses: the caller wants the text's full size.
        {L"abcdefghij", CRect(0, 0, 20, 18), DT_CALCRECT | kSingle | DT_END_ELLIPSIS,
         CRect(0, 0, 70, 18)},
    };
    for (const Case& c : kCases) {
        const STextLayout layout = LayoutText(c.text, c.rect, c.format, &Measure, 18);
        EXPECT_EQ(layout.bounds, c.bounds) << platform::WideToUtf8(c.text);
    }
}

TEST(TextLayout, MiddleEllipsisKeepsHeadAndTail) {
    // "ab...ij" is 7 characters, exactly 49, and "abcdefg" already fits in 49 so it is kept. Width
    // 10 holds no head or tail, which leaves only the dots, 21 wide.
    EXPECT_EQ(EllipsizeMiddle(L"abcdefghij", 49, &Measure), L"ab...ij");
    EXPECT_EQ(EllipsizeMiddle(L"abcdefg", 49, &Measure), L"abcdefg");
    EXPECT_EQ(EllipsizeMiddle(L"abcdefg", 10, &Measure), L"...");
}

// A path keeps its start and its whole file name around "…"; a name too
// wide for that keeps its extension; a path that fits, to the pixel, stays
// whole. The same at 200 %, where the font and the room both double.
TEST(TextLayout, PathEllipsisKeepsTheFileName) {
    struct Case {
        const char* what;
        std::wstring path;
        int width;  // at 100 %
        std::wstring shown;
    };
    // "/home/ana/clip.mp4" is 18 characters, 126 pixels, so it fits at 126 exactly. At 125 it
    // becomes "/home/a…/clip.mp4": 17 characters, 119 pixels. One more head character would reach
    // 126 again.
    const Case kCases[] = {
        {"short path", L"/home/ana/clip.mp4", 200, L"/home/ana/clip.mp4"},
        {"exact fit", L"/home/ana/clip.mp4", 126, L"/home/ana/clip.mp4"},
        {"a pixel short", L"/home/ana/clip.mp4", 125, L"/home/a\u2026/clip.mp4"},
        {"long path keeps the name", L"/home/ana/Videos/recordings/screen-capture.mp4", 210,
         L"/home/ana/\u2026/screen-capture.mp4"},
        {"name too wide keeps its extension", L"/home/ana/screen-capture-of-the-meeting.mp4", 140,
         L"screen-c\u2026meeting.mp4"},
        {"a name alone", L"screen-capture-of-the-meeting.mp4", 140, L"screen-c\u2026meeting.mp4"},
        {"no extension", L"/tmp/abcdefghijklmnop", 70, L"abcde\u2026mnop"},
        {"a hidden name has no extension", L"/tmp/.abcdefghijklmnop", 70, L".abcd\u2026mnop"},
        {"an extension too wide", L"/tmp/a.verylongextension", 70, L"a.ver\u2026sion"},
        {"a backslash belongs to the name", L"/mnt/share/a\\b\\clip.mp4", 126,
         L"/mnt\u2026/a\\b\\clip.mp4"},
        {"a folder keeps its slash", L"/home/ana/Videos/deep/", 105, L"/home/an\u2026/deep/"},
        {"no room at all", L"/tmp/clip.mp4", 3, L"\u2026"},
    };
    for (const int scale : {100, 200}) {
        // Scaling every measure and every width by the same factor leaves each expected string
        // unchanged, so one table serves both scales.
        const TextMeasure measure = [scale](std::wstring_view s) {
            return Measure(s) * scale / 100;
        };
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale));
            const int width = c.width * scale / 100;
            const std::wstring shown = EllipsizePath(c.path, width, measure);
            EXPECT_EQ(shown, c.shown);
            // A lone "…" is 7 wide even when the room is 3, so the width bound is checked only for
            // the other results.
            if (shown != L"\u2026") {
                EXPECT_LE(measure(shown), width);
            }
        }
    }
}

// A path far longer than any screen costs about what its visible part does:
// every form is found with a few measures near the width, so the characters
// measured stay a small multiple of the text's length however it is shown
// (measuring every shorter head in turn is quadratic: billions here).
TEST(TextLayout, AHugeTextIsShortenedAndWrappedWithFewMeasures) {
    const std::wstring name(100000, L'a');
    // The name is 100000 characters, so measuring every shorter head in turn would cost about
    // 5·10⁹ characters against the bound of 16 per input character below.
    const std::wstring path = L"/tmp/" + name + L"/clip.mp4";
    struct Case {
        const char* what;
        std::wstring text;
        UINT format;
        std::wstring first;  // the first line shown
    };
    const Case kCases[] = {
        {"end ellipsis", name, kSingle | DT_END_ELLIPSIS, L"aaaaaaaaaaaaaaaaaaaaaaaaaaa..."},
        {"path ellipsis, the file name kept", path, kSingle | DT_PATH_ELLIPSIS,
         L"/tmp/aaaaaaaaaaaaaaa\u2026/clip.mp4"},
        {"path ellipsis, a last part too wide", L"/tmp/" + name + L"z", kSingle | DT_PATH_ELLIPSIS,
         L"aaaaaaaaaaaaaaa\u2026aaaaaaaaaaaaaz"},
        {"word break", path, DT_WORDBREAK, L"/tmp/aaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        size_t measured = 0;
        const TextMeasure counting = [&](std::wstring_view s) {
            measured += s.size();
            return Measure(s);
        };
        // The height of 1 << 30 leaves only the width as a limit. 210 pixels hold 30 characters:
        // 27 a's plus "..."; "/tmp/" with 15 a's, "…" and "/clip.mp4"; or "/tmp/" with 25 a's on
        // the first wrapped line.
        const STextLayout layout =
            LayoutText(c.text, CRect(0, 0, 210, 1 << 30), c.format, counting, 18);
        ASSERT_FALSE(layout.lines.empty());
        EXPECT_EQ(layout.lines.front().text, c.first);
        // The counting measure adds up the length of every string measured, so this bounds the
        // total work, not the number of calls.
        EXPECT_LE(measured, 16 * c.text.size());
    }
}

// Each test gets a fresh fake factory, a 200 by 100 recording target from it, and the size-14 face
// selected, whose widths Measure reproduces.
class RecordingTarget : public ::testing::Test {
protected:
    RecordingTarget() {
        font = factory->CreateFont(SFontDesc{L"face", 14});
        rt->SelectFont(font);
    }

    SAutoRefPtr<SFakeRenderFactory> factory =
        SAutoRefPtr<SFakeRenderFactory>::Adopt(new SFakeRenderFactory());
    SAutoRefPtr<IRenderTarget> target = factory->CreateRenderTarget(200, 100);
    // rt is a non-owning view of the same object; target holds the reference that keeps it alive
    // for the whole test.
    SRecordingRenderTarget* rt = static_cast<SRecordingRenderTarget*>(target.get());
    SAutoRefPtr<IFont> font;
};

TEST_F(RecordingTarget, DrawTextClipsAndDrawsItsLines) {
    rt->SetTextColor(RGBOPAQUE(1, 2, 3));
    CRect rect(10, 10, 60, 60);
    // The return is the text height: two wrapped lines of 18. The ops are the DrawText record, a
    // clip push to the rect, one op per line and the matching pop.
    EXPECT_EQ(rt->DrawText(L"aaa bbb ccc", rect, DT_WORDBREAK | DT_CENTER), 36);
    const auto& ops = rt->Ops();
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops[0].kind, SDrawOp::Kind::DrawText);
    EXPECT_EQ(ops[1].kind, SDrawOp::Kind::PushClip);
    EXPECT_EQ(ops[1].rect, rect);
    EXPECT_EQ(ops[2].text, L"aaa bbb");
    EXPECT_EQ(ops[2].rect, CRect(10, 10, 59, 28));
    EXPECT_EQ(ops[2].clip, rect);
    EXPECT_EQ(ops[2].color, RGBOPAQUE(1, 2, 3));
    EXPECT_EQ(ops[3].text, L"ccc");
    // "ccc" is centred in 10..60: 10 + (50-21)/2 = 24, just as the first line fills 10..59 with
    // its 49 pixels.
    EXPECT_EQ(ops[3].rect.left, 24);
    EXPECT_EQ(ops[4].kind, SDrawOp::Kind::PopClip);
    EXPECT_EQ(rt->ClipDepth(), 0u);

    rt->ClearOps();
    CRect calc(0, 0, 500, 500);
    rt->DrawText(L"你好", calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_TRUE(rt->Ops().empty()) << "measuring draws nothing";
    // With DT_CALCRECT the rect is rewritten to the text's size, 2 × 14 by 18, and nothing is
    // recorded.
    EXPECT_EQ(calc, CRect(0, 0, 28, 18));

    rt->ClearOps();
    CRect noClip(0, 0, 5, 5);
    rt->DrawText(L"x", noClip, DT_SINGLELINE | DT_NOCLIP);
    // DT_NOCLIP skips the clip push even though "x" (7 wide) overflows the 5-pixel rect.
    EXPECT_TRUE(rt->OpsOf(SDrawOp::Kind::PushClip).empty());
}

TEST_F(RecordingTarget, NineGridSlices) {
    SAutoRefPtr<IBitmap> bmp = factory->CreateBitmap();
    bmp->Init(30, 30, nullptr);
    struct Case {
        CRect dst;
        CRect dstMargin;
        std::vector<CRect> dsts;
    };
    // The first case has room for both 10-pixel margins in each direction, which gives 3 × 3
    // slices. In the second, width 12 is less than 10+10, so each side gets 6 and the centre
    // column is dropped. Height 30 still gives three rows of 10.
    const Case kCases[] = {
        {CRect(0, 0, 100, 50),
         CRect(10, 10, 10, 10),
         {CRect(0, 0, 10, 10), CRect(10, 0, 90, 10), CRect(90, 0, 100, 10), CRect(0, 10, 10, 40),
          CRect(10, 10, 90, 40), CRect(90, 10, 100, 40), CRect(0, 40, 10, 50),
          CRect(10, 40, 90, 50), CRect(90, 40, 100, 50)}},
        // Narrower than both margins: they share the room, no centre column.
        {CRect(0, 0, 12, 30),
         CRect(10, 10, 10, 10),
         {CRect(0, 0, 6, 10), CRect(6, 0, 12, 10), CRect(0, 10, 6, 20), CRect(6, 10, 12, 20),
          CRect(0, 20, 6, 30), CRect(6, 20, 12, 30)}},
    };
    for (const Case& c : kCases) {
        rt->ClearOps();
        rt->DrawBitmap9Patch(c.dst, bmp, CRect(0, 0, 30, 30), CRect(10, 10, 10, 10), c.dstMargin,
                             ExpandMode::Stretch);
        const auto draws = rt->OpsOf(SDrawOp::Kind::Bitmap);
        ASSERT_EQ(draws.size(), c.dsts.size());
        for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].rect, c.dsts[i]) << i;
        // Slices come in row order, so the first takes the source's top-left 10 by 10 and the last
        // its bottom-right 10 by 10, whatever the destination size.
        EXPECT_EQ(draws.front().src, CRect(0, 0, 10, 10));
        EXPECT_EQ(draws.back().src, CRect(20, 20, 30, 30));
    }
}

TEST_F(RecordingTarget, TiledAndNaturalBitmapsStayInsideTheirRectangle) {
    SAutoRefPtr<IBitmap> bmp = factory->CreateBitmap();
    bmp->Init(10, 10, nullptr);
    // Tiling 10-pixel copies across 25 needs three, at 0, 10 and 20. The third is drawn full size
    // to 30 and cut back to 25 by the clip.
    rt->DrawBitmapEx(CRect(0, 0, 25, 10), bmp, CRect(0, 0, 10, 10), ExpandMode::Tile);
    auto draws = rt->OpsOf(SDrawOp::Kind::Bitmap);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].rect, CRect(20, 0, 30, 10));
    EXPECT_EQ(draws[2].clip, CRect(0, 0, 25, 10));

    rt->ClearOps();
    // Natural mode draws the bitmap at its own 10 by 10 from the rect's top-left and leaves the
    // clip to cut it down to 3 by 3.
    rt->DrawBitmapEx(CRect(5, 5, 8, 8), bmp, CRect(0, 0, 10, 10), ExpandMode::Natural);
    draws = rt->OpsOf(SDrawOp::Kind::Bitmap);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rect, CRect(5, 5, 15, 15));
    EXPECT_EQ(draws[0].clip, CRect(5, 5, 8, 8));
}

TEST(FontSpec, ParsesAndResolvesAtScale) {
    // Keys and values are split at commas and colons, and blanks around the parts are ignored.
    const auto spec = ParseFontSpec(L"face:宋体, size:12 ,bold:1,underline:0");
    ASSERT_TRUE(spec);
    // Size 12 at 150 % scale gives 18. The face named in the spec wins over the default face.
    const SFontDesc desc = ResolveFontSpec(*spec, L"微软雅黑", 14, 150);
    EXPECT_EQ(desc.face, L"宋体");
    EXPECT_EQ(desc.size, 18);
    EXPECT_TRUE(desc.bold);
    EXPECT_FALSE(desc.underline);

    // "adding" adds 2 to the default size of 14, then 200 % gives 32. With no face given the
    // default face is kept.
    const auto adding = ParseFontSpec(L"adding:2,italic:1");
    ASSERT_TRUE(adding);
    const SFontDesc d2 = ResolveFontSpec(*adding, L"微软雅黑", 14, 200);
    EXPECT_EQ(d2.face, L"微软雅黑");
    EXPECT_EQ(d2.size, 32);
    EXPECT_TRUE(d2.italic);

    // Rejected are: a key with no value, a size that is not a number, a zero size, an unknown key
    // and an empty face.
    for (const wchar_t* bad : {L"size", L"size:big", L"size:0", L"colour:red", L"face:"}) {
        EXPECT_FALSE(ParseFontSpec(bad)) << platform::WideToUtf8(bad);
    }
    // An empty spec parses.
    EXPECT_TRUE(ParseFontSpec(L""));
}

TEST(MemBitmap, DecodesPixmapsAndScales) {
    // The plain-text form with a comment line: values of 255 0 0 come back as 0xFFFF0000, alpha
    // full and red in the third byte.
    const std::string p3 = "P3\n# two pixels\n2 1\n255\n255 0 0  0 0 255\n";
    SMemBitmap bmp;
    ASSERT_EQ(bmp.LoadFromMemory(p3.data(), p3.size()), S_OK);
    EXPECT_EQ(bmp.Size(), CSize(2, 1));
    EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(bmp.Pixel(1, 0), 0xFF0000FFu);

    const std::string p6 = EncodePixmap(2, 1, {0xFF00FF00u, 0xFF123456u});
    ASSERT_EQ(bmp.LoadFromMemory(p6.data(), p6.size()), S_OK);
    EXPECT_EQ(bmp.Pixel(1, 0), 0xFF123456u);
    // Scaling 2 by 1 up to 4 by 2 keeps the right half the colour of the right source pixel,
    // checked at the far corner.
    const auto scaled = bmp.Scale(4, 2, FilterLevel::High);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->Size(), CSize(4, 2));
    EXPECT_EQ(static_cast<SMemBitmap*>(scaled.get())->Pixel(3, 1), 0xFF123456u);

    // A truncated binary body, a header that is not a pixmap and a negative width each fail. They
    // also empty a bitmap that held a good image before.
    for (const std::string& bad : {std::string("P6\n2 1\n255\n\x01"), std::string("GIF89a"),
                                   std::string("P3\n-1 1\n255\n")}) {
        EXPECT_EQ(bmp.LoadFromMemory(bad.data(), bad.size()), E_FAIL);
        EXPECT_TRUE(bmp.IsEmpty());
    }
}

}  // namespace
