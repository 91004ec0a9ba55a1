// The edit control in a host on the fake backend: keys, characters and mouse
// input through the host's routing, selection messages, the clipboard,
// notifications, Chinese text and input-method messages. The fake fonts make
// text measure the same everywhere: at 100 % a Latin character is 7 pixels
// wide, a CJK one 14, a line 18 high.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/edit/sedit.h"
#include "kit/edit/srich_edit.h"
#include "kit/registry/register_edit.h"
#include "kit/svc/clipboard.h"
#include "kit/wnd/event_args.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// Drives edit controls in a host window on the fake backend through the host's own routing: key
// presses with held modifiers, WM_CHAR messages, mouse presses, drags, wheel turns and IME
// messages. The fixture registers the edit classes, writes a layout of eleven differently
// configured edits plus a focusable button to a temporary folder, swaps in a clipboard emptied for
// the test, and creates and shows the host. The Host subclass records edit notifications as
// "name:code" and counts the button's commands. A parameterized table replays key and character
// steps from a set text and selection and checks the resulting text, selection and caret. Other
// tests cover selection messages, the clipboard, notification order, caret geometry, scrolling,
// painting, path shortening, blinking and composition.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Edits" width="400" height="300">
  <root name="root" colorBkgnd="#FFFFFF">
    <edit name="line" pos="10,10" size="200,30"/>
    <edit name="multi" pos="10,50" size="200,100" multiLines="1" wantReturn="1"/>
    <edit name="fixed" pos="10,160" size="200,30" readOnly="1" text="fixed text"/>
    <edit name="num" pos="220,10" size="60,30" number="1" maxBuf="3" text="30"/>
    <richedit name="rich" pos="220,50" size="150,30" align="right"/>
    <edit name="quiet" pos="220,90" size="150,30" notifyChange="0"/>
    <edit name="framed" pos="220,130" size="150,30" colorBkgnd="#00000000" inset="0"/>
    <button name="btn" pos="220,200" size="80,30" focusable="1" accel="n"/>
    <edit name="sized" pos="10,200" size="-1,-1" text="abc"/>
    <edit name="sized2" pos="10,240" size="-1,-1" text="ab&#10;cd" multiLines="1" readOnly="1"/>
    <edit name="path" pos="220,250" size="150,30" readOnly="1" pathEllipsis="1"/>
  </root>
</SOUI>
)";

// Text starts 4 pixels inside the default frame, lines are centred in one-line edits.
constexpr int kLineLeft = 14;  // "line": client left 10 + 4
// The 30-pixel edit less 2 pixels of padding at top and bottom leaves 26, and the 18-pixel line is
// centred in it: 10 + 2 + (26 - 18) / 2 = 16.
constexpr int kLineTop = 16;   // 10 + 2 + (26 - 18) / 2
// Widths and line height produced by the fake fonts at 100 %; every expected position below is
// built from these.
constexpr int kChar = 7;
constexpr int kCjk = 14;
constexpr int kLineHeight = 18;

// Observes the host's events without consuming them: HandleEvent returns FALSE for every event.
class Host : public SHostWnd {
public:
    Host() : SHostWnd(L"LAYOUT:XML_EDIT") {}
    std::vector<std::wstring> notified;  // "name:code" of edit notifications
    int clicks = 0;                      // commands of "btn"
    BOOL HandleEvent(EventArgs* evt) override {
        // Counts only EVT_CMD events coming from "btn", so the accelerator test can tell whether
        // the key reached the button.
        if (evt->GetID() == EVT_CMD && evt->NameFrom() == L"btn") ++clicks;
        if (evt->GetID() == EventRENotify::EventID) {
            // Stores the name and the decimal notify code, e.g. "line:256", which the notification
            // test compares as strings.
            notified.push_back(evt->NameFrom() + L":" +
                               std::to_wstring(static_cast<EventRENotify*>(evt)->iNotify));
        }
        return FALSE;
    }
};

class Edits : public kittest::HostFixture {
protected:
    Edits() {
        RegisterEditControls(*app);
        std::ofstream(files.File("edit.xml")) << kLayout;
        std::ofstream(files.File("uires.idx"))
            << "<resource><LAYOUT><file name=\"XML_EDIT\" path=\"edit.xml\"/></LAYOUT></resource>";
        layouts = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        layouts->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(layouts, nullptr);
        // The clipboard in force before the test is swapped out and kept for the destructor; the
        // one now in place is emptied so paste tests start from known text.
        m_previousClipboard = SetClipboard(nullptr);
        GetClipboard().SetText(L"");
        hwnd = host.Create();
        host.ShowWindow(SW_SHOW);
    }
    ~Edits() override {
        if (IsWindow(hwnd)) host.DestroyWindow();
        // Releases every modifier a failed test may have left held, so the next test's keys arrive
        // without Shift, Ctrl or Alt.
        for (UINT vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) backend.HoldKey(vk, false);
        SetClipboard(m_previousClipboard);
    }

    SRichEdit* Edit(const wchar_t* name) {
        auto* edit = host.FindChildByName2<SRichEdit>(name);
        EXPECT_NE(edit, nullptr) << platform::WideToUtf8(name);
        return edit;
    }
    // Sends one WM_CHAR per UTF-16 unit straight through DispatchMessage, with no key-down, so
    // only character handling runs and accelerators are never asked.
    void Type(const std::wstring& text) {
        for (wchar_t c : text) DispatchMessage(MSG{hwnd, WM_CHAR, static_cast<WPARAM>(c), 1});
    }
    // Holds Ctrl and Shift as asked for one key press, then releases both, so every call leaves
    // the modifiers up.
    void Key(UINT vk, bool ctrl = false, bool shift = false) {
        backend.HoldKey(VK_CONTROL, ctrl);
        backend.HoldKey(VK_SHIFT, shift);
        backend.Key(hwnd, vk);
        backend.HoldKey(VK_CONTROL, false);
        backend.HoldKey(VK_SHIFT, false);
    }
    // GetSel gives the ordered pair, so a selection made from 9 back to 1 reads as (1, 9); which
    // end holds the caret is checked separately with GetCaretIndex.
    static std::pair<int, int> Sel(SRichEdit* edit) {
        LONG start = 0;
        LONG end = 0;
        edit->GetSel(start, end);
        return {start, end};
    }
    // The middle of the character cell before index `i` of "line".
    static CPoint LineAt(int i) { return CPoint(kLineLeft + kChar * i, kLineTop + 9); }

    fhtest::TempDir files;
    SAutoRefPtr<IResProvider> layouts;
    Host host;
    HWND hwnd = nullptr;

private:
    IClipboard* m_previousClipboard = nullptr;
};

