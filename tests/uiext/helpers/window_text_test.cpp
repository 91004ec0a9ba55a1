// Text measuring and shortening on the recording backend, whose default font
// (size 14) makes every Latin character 7 pixels wide, a CJK one 14, and a
// line 18 pixels high; rectangle fitting, percentage scaling and list
// scrolling.

#include "uiext/helpers/window_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/combo/scombo_box.h"
#include "kit/edit/srich_edit.h"
#include "kit/host/drag_drop.h"
#include "kit/registry/register_combo.h"
#include "kit/registry/register_edit.h"
#include "kit/wnd/swindow.h"
#include "tests/kit/kit_host_fixture.h"

namespace {

using ShareCode::EllipsizeEnd;
using ShareCode::EllipsizeFileName;
using ShareCode::EllipsizeMiddle;
using ShareCode::MeasureWindowText;

// Windows built here are kept in m_windows, so the raw pointers that MakeWindow returns stay valid
// until the fixture is destroyed.
class WindowTextTest : public kittest::GfxApp {
protected:
    // A window whose client area is `width` pixels wide, with `padding`
    // pixels taken off at each side.
    kit::SWindow* MakeWindow(int width, int padding = 0) {
        // Adopt takes over the reference from new; the copy pushed into m_windows keeps the window
        // alive.
        auto window = kit::SAutoRefPtr<kit::SWindow>::Adopt(new kit::SWindow());
        // Of the four padding values, the first and third carry `padding` and the other two are 0.
        const std::wstring pad =
            std::to_wstring(padding) + L",0," + std::to_wstring(padding) + L",0";
        window->SetAttribute(L"padding", pad, kit::TRUE);
        window->Move(kit::CRect(0, 0, width, 30));
        m_windows.push_back(window);
        return window.get();
    }

    int Width(kit::SWindow* window, const std::wstring& text) {
        return MeasureWindowText(window, text).cx;
    }

private:
    std::vector<kit::SAutoRefPtr<kit::SWindow>> m_windows;
};

TEST_F(WindowTextTest, MeasuresInTheWindowFont) {
    kit::SWindow* window = MakeWindow(200);
    // Three Latin characters at 7 px each give 21, on an 18 px line.
    EXPECT_EQ(MeasureWindowText(window, L"abc"), kit::CSize(21, 18));
    EXPECT_EQ(MeasureWindowText(window, L"视频"), kit::CSize(28, 18));
    // Both empty text and a null window give 0x0 rather than a line height.
    EXPECT_EQ(MeasureWindowText(window, L""), kit::CSize(0, 0));
    EXPECT_EQ(MeasureWindowText(nullptr, L"abc"), kit::CSize(0, 0));

    window->SetAttribute(L"font", L"size:20", kit::FALSE);
    // At font size 20 each character becomes 10 px and the line becomes 24 px high, so "abc"
    // measures 30x24.
    EXPECT_EQ(MeasureWindowText(window, L"abc"), kit::CSize(30, 24));
}

TEST_F(WindowTextTest, MiddleEllipsisKeepsHeadAndTail) {
    // 70 px of room: "..." is 21, leaving 24 px (3 characters) per side.
    kit::SWindow* window = MakeWindow(80, 5);
    EXPECT_EQ(EllipsizeMiddle(L"short", window), L"short");
    EXPECT_EQ(EllipsizeMiddle(L"abcdefghijklmnop", window), L"abc...nop");
    // CJK characters are whole characters, never split.
    EXPECT_EQ(EllipsizeMiddle(L"一二三四五六七八九十", window), L"一...十");
    // A 20 px window has no room even for the 21 px "...", so the result is empty.
    EXPECT_EQ(EllipsizeMiddle(L"abcdefghij", MakeWindow(20)), L"");
}

TEST_F(WindowTextTest, FileNameKeepsItsExtension) {
    // 130 minus 10 of padding leaves 120 px; 120 / 7 gives 17 whole characters.
    kit::SWindow* window = MakeWindow(130, 5);  // 120 px: 17 characters
    EXPECT_EQ(EllipsizeFileName(window, L"clip.mp4"), L"clip.mp4");
    const std::wstring shortened = EllipsizeFileName(window, L"a_very_long_holiday_video.mp4");
    // "a_very_lo" (9) plus "..." (3), a space (1) and ".mp4" (4) makes 17 characters, or 119 px.
    EXPECT_EQ(shortened, L"a_very_lo... .mp4");
    EXPECT_LE(Width(window, shortened), 120);
    // No dot: the end form (which takes the whole client width).
    EXPECT_EQ(EllipsizeFileName(window, L"a_very_long_name_without_dot"),
              EllipsizeEnd(window, L"a_very_long_name_without_dot"));
    // A 40 px window cannot hold the kept extension together with the ellipsis, so the result is
    // empty.
    EXPECT_EQ(EllipsizeFileName(MakeWindow(40), L"long_name.extension"), L"");
}

TEST_F(WindowTextTest, EndEllipsisUsesTheWholeClientWidth) {
    // Padding is ignored here, so all 70 px of the window are used.
    kit::SWindow* window = MakeWindow(70, 10);  // padding does not count here
    // Both the ten-character and the fourteen-character inputs become seven characters plus "...",
    // which is 70 px.
    EXPECT_EQ(EllipsizeEnd(window, L"abcdefghij"), L"abcdefg...");
    EXPECT_EQ(EllipsizeEnd(window, L"abcdefghijklmn"), L"abcdefg...");
    EXPECT_EQ(EllipsizeEnd(window, L"abc"), L"abc");
    // A 14 px window cannot hold "..." (21 px), so the result is empty.
    EXPECT_EQ(EllipsizeEnd(MakeWindow(14), L"abcdef"), L"");
}

// An edit inside a host on the fake backend, so that it can take the focus.
class KeepSelTest : public kittest::HostFixture {
protected:
    // The edit controls are registered before the edit is created from XML under the host's root,
    // so "edit" resolves. The host exists first, so the edit can take the focus.
    KeepSelTest() {
        kit::RegisterEditControls(*app);
        hwnd = host.Create();
        edit = static_cast<kit::SRichEdit*>(
            host.GetRoot()->CreateChildrenFromXml(L"<edit pos='0,0' size='200,24'/>"));
        // Counts every rich-edit notification, so the tests can check that SetEditTextKeepSel
        // sends none.
        edit->subscribeEvent(kit::EventRENotify::EventID, [this](kit::EventArgs*) {
            ++notifications;
            return true;
        });
    }
    ~KeepSelTest() override { host.DestroyWindow(); }

