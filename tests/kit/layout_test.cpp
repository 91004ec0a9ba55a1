// The layout engine: pos strings to rectangles at several scales, linear
// layouts, content sizes and relayout on change.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "kit/layout/pos_grammar.h"
#include "kit/layout/scale_steps.h"
#include "kit/wnd/swindow.h"
#include "platform/utf.h"
#include "tests/kit/kit_app_fixture.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// Layout tests read unit-less numbers as dp, like the program.
class LayoutFixture : public kittest::AppFixture {
protected:
    // SetDefaultUnit is static, so the unit chosen here is shared by every window built anywhere
    // in the test program.
    LayoutFixture() { SLayoutSize::SetDefaultUnit(LayoutUnit::dp); }
    // Sets the shared default back to px so that tests outside this fixture still read unit-less
    // numbers as px.
    ~LayoutFixture() override { SLayoutSize::SetDefaultUnit(LayoutUnit::px); }

    // Adopt takes over the reference of the new window, so the returned pointer owns it.
    static SAutoRefPtr<SWindow> NewWindow() { return SAutoRefPtr<SWindow>::Adopt(new SWindow()); }

    // A child of `parent` built from attributes.
    static SWindow* AddChild(SWindow* parent, const std::wstring& attributes) {
        SWindow* child = parent->CreateChildrenFromXml(L"<window " + attributes + L"/>");
        // Reports the failing attributes in readable form; the result, null or not, is returned as
        // is.
        EXPECT_NE(child, nullptr) << platform::WideToUtf8(attributes);
        return child;
    }
};

struct PosCase {
    const wchar_t* pos;  // empty: no pos attribute
    const wchar_t* size;
    const wchar_t* offset;
    int scale;
    // In the coordinates the parent is moved in, so it includes the parent's (10,20) origin.
    CRect expected;
};
// Lets gtest name a failing case by its pos, size and scale.
void PrintTo(const PosCase& c, std::ostream* os) {
    *os << "pos=\"" << platform::WideToUtf8(c.pos) << "\" size=\"" << platform::WideToUtf8(c.size)
        << "\" @" << c.scale;
}

// Each PosCase runs in a fresh LayoutFixture, so each gets its own application and dp default.
class PosTable : public LayoutFixture, public ::testing::WithParamInterface<PosCase> {};

// The parent is 400x300 at (10,20); the previous sibling sits at "20,30"
// with size "100,40", the next one at "-110,-50" with the same size.
TEST_P(PosTable, StringsToRectangles) {
    const PosCase& c = GetParam();
    SAutoRefPtr<SWindow> parent = NewWindow();
    AddChild(parent, L"name=\"prev\" pos=\"20,30\" size=\"100,40\"");
    std::wstring attributes = L"name=\"probe\"";
    // An empty field leaves its attribute out entirely rather than setting it to an empty string.
    if (*c.pos) attributes += std::wstring(L" pos=\"") + c.pos + L"\"";
    if (*c.size) attributes += std::wstring(L" size=\"") + c.size + L"\"";
    if (*c.offset) attributes += std::wstring(L" offset=\"") + c.offset + L"\"";
    SWindow* probe = AddChild(parent, attributes);
    AddChild(parent, L"name=\"next\" pos=\"-110,-50\" size=\"100,40\"");
    // The scale is sent before the move, so the layout done by Move already uses it; dp values
    // scale, px values do not.
    parent->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(c.scale));
    parent->Move(CRect(10, 20, 410, 320));
    EXPECT_EQ(probe->GetWindowRect(), c.expected);
}