TEST_F(Edits, PlainLetterAcceleratorsWaitWhileTyping) {
    // "btn" answers "n"; in an edit the key types the letter instead.
    Edit(L"line")->SetFocus();
    // With "line" focused the letter key types a lowercase "n" and the button's command count
    // stays 0; once the button has the focus, the same key runs its command.
    Key('N');
    EXPECT_EQ(Edit(L"line")->GetWindowText(), L"n");
    EXPECT_EQ(host.clicks, 0);
    // Outside an edit the key is the button's.
    host.FindChildByName(L"btn")->SetFocus();
    Key('N');
    EXPECT_EQ(host.clicks, 1);
    EXPECT_EQ(Edit(L"line")->GetWindowText(), L"n");
}

TEST_F(Edits, CreatedByTheirXmlNames) {
    EXPECT_TRUE(Edit(L"line")->IsClass(L"edit"));
    EXPECT_TRUE(Edit(L"line")->IsClass(L"richedit")) << "an edit is a rich edit";
    EXPECT_FALSE(Edit(L"rich")->IsClass(L"edit"));
    EXPECT_FALSE(Edit(L"line")->IsMultiLine());
    EXPECT_TRUE(Edit(L"multi")->IsMultiLine());
    EXPECT_TRUE(Edit(L"fixed")->GetReadOnly());
    EXPECT_EQ(Edit(L"fixed")->GetWindowText(), L"fixed text");
    EXPECT_EQ(Edit(L"num")->GetLimitText(), 3);
    EXPECT_EQ(Edit(L"rich")->GetParaAlign(), ParaAlign::Right);
    // Sized to the content: the text, the caret, and the default padding
    // of an editable edit.
    EXPECT_EQ(Edit(L"sized")->GetWindowRect().Size(), CSize(3 * kChar + 1 + 8, kLineHeight + 4));
    // A read-only edit gets no padding: two characters plus the caret make 15 wide, two lines make
    // 36 high.
    EXPECT_EQ(Edit(L"sized2")->GetWindowRect().Size(), CSize(2 * kChar + 1, 2 * kLineHeight));
}

// --- editing by keys and characters ---

struct Step {
    // Chars steps are typed as WM_CHAR messages; Press steps send `vk` as a key press with the
    // given modifiers held.
    enum Kind { Chars, Press } kind;
    std::wstring text;
    UINT vk = 0;
    bool ctrl = false;
    bool shift = false;
};
// Aggregate initialisation leaves the unnamed fields at their defaults, so T carries only text and
// the key helpers set vk and the modifier flags in declaration order.
Step T(const wchar_t* text) {
    return Step{Step::Chars, text};
}
Step K(UINT vk) {
    return Step{Step::Press, L"", vk};
}
Step Ctrl(UINT vk) {
    return Step{Step::Press, L"", vk, true};
}
Step Shift(UINT vk) {
    return Step{Step::Press, L"", vk, false, true};
}
Step CtrlShift(UINT vk) {
    return Step{Step::Press, L"", vk, true, true};
}

struct EditCase {
    const char* label;
    const wchar_t* edit;
    const wchar_t* start;
    // The steps start from SetSel(anchor, caret); selAnchor and selCaret are the ends expected
    // afterwards, with selCaret the end holding the caret.
    int anchor;  // selection before the steps (caret at `caret`)
    int caret;
    std::vector<Step> steps;
    const wchar_t* text;  // afterwards
    int selAnchor;
    int selCaret;
};

// Makes gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.label;
}

class EditKeys : public Edits, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditKeys, ChangeTextAndSelection) {
    const EditCase& c = GetParam();
    SRichEdit* edit = Edit(c.edit);
    // Each case sets its start text, focuses the edit and sets the selection in that order, so the
    // steps begin from the focused edit with the selection given in the table.
    edit->SetWindowText(c.start);
    edit->SetFocus();
    edit->SetSel(c.anchor, c.caret);
    for (const Step& step : c.steps) {
        if (step.kind == Step::Chars) {
            Type(step.text);
        } else {
            Key(step.vk, step.ctrl, step.shift);
        }
    }
    // Compared as UTF-8 so a failing comparison prints the text readably, including the wide
    // characters.
    EXPECT_EQ(platform::WideToUtf8(edit->GetWindowText()), platform::WideToUtf8(c.text));
    LONG start = 0;
    LONG end = 0;
    edit->GetSel(start, end);
    // GetSel returns the ordered ends, so the expected pair is ordered with min and max, while the
    // caret check keeps the direction: "shift+home extends backwards" expects (0, 4) from GetSel
    // and the caret at 0.
    EXPECT_EQ(std::min(c.selAnchor, c.selCaret), start);
    EXPECT_EQ(std::max(c.selAnchor, c.selCaret), end);
    EXPECT_EQ(edit->GetCaretIndex(), c.selCaret) << "the caret is the end that moved";
}