    // Reads the current selection through EM_EXGETSEL.
    kit::CHARRANGE Selection() {
        kit::CHARRANGE range;
        edit->SendSwndMessage(kit::EM_EXGETSEL, 0, reinterpret_cast<kit::LPARAM>(&range));
        return range;
    }

    kit::SHostWnd host{L"LAYOUT:XML_HOST"};
    kit::HWND hwnd = nullptr;
    kit::SRichEdit* edit = nullptr;
    int notifications = 0;
};

TEST_F(KeepSelTest, FocusedEditWithTheCaretAtTheStartSelectsTheNewText) {
    edit->SetFocus();
    ASSERT_TRUE(edit->IsFocused());
    notifications = 0;
    // With the focus held and the caret at 0, the whole new text is selected (0 to 4), and it is
    // also used as the tooltip. No notification fires, and the event set is not left muted
    // afterwards.
    ShareCode::SetEditTextKeepSel(edit, L"1280");
    EXPECT_EQ(edit->GetWindowText(), L"1280");
    EXPECT_EQ(edit->GetToolTipText(), L"1280");
    EXPECT_EQ(Selection().cpMin, 0);
    EXPECT_EQ(Selection().cpMax, 4);
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(edit->GetEventSet()->isMuted());

    // A caret elsewhere stays where it was.
    kit::CHARRANGE caret{2, 2};
    // Puts a collapsed caret at position 2, away from the start.
    edit->SendSwndMessage(kit::EM_EXSETSEL, 0, reinterpret_cast<kit::LPARAM>(&caret));
    ShareCode::SetEditTextKeepSel(edit, L"720p");
    EXPECT_EQ(Selection().cpMin, 2);
    EXPECT_EQ(Selection().cpMax, 2);
}

TEST_F(KeepSelTest, UnfocusedEditIsNotSelected) {
    ShareCode::SetEditTextKeepSel(edit, L"1280");
    EXPECT_EQ(edit->GetWindowText(), L"1280");
    // Without the focus nothing is selected, so the selection ends at 0.
    EXPECT_EQ(Selection().cpMax, 0);
    EXPECT_EQ(notifications, 0);
    // A null edit is passed on purpose; the call must simply return.
    ShareCode::SetEditTextKeepSel(nullptr, L"ignored");
}

TEST_F(KeepSelTest, ComboItemIsChosenByItsExactText) {
    kit::RegisterComboControls(*app);
    auto* combo = static_cast<kit::SComboBase*>(host.GetRoot()->CreateChildrenFromXml(
        L"<combobox pos='0,30' size='160,24' curSel='0'>"
        L"<items><item text='MP4'/><item text='MKV'/><item text='mkv '/></items></combobox>"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_TRUE(ShareCode::SelectComboItem(combo, L"MKV"));
    EXPECT_EQ(combo->GetCurSel(), 1);
    // "mkv" matches neither "MKV" (letter case) nor "mkv " (trailing space). The call returns
    // false and leaves the selection at 1.
    EXPECT_FALSE(ShareCode::SelectComboItem(combo, L"mkv"));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_FALSE(ShareCode::SelectComboItem(nullptr, L"MKV"));
}

// Counts the drops it is given.
class CountingDropTarget : public kit::TObjRefImpl<kit::IDropTarget> {
public:
    // Every drag that enters is accepted as a copy.
    kit::HRESULT DragEnter(const kit::SDragData&, kit::DWORD, kit::CPoint,
                           kit::DWORD* effect) override {
        *effect = kit::DROPEFFECT_COPY;
        return kit::S_OK;
    }
    kit::HRESULT DragOver(kit::DWORD, kit::CPoint, kit::DWORD* effect) override {
        *effect = kit::DROPEFFECT_COPY;
        return kit::S_OK;
    }
    kit::HRESULT DragLeave() override { return kit::S_OK; }
    kit::HRESULT Drop(const kit::SDragData& data, kit::DWORD, kit::CPoint,
                      kit::DWORD* effect) override {
        // Adds the number of files in each drop, so one file per drop counts the drops.
        files += static_cast<int>(data.files.size());
        *effect = kit::DROPEFFECT_COPY;
        return kit::S_OK;
    }
    int files = 0;
};

TEST_F(KeepSelTest, DropTargetCoversTheWholeTree) {
    // The outer window covers x 0 to 300 and y 100 to 200. "inner" covers x 0 to 100 with "leaf"
    // at its top-left 50x50, and "side" covers x 150 to 250.
    kit::SWindow* tree = host.GetRoot()->CreateChildrenFromXml(
        L"<window pos='0,100' size='300,100'>"
        L"<window name='inner' pos='0,0' size='100,100'><text name='leaf' pos='0,0' "
        L"size='50,50'/></window>"
        L"<text name='side' pos='150,0' size='100,100'/></window>");
    ASSERT_NE(tree, nullptr);
    // Positions are laid out first, so that the drop points below land in the right windows.
    host.GetRoot()->UpdateChildrenPosition();
    auto target = kit::SAutoRefPtr<CountingDropTarget>::Adopt(new CountingDropTarget());
    EXPECT_TRUE(ShareCode::AttachDropTargetTree(tree, target));
    EXPECT_FALSE(ShareCode::AttachDropTargetTree(nullptr, target));

    // Every window of the tree takes the drop; beside the tree nothing does.
    const std::vector<std::wstring> files = {L"/videos/a.mp4"};
    // The points hit, in turn, "leaf", "inner" outside "leaf", "side", and the outer window
    // between "inner" and "side".
    for (const kit::CPoint pt : {kit::CPoint(10, 110), kit::CPoint(75, 175), kit::CPoint(200, 150),
                                 kit::CPoint(120, 150)}) {
        EXPECT_EQ(kit::DropFilesOnHost(hwnd, files, pt), kit::DROPEFFECT_COPY) << pt.x;
    }
    // x 350 lies beyond the 300 px tree, so the drop is refused and the count stays at 4.
    EXPECT_EQ(kit::DropFilesOnHost(hwnd, files, kit::CPoint(350, 150)), kit::DROPEFFECT_NONE);
    EXPECT_EQ(target->files, 4);

    // A window outside any host has no container to register with.
    auto floating = kit::SAutoRefPtr<kit::SWindow>::Adopt(new kit::SWindow());
    // This window belongs to no host, so the attach returns false.
    EXPECT_FALSE(ShareCode::AttachDropTargetTree(floating, target));
}

TEST(ScalePercentTest, RoundsHalfUp) {
    struct Case {
        int value, percent, expected;
    };
    // value x percent / 100, with .5 rounded up: 1 x 150 = 1.5 gives 2, 15 x 150 = 22.5 gives 23,
    // and -3 x 50 = -1.5 gives -1.
    for (const Case& c : std::vector<Case>{{100, 125, 125},
                                           {1, 150, 2},
                                           {3, 50, 2},
                                           {0, 200, 0},
                                           {15, 150, 23},
                                           {-3, 50, -1},
                                           {34, 100, 34}}) {
        EXPECT_EQ(ShareCode::ScalePercent(c.value, c.percent), c.expected)
            << c.value << " at " << c.percent;
    }
}

TEST(FitRectIntoTest, MovesInsideKeepingTheSize) {
    const kit::CRect bounds(0, 0, 800, 600);
    struct Case {
        kit::CRect in;
        bool fits;
        kit::CRect out;
    };
    // A rect that sticks out is shifted back inside with its size kept: 750..850 moves by -50 and
    // 580..620 by -20. One wider (810) or taller (705) than the bounds returns false and stays as
    // it was.
    const std::vector<Case> cases = {
        {{-10, 5, 90, 55}, true, {0, 5, 100, 55}},
        {{750, 580, 850, 620}, true, {700, 560, 800, 600}},
        {{10, 10, 20, 20}, true, {10, 10, 20, 20}},
        {{-5, 0, 805, 10}, false, {-5, 0, 805, 10}},
        {{0, -5, 10, 700}, false, {0, -5, 10, 700}},
    };
    for (const Case& c : cases) {
        kit::CRect rect = c.in;
        EXPECT_EQ(ShareCode::FitRectInto(&rect, &bounds), c.fits);
        EXPECT_EQ(rect, c.out);
    }
    kit::CRect rect(0, 0, 1, 1);
    // A null rect or null bounds returns false.
    EXPECT_FALSE(ShareCode::FitRectInto(&rect, nullptr));
    EXPECT_FALSE(ShareCode::FitRectInto(nullptr, &bounds));
}

TEST(ActivateWindowTest, AHandleThatIsGoneDoesNothing) {
    // Both a null handle and a handle that names no window are expected to return true.
    EXPECT_TRUE(ShareCode::ActivateWindow(nullptr));
    EXPECT_TRUE(ShareCode::ActivateWindow(reinterpret_cast<platform::HWND>(0x7fff0001)));
}

// Rows of 20 px with 2-px dividers under a 100-px high row area.
struct FakeLocator {
    // Row i starts at i x 22, which is 20 px of row plus a 2 px divider.
    int Item2Position(int index) const { return index * 22; }
    int GetItemHeight(int) const { return 20; }
    int GetDividerSize() const { return 2; }
};
struct FakeList {
    kit::CRect GetListRect() const { return {0, 30, 200, 130}; }
    FakeLocator* GetItemLocator() { return &locator; }
    int GetScrollPos(bool vertical) const { return vertical ? pos : 0; }
    void SetScrollPos(bool, int value, kit::BOOL) {
        pos = value;
        ++moves;
    }
    FakeLocator locator;
    int pos = 0;
    int moves = 0;
};

TEST(EnsureListItemVisibleTest, ScrollsOnlyWhenTheRowIsHidden) {
    struct Case {
        int start, index;
        bool top;
        int expected;
        int moves;
    };
    // A row already inside the view does not scroll. For a lower row the position is its top minus
    // (view 100 - row 20 - divider 2) = 78, or just its top when `top` is set. For index 3 from
    // 220 that gives 66 - 78, which is clamped to 0, still counted as one move.
    const std::vector<Case> cases = {
        {0, 2, false, 0, 0},     // 44..64 is inside 0..100
        {0, 10, false, 142, 1},  // bottom edge: 220 - (100 - 20 - 2)
        {0, 10, true, 220, 1},   // at the top
        {220, 3, false, 0, 1},   // above the view: 66 - 78 < 0 gives 0
        {220, 5, true, 110, 1},
    };
    for (const Case& c : cases) {
        FakeList list;
        list.pos = c.start;
        EXPECT_TRUE(ShareCode::EnsureListItemVisible(&list, c.index, true, c.top));
        EXPECT_EQ(list.pos, c.expected) << c.index;
        EXPECT_EQ(list.moves, c.moves) << c.index;
    }
    FakeList list;
    // A negative index and a null list both return false.
    EXPECT_FALSE(ShareCode::EnsureListItemVisible(&list, -1, true, false));
    EXPECT_FALSE(ShareCode::EnsureListItemVisible<FakeList>(nullptr, 1, true, false));
}

}  // namespace