// Worked cases: "5,5" with size 50,20 at 150 gives 5 * 1.5 = 7.5, rounded to 8, so 18,28 and a
// 75x30 box. "[10,0" takes the previous sibling's right edge, 10 + 20 + 100 = 130, plus 10, which
// is 140. "]10,]5" sits 10 left of and 5 above the next sibling's corner at 300,270. "|0,|0" with
// offset -0.5 moves back from the centre 210,170 by half its own size. In "100,0,50,10" the right
// edge falls left of the left one, so the width collapses to zero.
INSTANTIATE_TEST_SUITE_P(
    Table, PosTable,
    ::testing::Values(PosCase{L"0,0,-0,-0", L"", L"", 100, CRect(10, 20, 410, 320)},
                      PosCase{L"0,0,-0,-0", L"", L"", 200, CRect(10, 20, 410, 320)},
                      PosCase{L"5,5", L"50,20", L"", 100, CRect(15, 25, 65, 45)},
                      PosCase{L"5,5", L"50,20", L"", 150, CRect(18, 28, 93, 58)},
                      PosCase{L"5,5", L"50,20", L"", 200, CRect(20, 30, 120, 70)},
                      PosCase{L"5px,5px", L"50px,20px", L"", 200, CRect(15, 25, 65, 45)},
                      PosCase{L"-0,-0", L"50,20", L"", 100, CRect(410, 320, 460, 340)},
                      PosCase{L"-242,-186", L"50,20", L"", 100, CRect(168, 134, 218, 154)},
                      PosCase{L"|0,|0", L"50,20", L"-0.5,-0.5", 100, CRect(185, 160, 235, 180)},
                      PosCase{L"|0,|0", L"50,20", L"-0.5,-0.5", 200, CRect(160, 150, 260, 190)},
                      PosCase{L"|-10,|-10", L"50,20", L"", 100, CRect(200, 160, 250, 180)},
                      PosCase{L"[10,0", L"50,20", L"", 100, CRect(140, 20, 190, 40)},
                      PosCase{L"[10,0", L"50,20", L"", 150, CRect(205, 20, 280, 50)},
                      PosCase{L"[10,0", L"50,20", L"", 200, CRect(270, 20, 370, 60)},
                      PosCase{L"[10,|0", L"50,20", L"", 100, CRect(140, 170, 190, 190)},
                      PosCase{L"145,[15", L"50,20", L"", 100, CRect(155, 105, 205, 125)},
                      PosCase{L"145,[15", L"50,20", L"", 150, CRect(228, 148, 303, 178)},
                      PosCase{L"{0,{0", L"50,20", L"", 100, CRect(30, 50, 80, 70)},
                      PosCase{L"]10,]5", L"50,20", L"", 100, CRect(290, 265, 340, 285)},
                      PosCase{L"]10,]5", L"50,20", L"", 200, CRect(170, 210, 270, 250)},
                      PosCase{L"}0,}0", L"50,20", L"", 100, CRect(400, 310, 450, 330)},
                      PosCase{L"0,0,-0,41", L"", L"", 100, CRect(10, 20, 410, 61)},
                      PosCase{L"0,0,-0,41", L"", L"", 150, CRect(10, 20, 410, 82)},
                      PosCase{L"100,0,50,10", L"", L"", 100, CRect(110, 20, 110, 30)},
                      PosCase{L"5,5", L"-2,-2", L"", 100, CRect(15, 25, 410, 320)},
                      PosCase{L"", L"", L"", 100, CRect(10, 20, 410, 320)},
                      PosCase{L"", L"50,20", L"", 150, CRect(10, 20, 85, 50)}));

// Wrong counts (1, 3 or 5 values), doubled signs, letters, an unknown unit and the empty string
// all parse to nullopt.
TEST(PosGrammar, RejectsWhatItCannotRead) {
    for (const wchar_t* bad :
         {L"1,2,3", L"1", L"--1,0", L"-+1,0", L"a,b", L"[x,0", L"1,2,3,4,5", L"10em,0", L""}) {
        EXPECT_EQ(ParsePos(bad), std::nullopt) << platform::WideToUtf8(bad);
    }
    // A reference prefix and a unit suffix can be mixed in one pos; the value keeps its sign after
    // the prefix.
    const auto pos = ParsePos(L"|-10,[5px");
    ASSERT_TRUE(pos);
    EXPECT_EQ((*pos)[0].ref, PosRef::Center);
    EXPECT_EQ((*pos)[0].value.GetSize(), -10.0f);
    EXPECT_EQ((*pos)[1].ref, PosRef::PrevFar);
    EXPECT_EQ((*pos)[1].value, SLayoutSize(5, LayoutUnit::px));
}

TEST(ScaleSteps, LargestStepNotAbove) {
    const std::pair<int, int> kCases[] = {{-5, 100},  {0, 100},   {99, 100},  {124, 100},
                                          {125, 125}, {149, 125}, {150, 150}, {199, 175},
                                          {299, 275}, {300, 300}, {350, 300}};
    // The cases fit steps of 25 from 100 up to 300, with values below 100 giving 100 and values
    // above 300 giving 300.
    for (const auto& [percent, step] : kCases) EXPECT_EQ(ScaleStep(percent), step) << percent;
}

using Layout = LayoutFixture;