// The table runs on "line", "multi", "fixed" and "num", so each configured edit's rules show up in
// its rows. For example "num" has maxBuf 3: from "30" with the caret at 2, typing "45" keeps only
// "304" and leaves the caret at 3.
INSTANTIATE_TEST_SUITE_P(
    Table, EditKeys,
    ::testing::Values(
        EditCase{"typing", L"line", L"", 0, 0, {T(L"abc")}, L"abc", 3, 3},
        EditCase{"typing in the middle", L"line", L"ac", 1, 1, {T(L"b")}, L"abc", 2, 2},
        EditCase{"backspace at the start", L"line", L"abc", 0, 0, {K(VK_BACK)}, L"abc", 0, 0},
        EditCase{"delete at the end", L"line", L"abc", 3, 3, {K(VK_DELETE)}, L"abc", 3, 3},
        EditCase{"backspace", L"line", L"abc", 2, 2, {K(VK_BACK)}, L"ac", 1, 1},
        EditCase{"delete", L"line", L"abc", 1, 1, {K(VK_DELETE)}, L"ac", 1, 1},
        EditCase{"typing replaces the selection",
                 L"line",
                 L"hello world",
                 0,
                 5,
                 {T(L"bye")},
                 L"bye world",
                 3,
                 3},
        EditCase{"backspace removes the selection",
                 L"line",
                 L"hello world",
                 11,
                 6,
                 {K(VK_BACK)},
                 L"hello ",
                 6,
                 6},
        EditCase{"ctrl+left by words",
                 L"line",
                 L"one two three",
                 13,
                 13,
                 {Ctrl(VK_LEFT)},
                 L"one two three",
                 8,
                 8},
        EditCase{"ctrl+left twice",
                 L"line",
                 L"one two three",
                 13,
                 13,
                 {Ctrl(VK_LEFT), Ctrl(VK_LEFT)},
                 L"one two three",
                 4,
                 4},
        EditCase{"ctrl+right by words",
                 L"line",
                 L"one two three",
                 0,
                 0,
                 {Ctrl(VK_RIGHT), Ctrl(VK_RIGHT)},
                 L"one two three",
                 8,
                 8},
        EditCase{"ctrl+right over marks",
                 L"line",
                 L"a.b c",
                 0,
                 0,
                 {Ctrl(VK_RIGHT), Ctrl(VK_RIGHT)},
                 L"a.b c",
                 2,
                 2},
        EditCase{"ctrl+backspace",
                 L"line",
                 L"one two three",
                 13,
                 13,
                 {Ctrl(VK_BACK)},
                 L"one two ",
                 8,
                 8},
        EditCase{
            "ctrl+delete", L"line", L"one two three", 0, 0, {Ctrl(VK_DELETE)}, L"two three", 0, 0},
        EditCase{"end and home", L"line", L"abc", 1, 1, {K(VK_END)}, L"abc", 3, 3},
        EditCase{"home", L"line", L"abc", 2, 2, {K(VK_HOME)}, L"abc", 0, 0},
        EditCase{"shift+right extends",
                 L"line",
                 L"abcdef",
                 1,
                 1,
                 {Shift(VK_RIGHT), Shift(VK_RIGHT)},
                 L"abcdef",
                 1,
                 3},
        EditCase{"shift+end extends", L"line", L"abcdef", 1, 1, {Shift(VK_END)}, L"abcdef", 1, 6},
        EditCase{"shift+home extends backwards",
                 L"line",
                 L"abcdef",
                 4,
                 4,
                 {Shift(VK_HOME)},
                 L"abcdef",
                 4,
                 0},
        EditCase{
            "left collapses a selection", L"line", L"abcdef", 1, 4, {K(VK_LEFT)}, L"abcdef", 1, 1},
        EditCase{"right collapses a selection",
                 L"line",
                 L"abcdef",
                 4,
                 1,
                 {K(VK_RIGHT)},
                 L"abcdef",
                 4,
                 4},
        EditCase{"ctrl+shift+right selects a word",
                 L"line",
                 L"one two",
                 0,
                 0,
                 {CtrlShift(VK_RIGHT)},
                 L"one two",
                 0,
                 4},
        EditCase{"ctrl+a", L"line", L"abc", 1, 1, {Ctrl('A')}, L"abc", 0, 3},
        EditCase{"left at the start stays", L"line", L"abc", 0, 0, {K(VK_LEFT)}, L"abc", 0, 0},
        EditCase{
            "enter in one line types nothing", L"line", L"ab", 1, 1, {K(VK_RETURN)}, L"ab", 1, 1},
        EditCase{"enter starts a line", L"multi", L"ab", 1, 1, {K(VK_RETURN)}, L"a\nb", 2, 2},
        EditCase{"backspace joins lines", L"multi", L"a\nb", 2, 2, {K(VK_BACK)}, L"ab", 1, 1},
        EditCase{
            "up keeps the column", L"multi", L"abc\ndefgh", 5, 5, {K(VK_UP)}, L"abc\ndefgh", 1, 1},
        EditCase{"down to a shorter line",
                 L"multi",
                 L"abcdef\nab",
                 5,
                 5,
                 {K(VK_DOWN)},
                 L"abcdef\nab",
                 9,
                 9},
        EditCase{"home and end of a line",
                 L"multi",
                 L"abc\ndefgh",
                 6,
                 6,
                 {K(VK_HOME), Shift(VK_END)},
                 L"abc\ndefgh",
                 4,
                 9},
        EditCase{"ctrl+end", L"multi", L"abc\ndefgh", 0, 0, {Ctrl(VK_END)}, L"abc\ndefgh", 9, 9},
        EditCase{"read-only refuses typing",
                 L"fixed",
                 L"fixed text",
                 5,
                 5,
                 {T(L"x"), K(VK_BACK), K(VK_DELETE), Ctrl('X'), Ctrl('V')},
                 L"fixed text",
                 5,
                 5},
        EditCase{"read-only moves the caret",
                 L"fixed",
                 L"fixed text",
                 0,
                 0,
                 {K(VK_END), Shift(VK_LEFT)},
                 L"fixed text",
                 10,
                 9},
        EditCase{"max length keeps the first", L"num", L"30", 2, 2, {T(L"45")}, L"304", 3, 3},
        EditCase{"max length with a selection", L"num", L"304", 0, 3, {T(L"9876")}, L"987", 3, 3},
        EditCase{
            "number takes digits, dot and minus", L"num", L"", 0, 0, {T(L"a1x.")}, L"1.", 2, 2},
        EditCase{"chinese backspace", L"line", L"视频压缩", 4, 4, {K(VK_BACK)}, L"视频压", 3, 3},
        EditCase{"chinese typing in the middle",
                 L"line",
                 L"视频压缩",
                 2,
                 2,
                 {T(L"的")},
                 L"视频的压缩",
                 3,
                 3},
        EditCase{"chinese word",
                 L"line",
                 L"视频压缩 abc",
                 8,
                 8,
                 {Ctrl(VK_LEFT), Ctrl(VK_LEFT)},
                 L"视频压缩 abc",
                 0,
                 0},
        EditCase{"undo a run of typing", L"line", L"x", 1, 1, {T(L"abc"), Ctrl('Z')}, L"x", 1, 1},
        EditCase{"undo then redo",
                 L"line",
                 L"x",
                 1,
                 1,
                 {T(L"abc"), Ctrl('Z'), Ctrl('Y')},
                 L"xabc",
                 4,
                 4},
        EditCase{"undo a delete", L"line", L"abc", 1, 2, {K(VK_DELETE), Ctrl('Z')}, L"abc", 1, 2}),
    [](const ::testing::TestParamInfo<EditCase>& param) {
        // gtest parameter names may only hold letters, digits and underscores, so every other
        // character is replaced: "ctrl+left by words" becomes "ctrl_left_by_words".
        std::string name = param.param.label;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST_F(Edits, EnterGoesToTheHostUnlessAMultiLineEditTakesIt) {
    // The host asks with the key: a multi-line edit with "wantReturn" takes
    // Enter before the accelerators, other keys stay the host's.
    SRichEdit* multi = Edit(L"multi");
    SRichEdit* line = Edit(L"line");
    // The key goes in wParam of WM_GETDLGCODE; only "multi" with wantReturn answers
    // DLGC_WANTALLKEYS, and only for VK_RETURN.
    EXPECT_EQ(multi->SendSwndMessage(WM_GETDLGCODE, VK_RETURN) & DLGC_WANTALLKEYS,
              DLGC_WANTALLKEYS);
    EXPECT_EQ(multi->SendSwndMessage(WM_GETDLGCODE, VK_TAB) & DLGC_WANTALLKEYS, 0);
    EXPECT_EQ(line->SendSwndMessage(WM_GETDLGCODE, VK_RETURN) & DLGC_WANTALLKEYS, 0);
    // Tab still moves the focus out of an edit.
    line->SetFocus();
    // Tab moves the focus away from "line" and types no tab character into it.
    backend.Key(hwnd, VK_TAB);
    EXPECT_FALSE(line->IsFocused());
    EXPECT_EQ(line->GetWindowText(), L"");
}

// --- mouse ---

TEST_F(Edits, MouseSelectsByClickDragShiftClickAndDoubleClick) {
    SRichEdit* edit = Edit(L"line");
    edit->SetWindowText(L"hello world");
    // A press places the caret at the nearest character boundary.
    backend.Click(hwnd, LineAt(2) + CPoint(2, 0));
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(Sel(edit), std::make_pair(2, 2));
    backend.Click(hwnd, LineAt(2) + CPoint(4, 0));
    EXPECT_EQ(Sel(edit), std::make_pair(3, 3));

    // A drag selects, also beyond the window (the edit holds the mouse).
    backend.Mouse(hwnd, WM_LBUTTONDOWN, LineAt(2), MK_LBUTTON);
    backend.Mouse(hwnd, WM_MOUSEMOVE, LineAt(7), MK_LBUTTON);
    EXPECT_EQ(Sel(edit), std::make_pair(2, 7));
    // The point (390, 290) lies outside "line" and past its text; while the button is held the
    // drag still extends the selection, here to the end at 11.
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(390, 290), MK_LBUTTON);
    EXPECT_EQ(Sel(edit), std::make_pair(2, 11));
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(390, 290));
    EXPECT_EQ(edit->GetCaretIndex(), 11);
    // Moves without the button change nothing.
    backend.MouseMove(hwnd, LineAt(4));
    EXPECT_EQ(Sel(edit), std::make_pair(2, 11));

    // Shift+click extends from the anchor.
    backend.Click(hwnd, LineAt(1));
    // The plain click at LineAt(1) sets the anchor to 1; the press with MK_SHIFT at LineAt(9)
    // extends from it, giving (1, 9).
    backend.Mouse(hwnd, WM_LBUTTONDOWN, LineAt(9), MK_LBUTTON | MK_SHIFT);
    backend.Mouse(hwnd, WM_LBUTTONUP, LineAt(9));
    EXPECT_EQ(Sel(edit), std::make_pair(1, 9));

    // A double click selects the word; a drag from there goes by words.
    backend.DoubleClick(hwnd, LineAt(8));
    EXPECT_EQ(Sel(edit), std::make_pair(6, 11));
    backend.DoubleClick(hwnd, LineAt(1));
    EXPECT_EQ(Sel(edit), std::make_pair(0, 5));
    // A double-click press followed by a drag extends a whole word at a time: dragging from
    // "hello" to index 7 inside "world" ends at 11, the word's end.
    backend.Mouse(hwnd, WM_LBUTTONDBLCLK, LineAt(1), MK_LBUTTON);
    backend.Mouse(hwnd, WM_MOUSEMOVE, LineAt(7), MK_LBUTTON);
    backend.Mouse(hwnd, WM_LBUTTONUP, LineAt(7));
    EXPECT_EQ(Sel(edit), std::make_pair(0, 11));
    // The text under the pointer is for typing: an I-beam.
    backend.MouseMove(hwnd, LineAt(3));
    EXPECT_EQ(backend.Native(hwnd)->Cursor(), L"ibeam");
}

TEST_F(Edits, ClickInAMultiLineEditFindsTheLine) {
    SRichEdit* edit = Edit(L"multi");
    edit->SetWindowText(L"first\nsecond line\nthird");
    const CPoint origin(14, 52);  // client (10, 50) + padding (4, 2)
    // 5 pixels into the second line, three characters in: "first\n" takes 6 indices, so the caret
    // lands on 6 + 3.
    backend.Click(hwnd, origin + CPoint(kChar * 3, kLineHeight + 5));
    EXPECT_EQ(edit->GetCaretIndex(), 6 + 3);
    // "first\nsecond line\n" takes 18 indices and "third" 5 more, so the end of the third line is
    // 23.
    backend.Click(hwnd, origin + CPoint(150, kLineHeight * 2 + 5));
    EXPECT_EQ(edit->GetCaretIndex(), 23) << "right of a line's end: its end";
    // 95 pixels down is below the three lines; the last line is used, and 2 pixels from its left
    // maps to its start at 18.
    backend.Click(hwnd, origin + CPoint(2, 95));
    EXPECT_EQ(edit->GetCaretIndex(), 18) << "below the text: the last line";
}

// --- selection messages ---

TEST_F(Edits, SelectionMessagesRoundTripAndClamp) {
    SRichEdit* edit = Edit(L"line");
    edit->SetWindowText(L"hello");
    struct Case {
        LONG cpMin, cpMax;      // sent
        LONG wantMin, wantMax;  // read back
        int caret;
    };
    // Each case starts from the one before it: {-1, 2} follows {3, 3} and expects the caret to
    // stay at 3. Others clamp and order the ends: {4, 1} reads back as (1, 4) with the caret at 1,
    // {7, 9} clamps to (5, 5), and {0, -1} selects to the end.
    const Case
        cases[] =
            {
                {1, 3, 1, 3, 3},  {0, -1, 0, 5, 5}, {2, 100, 2, 5, 5}, {-5, 2, 0, 2, 2},
                {4, 1, 1, 4, 1},  {7, 9, 5, 5, 5},  {5, 0, 0, 5, 0},   {3, 3, 3, 3, 3},
                {-1, 2, 3, 3, 3},  // -1 removes the selection and keeps the caret
            };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cpMin << "," << c.cpMax);
        CHARRANGE set{c.cpMin, c.cpMax};
        const LRESULT end = edit->SendSwndMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&set));
        CHARRANGE got{-9, -9};
        edit->SendSwndMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&got));
        EXPECT_EQ(got.cpMin, c.wantMin);
        EXPECT_EQ(got.cpMax, c.wantMax);
        // EM_EXSETSEL returns the clamped end of the selection, here equal to wantMax.
        EXPECT_EQ(end, c.wantMax);
        EXPECT_EQ(edit->GetCaretIndex(), c.caret);
        // The 16-bit messages say the same.
        DWORD start = 99;
        DWORD stop = 99;
        const LRESULT packed = edit->SendSwndMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                                     reinterpret_cast<LPARAM>(&stop));
        EXPECT_EQ(start, static_cast<DWORD>(c.wantMin));
        EXPECT_EQ(stop, static_cast<DWORD>(c.wantMax));
        // EM_GETSEL also packs both ends into its result, start in the low word and end in the
        // high word: (1, 3) packs as 0x00030001.
        EXPECT_EQ(packed, static_cast<LRESULT>(MAKELONG(static_cast<WORD>(c.wantMin),
                                                        static_cast<WORD>(c.wantMax))));
        // EM_SETSEL takes the same two ends in wParam and lParam and must read back the same as
        // EM_EXSETSEL.
        edit->SendSwndMessage(EM_SETSEL, static_cast<WPARAM>(c.cpMin),
                              static_cast<LPARAM>(c.cpMax));
        EXPECT_EQ(Sel(edit), std::make_pair(int{c.wantMin}, int{c.wantMax}));
    }
}