TEST_F(Layout, VerticalFlowWithWeightsGravityAndExtend) {
    SAutoRefPtr<SWindow> box = NewWindow();
    box->SetAttribute(L"layout", L"vbox", TRUE);
    box->SetAttribute(L"gravity", L"center", TRUE);
    SWindow* a = AddChild(box, L"size=\"-2,50\"");
    SWindow* b = AddChild(box, L"size=\"40,0\" weight=\"1\"");
    SWindow* c = AddChild(box, L"size=\"60,30\" weight=\"2\" extend=\"0,10\"");
    SWindow* hidden = AddChild(box, L"size=\"10,10\" visible=\"0\"");
    // a takes 50, and c's extend adds 10 above and below it. The rest, 300 - 50 - 20 - 30 = 200,
    // is shared by weight 1:2 on top of each child's own height (0 for b, 30 for c).
    box->Move(CRect(0, 0, 100, 300));
    EXPECT_EQ(a->GetWindowRect(), CRect(0, 0, 100, 50));
    // b gets 200 / 3 = 66 after truncation; centre gravity puts its 40 width at (100 - 40) / 2 =
    // 30.
    EXPECT_EQ(b->GetWindowRect(), CRect(30, 50, 70, 116));
    // The last weighted child takes what rounding leaves: 200 = 66 + 134.
    EXPECT_EQ(c->GetWindowRect(), CRect(20, 126, 80, 290));
    // A hidden child gets an empty rectangle and takes no room, as c's bottom at 300 - 10 shows.
    EXPECT_TRUE(hidden->GetWindowRect().IsRectNull());
    // Hiding a child gives its room to the weighted ones at once.
    a->SetVisible(FALSE, TRUE);
    // Without a, the share is 300 - 20 - 30 = 250, so b gets 250 / 3 = 83 and starts at the top.
    EXPECT_EQ(b->GetWindowRect(), CRect(30, 0, 70, 83));
}

// Content that wraps like text: 300 wide on one line of 10, taller when
// narrower.
class WrappingContent : public SWindow {
public:
    CSize GetDesiredSize(int widthHint, int) override {
        const int width = widthHint < 0 ? 300 : widthHint;
        // Ceiling division: at width 100, the 300 units need (300 + 99) / 100 = 3 lines; a width
        // of zero or less counts as one line.
        const int lines = width <= 0 ? 1 : (300 + width - 1) / width;
        return CSize(std::min(width, 300), lines * 10);
    }
};

// A child of fixed width is measured at that width, so a wrapping line gets
// the height of all its lines and the siblings after it keep theirs.
TEST_F(Layout, FixedWidthChildIsMeasuredAtItsWidth) {
    SAutoRefPtr<SWindow> box = NewWindow();
    box->SetAttribute(L"layout", L"vbox", TRUE);
    SAutoRefPtr<SWindow> line = SAutoRefPtr<SWindow>::Adopt(new WrappingContent());
    box->InsertChild(line);
    line->SetAttribute(L"size", L"100,-1", TRUE);
    SWindow* after = AddChild(box, L"size=\"50,10\"");
    box->Move(CRect(0, 0, 400, 200));
    // 100 wide gives 3 lines of 10, so 30 high, and the next sibling starts at 30.
    EXPECT_EQ(line->GetWindowRect(), CRect(0, 0, 100, 30));
    EXPECT_EQ(after->GetWindowRect(), CRect(0, 30, 50, 40));
}

TEST_F(Layout, HorizontalFlowStretchesAndAlignsToTheBottom) {
    SAutoRefPtr<SWindow> box = NewWindow();
    box->SetAttribute(L"layout", L"hbox", TRUE);
    // A horizontal flow takes only vertical gravity values.
    EXPECT_EQ(box->SetAttribute(L"gravity", L"right", TRUE), E_INVALIDARG);
    EXPECT_EQ(box->SetAttribute(L"gravity", L"bottom", TRUE), S_OK);
    SWindow* x = AddChild(box, L"size=\"50,-2\"");
    SWindow* y = AddChild(box, L"size=\"-2,40\"");
    SWindow* z = AddChild(box, L"size=\"30,30\" extend=\"5\"");
    box->Move(CRect(0, 0, 300, 100));
    EXPECT_EQ(x->GetWindowRect(), CRect(0, 0, 50, 100));
    // -2 along the flow takes what the others leave: 300 - 50 - (30 + 5 + 5) = 210. Bottom gravity
    // puts its 40 height at 100 - 40 = 60.
    EXPECT_EQ(y->GetWindowRect(), CRect(50, 60, 260, 100));
    // extend 5 on every side: 5 past y's right edge and 5 above the bottom.
    EXPECT_EQ(z->GetWindowRect(), CRect(265, 65, 295, 95));
    // Switching the layout places the children by the new rules at once.
    EXPECT_EQ(box->SetAttribute(L"layout", L"vbox", FALSE), S_FALSE);
    // Now vertical, the -2 height takes what is left: 100 - 40 (y) - 40 (z with its extend) = 20.
    EXPECT_EQ(x->GetWindowRect(), CRect(0, 0, 50, 20));
    EXPECT_EQ(box->SetAttribute(L"layout", L"grid", FALSE), E_INVALIDARG);
}