TEST_F(Edits, TextSetWhileMutedKeepsTheSelectionSilently) {
    // Setting a text without losing the selection: mute, read, set, restore.
    SRichEdit* edit = Edit(L"line");
    edit->SetWindowText(L"abcdef");
    edit->SetFocus();
    edit->SetSel(2, 4);
    host.notified.clear();
    // With the event set muted, SetWindowText and the restore raise no notifications, which
    // `notified` (cleared just before) checks at the end.
    edit->GetEventSet()->setMutedState(true);
    CHARRANGE saved;
    edit->SendSwndMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
    edit->SetWindowText(L"uvwxyz");
    // Setting a text moves the selection to (0, 0), which is why the range is saved with
    // EM_EXGETSEL first and sent back afterwards.
    EXPECT_EQ(Sel(edit), std::make_pair(0, 0)) << "a new text starts with the caret at 0";
    edit->SendSwndMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
    edit->GetEventSet()->setMutedState(false);
    EXPECT_EQ(Sel(edit), std::make_pair(2, 4));
    EXPECT_TRUE(host.notified.empty());
    // Setting a text also clears undo, so the restore leaves nothing to undo.
    EXPECT_FALSE(edit->CanUndo()) << "a new text starts a new history";
}

// --- clipboard ---

TEST_F(Edits, CutCopyAndPasteGoThroughTheClipboard) {
    SRichEdit* line = Edit(L"line");
    line->SetWindowText(L"hello world");
    line->SetFocus();
    line->SetSel(0, 5);
    Key('C', true);
    EXPECT_EQ(GetClipboard().GetText(), L"hello");
    EXPECT_EQ(line->GetWindowText(), L"hello world");
    line->SetSel(0, 6);
    Key('X', true);
    EXPECT_EQ(GetClipboard().GetText(), L"hello ");
    EXPECT_EQ(line->GetWindowText(), L"world");
    // The caret goes to the end of "world" before Ctrl+V, so the pasted "hello " is appended.
    Key(VK_END);
    Key('V', true);
    EXPECT_EQ(line->GetWindowText(), L"worldhello ");
    // Shift+Insert pastes, Ctrl+Insert copies, Shift+Delete cuts.
    line->SetSel(0, 5);
    // Ctrl+Insert copies "world", Shift+Delete then cuts it leaving "hello ", and Shift+Insert
    // pastes it back at the start.
    Key(VK_INSERT, true);
    EXPECT_EQ(GetClipboard().GetText(), L"world");
    Key(VK_DELETE, false, true);
    EXPECT_EQ(line->GetWindowText(), L"hello ");
    Key(VK_INSERT, false, true);
    EXPECT_EQ(line->GetWindowText(), L"worldhello ");
    // Nothing selected: copying leaves the clipboard alone.
    line->SetSel(3, 3);
    Key('C', true);
    EXPECT_EQ(GetClipboard().GetText(), L"world");

    struct Case {
        const char* label;
        const wchar_t* edit;
        const wchar_t* clip;
        const wchar_t* before;
        const wchar_t* after;
    };
    const Case cases[] = {
        {"one line takes the first line", L"line", L"first\r\nsecond", L"", L"first"},
        {"several lines keep their breaks", L"multi", L"a\r\nb\rc", L"", L"a\nb\nc"},
        {"a number edit keeps the digits", L"num", L"1,5", L"", L"15"},
        {"room for one more", L"num", L"456", L"30", L"304"},
        {"read-only takes nothing", L"fixed", L"zz", L"fixed text", L"fixed text"},
        {"chinese text", L"line", L"视频压缩", L"", L"视频压缩"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SRichEdit* edit = Edit(c.edit);
        edit->SetWindowText(c.before);
        edit->SetFocus();
        // Drops any selection, then Ctrl+End puts the caret after the existing text, so each paste
        // appends: "30" in "num" has room for one more digit and becomes "304".
        edit->SetSel(-1, 0);
        Key(VK_END, true);
        GetClipboard().SetText(c.clip);
        Key('V', true);
        // Each edit's rules apply to the pasted text: "line" keeps only the first line, "multi"
        // turns "\r\n" and "\r" into "\n", and "num" drops the comma from "1,5".
        EXPECT_EQ(platform::WideToUtf8(edit->GetWindowText()), platform::WideToUtf8(c.after));
    }
    // A read-only edit still copies.
    SRichEdit* fixed = Edit(L"fixed");
    fixed->SetFocus();
    fixed->SetSel(0, 5);
    Key('C', true);
    // Read-only blocks only changes: Ctrl+C still puts the selected "fixed" on the clipboard.
    EXPECT_EQ(GetClipboard().GetText(), L"fixed");
}

// --- notifications ---

TEST_F(Edits, NotificationsFollowFocusAndChangesInOrder) {
    SRichEdit* line = Edit(L"line");
    SRichEdit* multi = Edit(L"multi");
    std::vector<std::string> seen;
    for (SRichEdit* edit : {line, multi}) {
        const std::string name = platform::WideToUtf8(edit->GetName());
        // Both edits log the same way, so `seen` holds the order across edits: rich-edit notify
        // codes become "change", "setfocus" or "killfocus", beside the plain focus events.
        edit->subscribeEvent(EventRENotify::EventID, Subscriber([&seen, name](EventArgs* e) {
                                 const DWORD code = static_cast<EventRENotify*>(e)->iNotify;
                                 seen.push_back(name + (code == EN_CHANGE     ? " change"
                                                        : code == EN_SETFOCUS ? " setfocus"
                                                                              : " killfocus"));
                                 return false;
                             }));
        edit->subscribeEvent(EVT_SETFOCUS, Subscriber([&seen, name](EventArgs*) {
                                 seen.push_back(name + " focus event");
                                 return false;
                             }));
        edit->subscribeEvent(EVT_KILLFOCUS, Subscriber([&seen, name](EventArgs*) {
                                 seen.push_back(name + " focus lost event");
                                 return false;
                             }));
    }
    backend.Click(hwnd, LineAt(0));
    Type(L"ab");
    Key(VK_BACK);
    Key(VK_LEFT);  // no change
    line->SetWindowText(L"code");
    // The expected list: the click gives two focus entries for "line"; "ab" gives two changes,
    // backspace one, Left none, SetWindowText one; the click into "multi" gives "line"'s two
    // losing entries and "multi"'s two gaining ones.
    backend.Click(hwnd, CPoint(50, 100));  // into "multi"
    const std::vector<std::string> expected{
        "line focus event",  "line setfocus", "line change",           "line change",
        "line change",       "line change",   "line focus lost event", "line killfocus",
        "multi focus event", "multi setfocus"};
    EXPECT_EQ(seen, expected);
    // The host hears of them by name.
    EXPECT_EQ(host.notified.front(), L"line:256");
    EXPECT_EQ(host.notified.back(), L"multi:256");

    // Muted: nothing at all.
    seen.clear();
    // While "multi" is muted, typing into it, setting its text and losing the focus all stay
    // silent; only the unmuted "line" reports gaining the focus.
    multi->GetEventSet()->setMutedState(true);
    Type(L"x");
    multi->SetWindowText(L"quiet");
    backend.Click(hwnd, LineAt(1));
    multi->GetEventSet()->setMutedState(false);
    EXPECT_EQ(seen, (std::vector<std::string>{"line focus event", "line setfocus"}));
    EXPECT_EQ(multi->GetWindowText(), L"quiet");

    // "notifyChange" 0: focus notifications only.
    host.notified.clear();
    Edit(L"quiet")->SetFocus();
    Type(L"z");
    Edit(L"quiet")->SetWindowText(L"q");
    // Focusing "quiet" reports "line" losing the focus (512, EN_KILLFOCUS) and "quiet" gaining it
    // (256); with notifyChange 0, typing and SetWindowText add no change code.
    EXPECT_EQ(host.notified, (std::vector<std::wstring>{L"line:512", L"quiet:256"}));
    EXPECT_EQ(Edit(L"quiet")->GetWindowText(), L"q");
}

TEST_F(Edits, ChangeHandlerMaySetTheTextAgain) {
    // A handler correcting what was typed (as the program's number fields
    // do) sees its own change once more and ends with its text.
    SRichEdit* edit = Edit(L"line");
    int calls = 0;
    // Reacts only to EN_CHANGE. When the text holds a dot the handler sets "10" and moves the
    // caret to the end, which raises one more EN_CHANGE; that text has no dot, so the recursion
    // stops there.
    edit->subscribeEvent(EventRENotify::EventID, Subscriber([&](EventArgs* e) {
                             if (static_cast<EventRENotify*>(e)->iNotify != EN_CHANGE) return false;
                             ++calls;
                             if (edit->GetWindowText().find(L'.') != std::wstring::npos) {
                                 edit->SetWindowText(L"10");
                                 edit->SetSel(2, 2);
                             }
                             return true;
                         }));
    edit->SetFocus();
    // "1" is one call; "." makes "1.", a second call that sets "10", which is the third call:
    // three in all.
    Type(L"1.");
    EXPECT_EQ(edit->GetWindowText(), L"10");
    EXPECT_EQ(edit->GetCaretIndex(), 2);
    EXPECT_EQ(calls, 3);
    // The caret left at 2 by the handler makes the next character append: "105".
    Type(L"5");
    EXPECT_EQ(edit->GetWindowText(), L"105");
}

// --- caret, scrolling and painting ---

TEST_F(Edits, CaretFollowsCharactersAndScrollsALongLine) {
    SRichEdit* edit = Edit(L"line");
    edit->SetWindowText(L"视频压缩ab");
    edit->SetFocus();
    struct Case {
        int index;
        int x;
    };
    // Caret x per index over four wide and two Latin characters: index 5 sits at 4 * 14 + 7 = 63
    // from the text's left.
    for (const Case& c : {Case{0, 0}, Case{1, kCjk}, Case{4, 4 * kCjk}, Case{5, 4 * kCjk + kChar},
                          Case{6, 4 * kCjk + 2 * kChar}}) {
        edit->SetSel(c.index, c.index);
        EXPECT_EQ(edit->GetCaretRect(),
                  CRect(kLineLeft + c.x, kLineTop, kLineLeft + c.x + 1, kLineTop + kLineHeight))
            << c.index;
        // One pixel right of a boundary maps back to that boundary's index, so CharFromPos inverts
        // the caret positions.
        EXPECT_EQ(edit->CharFromPos(CPoint(kLineLeft + c.x + 1, kLineTop + 5)), c.index);
    }
    // 40 characters are 280 pixels in a 192-pixel line: the caret stays in view.
    const CRect area = edit->GetTextRect();
    // The text area is 200 - 8 = 192 pixels wide, so 40 characters of 7 pixels (280) must scroll
    // for the caret at 40 to stay visible.
    edit->SetWindowText(std::wstring(40, L'x'));
    edit->SetSel(40, 40);
    CRect caret = edit->GetCaretRect();
    EXPECT_LE(caret.right, area.right);
    EXPECT_GE(caret.left, area.left);
    EXPECT_EQ(edit->CharFromPos(CPoint(area.right - 1, kLineTop + 5)), 40);
    // Home scrolls back so index 0 is again at the area's left edge.
    Key(VK_HOME);
    caret = edit->GetCaretRect();
    EXPECT_EQ(caret.left, area.left);
    EXPECT_EQ(edit->CharFromPos(CPoint(area.left + 1, kLineTop + 5)), 0);
}

TEST_F(Edits, AlignmentPlacesShortLines) {
    SRichEdit* rich = Edit(L"rich");  // right-aligned, client 220..370
    rich->SetWindowText(L"abc");
    const CRect area = rich->GetTextRect();
    // The caret keeps one pixel at the right end.
    EXPECT_EQ(rich->PosFromChar(0).x, area.right - 1 - 3 * kChar);
    rich->SetParaAlign(ParaAlign::Center);
    // Centring splits the same spare room, area width less 1 less 21, in two and adds the half to
    // the left edge.
    EXPECT_EQ(rich->PosFromChar(0).x, area.left + (area.Width() - 1 - 3 * kChar) / 2);
}

TEST_F(Edits, LongTextWrapsAndTheWheelScrollsIt) {
    SRichEdit* edit = Edit(L"multi");  // 192 pixels: 27 Latin characters, 13 CJK
    edit->SetWindowText(L"alpha beta gamma delta epsilon zeta");
    // "alpha beta gamma delta " is 23 characters (161 pixels); "epsilon"
    // would pass the edge, so the second line starts there.
    EXPECT_EQ(edit->PosFromChar(23).y, edit->PosFromChar(0).y + kLineHeight);
    EXPECT_EQ(edit->PosFromChar(23).x, edit->PosFromChar(0).x);
    edit->SetWindowText(std::wstring(30, L'视'));
    // 192 / 14 leaves 13 wide characters a line with no spaces needed, so indices 13 and 26 start
    // lines two and three.
    EXPECT_EQ(edit->PosFromChar(13).y, edit->PosFromChar(0).y + kLineHeight)
        << "ideographs break anywhere";
    EXPECT_EQ(edit->PosFromChar(26).y, edit->PosFromChar(0).y + 2 * kLineHeight);

    // Ten lines in 96 pixels (five lines): the wheel scrolls three lines a
    // notch and stops at the end.
    std::wstring lines;
    // Ten lines each ending in "\n" make eleven lines, the last empty: 198 pixels against the
    // 96-pixel area (100 less 2 + 2 padding).
    for (int i = 0; i < 10; ++i) lines += L"line" + std::to_wstring(i) + L"\n";
    edit->SetWindowText(lines);
    const int top = edit->PosFromChar(0).y;
    edit->SetFocus();
    backend.Wheel(hwnd, CPoint(50, 100), -120);
    // One notch of -120 scrolls three lines, 54 pixels.
    EXPECT_EQ(edit->PosFromChar(0).y, top - 3 * kLineHeight);
    backend.Wheel(hwnd, CPoint(50, 100), -600);
    // Five more notches would scroll 15 lines, but scrolling stops when the last line reaches the
    // bottom: 11 * 18 - 96 = 102 pixels in all.
    EXPECT_EQ(edit->PosFromChar(0).y, top - (11 * kLineHeight - 96));
    // Ten notches up return to the top and stop there.
    backend.Wheel(hwnd, CPoint(50, 100), 1200);
    EXPECT_EQ(edit->PosFromChar(0).y, top);
    // Moving the caret to the end brings the last line into view.
    Key(VK_END, true);
    const CRect caret = edit->GetCaretRect();
    EXPECT_LE(caret.bottom, edit->GetTextRect().bottom);
    EXPECT_GE(caret.top, edit->GetTextRect().top);
}

TEST_F(Edits, SelectingPastTheBottomScrollsOnWhileThePointerStaysThere) {
    SRichEdit* edit = Edit(L"multi");
    std::wstring lines;
    for (int i = 0; i < 10; ++i) lines += L"line" + std::to_wstring(i) + L"\n";
    edit->SetWindowText(lines);
    const CRect area = edit->GetTextRect();
    backend.Mouse(hwnd, WM_LBUTTONDOWN, area.TopLeft() + CPoint(1, 5), MK_LBUTTON);
    // The pointer stays 4 pixels below the area with the button held; the caret is still short of
    // the end, then keeps moving on its own while RunUntil pumps for up to 3 seconds.
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(area.left + 20, area.bottom + 4), MK_LBUTTON);
    const int first = edit->GetCaretIndex();
    EXPECT_LT(first, 60);
    // Each "lineN\n" takes 6 indices, so 60 is the end of all ten lines.
    EXPECT_TRUE(kittest::RunUntil([&] { return edit->GetCaretIndex() == 60; }, 3000));
    EXPECT_EQ(Sel(edit), std::make_pair(0, 60));
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(area.left + 20, area.bottom + 4));
    // Back at the top, released: nothing moves any more.
    edit->SetSel(0, 0);
    // After release and a reset to (0, 0), 200 ms of pumping must leave the caret alone: the
    // automatic scroll ends with the button.
    EXPECT_FALSE(kittest::RunUntil([&] { return edit->GetCaretIndex() != 0; }, 200));
}

TEST_F(Edits, PaintsSelectionCaretAndStates) {
    SRichEdit* edit = Edit(L"line");
    edit->SetWindowText(L"hello");
    // Each paint goes to a fresh recording target, so the ops inspected come only from this redraw
    // of the window's rectangle.
    auto paint = [&](SWindow* w) {
        auto rt = NewTarget();
        w->RedrawRegion(rt, w->GetWindowRect());
        return rt;
    };
    auto fills = [](const SAutoRefPtr<SRecordingRenderTarget>& rt) {
        return rt->OpsOf(SDrawOp::Kind::FillRect);
    };
    auto hasFill = [&](const SAutoRefPtr<SRecordingRenderTarget>& rt, const CRect& rect) {
        for (const SDrawOp& op : fills(rt)) {
            if (op.rect == rect) return true;
        }
        return false;
    };
    // Unfocused: the text, no caret, no selection.
    edit->SetSel(1, 3);
    auto rt = paint(edit);
    ASSERT_FALSE(rt->OpsOf(SDrawOp::Kind::Text).empty());
    EXPECT_EQ(rt->OpsOf(SDrawOp::Kind::Text)[0].text, L"hello");
    // Selection 1..3 of "hello" covers characters 1 and 2: 7 to 21 pixels from the text's left,
    // one line high.
    const CRect selection(kLineLeft + kChar, kLineTop, kLineLeft + 3 * kChar,
                          kLineTop + kLineHeight);
    // Without the focus the selection is kept but not painted.
    EXPECT_FALSE(hasFill(rt, selection));
    // Focused: the selection's highlight and the caret at its end.
    edit->SetFocus();
    edit->SetSel(1, 3);
    rt = paint(edit);
    EXPECT_TRUE(hasFill(rt, selection));
    EXPECT_TRUE(edit->IsCaretShown());
    EXPECT_TRUE(hasFill(rt, edit->GetCaretRect()));
    // The selected part is drawn again in the highlight's text colour.
    const auto texts = rt->OpsOf(SDrawOp::Kind::Text);
    // Two text ops: the whole text, then the selected part drawn again in a second colour.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].color, texts[1].color);
    // Disabled: a grey text and no caret.
    const COLORREF normal = texts[0].color;
    edit->KillFocus();
    edit->EnableWindow(FALSE, TRUE);
    rt = paint(edit);
    // Disabling changes the text colour from the focused-state colour in `normal`, and the caret's
    // rectangle is no longer filled.
    EXPECT_NE(rt->OpsOf(SDrawOp::Kind::Text)[0].color, normal);
    EXPECT_FALSE(hasFill(rt, edit->GetCaretRect()));
    // A read-only edit has no frame of its own; an editable one without a
    // look of its own has a white field.
    EXPECT_FALSE(hasFill(paint(Edit(L"fixed")), Edit(L"fixed")->GetClientRect()));
    EXPECT_TRUE(hasFill(paint(Edit(L"multi")), Edit(L"multi")->GetClientRect()));
    // A layout that gives a look keeps it, and the text goes to the edge.
    EXPECT_EQ(Edit(L"framed")->GetTextRect(), Edit(L"framed")->GetClientRect());
}