TEST_F(Layout, ContentSizesOfPlainAndLinearContainers) {
    SAutoRefPtr<SWindow> top = NewWindow();
    // With no size, plain follows its children's extent: the first spans 10..40 by 10..30, the
    // second 10..30 by 0..10, so the content is 40x30.
    SWindow* plain = AddChild(top, L"pos=\"0,0\" padding=\"5\" margin=\"2\"");
    AddChild(plain, L"pos=\"10,10\" size=\"30,20\"");
    AddChild(plain, L"pos=\"-10,0\" size=\"20,10\"");  // counts as 10 in from the left
    SWindow* flow = AddChild(top, L"pos=\"0,[0\" layout=\"vbox\"");
    AddChild(flow, L"size=\"30,20\"");
    AddChild(flow, L"size=\"50,10\" extend=\"2\"");
    top->Move(CRect(0, 0, 500, 500));
    // 40x30 of children, 5 of padding and 2 of margin on each side.
    EXPECT_EQ(plain->GetWindowRect(), CRect(0, 0, 54, 44));
    // flow sits at plain's bottom edge. Its width is the widest child with extend, 50 + 2 + 2 =
    // 54, and its height is 20 + 10 + 4 = 34.
    EXPECT_EQ(flow->GetWindowRect(), CRect(0, 44, 54, 78));
    // 2 of margin, 5 of padding and the child's own 10 put its corner at 17,17.
    EXPECT_EQ(plain->GetFirstChild()->GetWindowRect(), CRect(17, 17, 47, 37));
}

TEST_F(Layout, ChangesLayOutAgainUpToTheFirstFixedSize) {
    SAutoRefPtr<SWindow> top = NewWindow();
    SWindow* wrapper = AddChild(top, L"pos=\"10,10\"");
    SWindow* inner = AddChild(wrapper, L"pos=\"0,0\" size=\"30,20\"");
    SWindow* after = AddChild(top, L"pos=\"[5,10\" size=\"10,10\"");
    top->Move(CRect(0, 0, 200, 200));
    EXPECT_EQ(wrapper->GetWindowRect(), CRect(10, 10, 40, 30));
    EXPECT_EQ(after->GetWindowRect(), CRect(45, 10, 55, 20));
    // The wrapper has no size of its own, so it grows with inner, and after, placed off the
    // wrapper's right edge, moves by the same 30.
    EXPECT_EQ(inner->SetAttribute(L"size", L"60,20", FALSE), S_OK);
    EXPECT_EQ(inner->GetWindowRect(), CRect(10, 10, 70, 30));
    EXPECT_EQ(wrapper->GetWindowRect(), CRect(10, 10, 70, 30));
    EXPECT_EQ(after->GetWindowRect(), CRect(75, 10, 85, 20));
    // A three-value pos and a negative weight are both refused with E_INVALIDARG.
    EXPECT_EQ(inner->SetAttribute(L"pos", L"1,2,3", FALSE), E_INVALIDARG);
    EXPECT_EQ(inner->SetAttribute(L"weight", L"-1", FALSE), E_INVALIDARG);
    // A window added later takes its place at once.
    SWindow* late = AddChild(top, L"pos=\"-20,-20\" size=\"20,20\"");
    // -20,-20 counts from the right and bottom of the 200x200 top, giving 180,180.
    EXPECT_EQ(late->GetWindowRect(), CRect(180, 180, 200, 200));
}