// A path edit without the focus shows the path shortened to its width with
// the file name whole; the focus brings the whole text back, to select it.
TEST_F(Edits, PathEditShowsAShortPathUntilFocused) {
    SRichEdit* edit = Edit(L"path");
    const std::wstring path = L"/home/ana/Videos/recordings/screen-capture.mp4";
    edit->SetWindowText(path);
    // Returns the first text op of a fresh redraw, or an empty string when nothing was drawn.
    const auto shown = [&] {
        auto rt = NewTarget();
        edit->RedrawRegion(rt, edit->GetWindowRect());
        const auto texts = rt->OpsOf(SDrawOp::Kind::Text);
        return texts.empty() ? std::wstring() : texts.front().text;
    };
    // 150 pixels: 21 characters.
    EXPECT_EQ(shown(), L"/\u2026/screen-capture.mp4");
    // Only the drawing is shortened; the text itself stays the full path.
    EXPECT_EQ(edit->GetWindowText(), path);
    edit->SetFocus();
    EXPECT_EQ(shown(), path);
    edit->SelectAll();
    EXPECT_EQ(edit->GetSelText(), path);
    edit->KillFocus();
    EXPECT_EQ(shown(), L"/\u2026/screen-capture.mp4");
    edit->SetWindowText(L"/home/ana/clip.mp4");
    // An 18-character path fits the width, so it is drawn whole even without the focus.
    EXPECT_EQ(shown(), L"/home/ana/clip.mp4");
}