TEST_F(Layout, ChangeInsideAContainerThatKeepsItsSizeStillLaysItOut) {
    // The row's height follows its content, its width is fixed: a wider
    // child leaves the row's size alone but moves the child after it.
    SAutoRefPtr<SWindow> top = NewWindow();
    // The fixed 200 stops the growth at the row; its children are still laid out again.
    SWindow* row = AddChild(top, L"pos=\"0,0\" size=\"200,-1\" layout=\"hbox\"");
    SWindow* grow = AddChild(row, L"size=\"30,20\"");
    SWindow* next = AddChild(row, L"size=\"10,20\"");
    top->Move(CRect(0, 0, 300, 300));
    ASSERT_EQ(row->GetWindowRect(), CRect(0, 0, 200, 20));
    ASSERT_EQ(next->GetWindowRect(), CRect(30, 0, 40, 20));
    EXPECT_EQ(grow->SetAttribute(L"size", L"60,20", FALSE), S_OK);
    EXPECT_EQ(row->GetWindowRect(), CRect(0, 0, 200, 20));
    EXPECT_EQ(grow->GetWindowRect(), CRect(0, 0, 60, 20));
    // next follows grow's new right edge at 60, while the row keeps 200x20.
    EXPECT_EQ(next->GetWindowRect(), CRect(60, 0, 70, 20));
}

// Measures its text as 10 wide a character and one line of 10 high, so
// layouts can follow text without a renderer.
class TextSized : public SWindow {
public:
    CSize GetDesiredSize(int, int) override {
        // 10 per character and zero height for empty text, so an empty label has no size at all.
        const int length = static_cast<int>(GetWindowText().size());
        return CSize(length * 10, length > 0 ? 10 : 0);
    }
};

// Labels whose size follows their text are often laid out while still
// empty: a text set later must give them their size.
TEST_F(Layout, ATextSetLaterSizesAWindowThatFollowsItsText) {
    SAutoRefPtr<SWindow> top = NewWindow();
    SWindow* row = AddChild(top, L"pos=\"0,0\" size=\"200,30\" layout=\"hbox\"");
    const auto addText = [&](const wchar_t* size, const wchar_t* weight) {
        auto text = SAutoRefPtr<SWindow>::Adopt(new TextSized());
        row->InsertChild(text);
        text->SetAttribute(L"size", size, TRUE);
        if (weight) text->SetAttribute(L"weight", weight, TRUE);
        return text.get();
    };
    SWindow* status = addText(L"-1,-1", nullptr);  // as wide as its text
    SWindow* fill = addText(L"0,-1", L"1");        // the rest, as high as its text
    SWindow* after = AddChild(row, L"size=\"20,20\"");
    top->Move(CRect(0, 0, 300, 300));
    // Laid out while empty, both start at zero in the direction that follows their text.
    ASSERT_EQ(status->GetWindowRect().Width(), 0);
    ASSERT_EQ(fill->GetWindowRect().Height(), 0);

    status->SetWindowText(L"Successful");
    // "Successful" is 10 characters, so 100x10.
    EXPECT_EQ(status->GetWindowRect(), CRect(0, 0, 100, 10));
    fill->SetWindowText(L"Speed Priority 40%");
    // fill takes the rest of the 200-wide row, 200 - 100 - 20 = 80, and its text gives it a height
    // of 10.
    EXPECT_EQ(fill->GetWindowRect(), CRect(100, 0, 180, 10));
    EXPECT_EQ(after->GetWindowRect(), CRect(180, 0, 200, 20));
    // Shorter again: the space goes back.
    status->SetWindowText(L"Pending");
    // "Pending" is 7 characters, so 70 wide; fill grows back to 110, and after stays at 180.
    EXPECT_EQ(status->GetWindowRect(), CRect(0, 0, 70, 10));
    EXPECT_EQ(fill->GetWindowRect(), CRect(70, 0, 180, 10));
}

TEST_F(Layout, ScaleChangesLayOutTheTreeAgain) {
    SAutoRefPtr<SWindow> top = NewWindow();
    SWindow* panel = AddChild(top, L"pos=\"10,10\" size=\"100,50\" layout=\"vbox\"");
    SWindow* row = AddChild(panel, L"size=\"-2,20\"");
    top->Move(CRect(0, 0, 600, 400));
    EXPECT_EQ(row->GetWindowRect(), CRect(10, 10, 110, 30));
    // At 200 every dp value doubles: panel's 10,10 and 100x50 become 20,20 and 200x100. row's
    // height of 20 becomes 40, while its -2 still fills the panel's 200 width.
    top->SendSwndMessage(UM_SETSCALE, 200);
    EXPECT_EQ(panel->GetWindowRect(), CRect(20, 20, 220, 120));
    EXPECT_EQ(row->GetWindowRect(), CRect(20, 20, 220, 60));
}

}  // namespace