TEST_F(Edits, CaretBlinksOnlyWhileFocused) {
    SRichEdit* edit = Edit(L"line");
    edit->SetFocus();
    ASSERT_TRUE(edit->IsCaretShown());
    // While focused the caret turns off and on again, each within 3 seconds of pumping.
    EXPECT_TRUE(kittest::RunUntil([&] { return !edit->IsCaretShown(); }, 3000));
    EXPECT_TRUE(kittest::RunUntil([&] { return edit->IsCaretShown(); }, 3000));
    edit->KillFocus();
    EXPECT_FALSE(edit->IsCaretShown());
    // After losing the focus the caret is hidden at once and stays hidden through 700 ms of
    // pumping.
    EXPECT_FALSE(kittest::RunUntil([&] { return edit->IsCaretShown(); }, 700));
}

// --- input methods ---

TEST_F(Edits, CompositionShowsAtTheCaretAndCommitsAsCharacters) {
    SRichEdit* edit = Edit(L"line");
    edit->SetWindowText(L"视频压缩");
    edit->SetFocus();
    edit->SetSel(2, 2);
    // What the window system asks: text input here, the caret's place.
    SImeTextInput input;
    // IMR_KIT_TEXTINPUT fills `input` from the focused edit and returns TRUE; with the caret at 2
    // its left is 14 + 2 * 14 = 42.
    ASSERT_EQ(
        SendMessage(hwnd, WM_IME_REQUEST, IMR_KIT_TEXTINPUT, reinterpret_cast<LPARAM>(&input)),
        TRUE);
    EXPECT_EQ(input.caret, edit->GetCaretRect());
    EXPECT_EQ(input.caret.left, kLineLeft + 2 * kCjk);
    EXPECT_EQ(input.surrounding, L"视频压缩");
    EXPECT_EQ(input.cursor, 2);

    SendMessage(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    // A cursor of -1 puts the caret at the composition's end: 42 + 5 * 7 = 77.
    SImePreedit preedit{L"zhong", -1};
    SendMessage(hwnd, WM_IME_REQUEST, IMR_KIT_PREEDIT, reinterpret_cast<LPARAM>(&preedit));
    EXPECT_EQ(edit->GetComposition(), L"zhong");
    EXPECT_EQ(edit->GetWindowText(), L"视频压缩") << "a composition is not text yet";
    EXPECT_EQ(edit->GetCaretRect().left, kLineLeft + 2 * kCjk + 5 * kChar);
    // The text after the caret makes room for it.
    EXPECT_EQ(edit->PosFromChar(3).x, kLineLeft + 3 * kCjk + 5 * kChar);
    preedit = SImePreedit{L"zhongw", 2};
    SendMessage(hwnd, WM_IME_REQUEST, IMR_KIT_PREEDIT, reinterpret_cast<LPARAM>(&preedit));
    // Cursor 2 puts the caret two composed characters in: 42 + 14 = 56.
    EXPECT_EQ(edit->GetCaretRect().left, kLineLeft + 2 * kCjk + 2 * kChar);
    // The composition is underlined.
    auto rt = NewTarget();
    edit->RedrawRegion(rt, edit->GetWindowRect());
    bool underlined = false;
    for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::FillRect)) {
        // The underline is a one-pixel-high fill starting at the composition, 6 * 7 = 42 pixels
        // wide for "zhongw".
        underlined |= op.rect.left == kLineLeft + 2 * kCjk && op.rect.Width() == 6 * kChar &&
                      op.rect.Height() == 1;
    }
    EXPECT_TRUE(underlined);

    // An empty preedit clears the composition; the committed text then arrives as WM_CHAR messages
    // inserted at index 2, before the composition ends.
    preedit = SImePreedit{};
    SendMessage(hwnd, WM_IME_REQUEST, IMR_KIT_PREEDIT, reinterpret_cast<LPARAM>(&preedit));
    for (wchar_t c : std::wstring(L"中文")) {
        DispatchMessage(MSG{hwnd, WM_CHAR, static_cast<WPARAM>(c), 1});
    }
    SendMessage(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(edit->GetWindowText(), L"视频中文压缩");
    EXPECT_EQ(edit->GetComposition(), L"");
    EXPECT_EQ(edit->GetCaretIndex(), 4);
    // Two wide characters inserted at 2 leave the caret at 4, at 14 + 4 * 14 = 70.
    EXPECT_EQ(edit->GetCaretRect().left, kLineLeft + 4 * kCjk);

    // A composition replaces the selection; losing the focus drops it.
    edit->SetSel(0, 2);
    // Starting a composition with 0..2 selected removes those two characters at once, before any
    // preedit arrives.
    SendMessage(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    EXPECT_EQ(edit->GetWindowText(), L"中文压缩");
    preedit = SImePreedit{L"ya", -1};
    SendMessage(hwnd, WM_IME_REQUEST, IMR_KIT_PREEDIT, reinterpret_cast<LPARAM>(&preedit));
    // Moving the focus to the button drops the pending composition without inserting it.
    host.FindChildByName(L"btn")->SetFocus();
    EXPECT_EQ(edit->GetComposition(), L"");
    EXPECT_EQ(edit->GetWindowText(), L"中文压缩");

    // A window that takes no text says so.
    Edit(L"fixed")->SetFocus();
    // With the read-only edit focused the same request returns 0.
    EXPECT_EQ(
        SendMessage(hwnd, WM_IME_REQUEST, IMR_KIT_TEXTINPUT, reinterpret_cast<LPARAM>(&input)), 0);
}

}  // namespace
