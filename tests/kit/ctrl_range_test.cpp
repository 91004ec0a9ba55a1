// Progress bars, sliders and the tab control: values kept in range, the
// user's drags, clicks, keys and wheel turned into values and position
// events, the drawn parts at 100 % and 200 %, and page switching.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/ctrl/sprogress.h"
#include "kit/ctrl/sslider_bar.h"
#include "kit/ctrl/stab_ctrl.h"
#include "kit/registry/register_controls.h"
#include "kit/res/xml.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"

namespace {

using namespace kit;

// The three colours match the three colorrect skins loaded in the fixture ('#000010', '#000020',
// '#000030'), so a recorded fill of one of them shows which skin drew it.
constexpr COLORREF kRail = RGBOPAQUE(0, 0, 0x10);
constexpr COLORREF kPos = RGBOPAQUE(0, 0, 0x20);
constexpr COLORREF kBack = RGBOPAQUE(0, 0, 0x30);

// A slider whose thumb (sk_states, 10 x 10 at 100 %) travels 90 pixels for
// the range 0..90: one pixel per value, the rail from x 15 to 105.
constexpr const wchar_t* kSliderXml =
    L"<sliderbar name='slider' pos='10,10' size='100,20' max='90' thumbSkin='sk_states'"
    L" bkgndSkin='sk_rail' posSkin='sk_pos'/>";

// Base fixture for the range-control tests: it registers the built-in controls, makes dp the
// default layout unit, and pushes a pool with the three colour skins so controls can find them by
// name.
class RangeControls : public kittest::HostFixture {
protected:
    RangeControls() {
        // Makes unitless sizes in the XML dp, so they grow with the root's scale; the destructor
        // puts px back so later tests keep the old default.
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        RegisterBasicControls(*app);
        m_pool = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
        SXmlDoc doc;
        EXPECT_TRUE(
            doc.LoadString(L"<skin><colorrect name='sk_rail' normal='#000010'/>"
                           L"<colorrect name='sk_pos' normal='#000020'/>"
                           L"<colorrect name='sk_back' normal='#000030'/></skin>"));
        // All three skins must load: a count other than 3 means a skin name the painting tests
        // look up would be missing.
        EXPECT_EQ(m_pool->LoadSkins(doc.RootElement()), 3);
        // The pool is pushed for name lookup, and m_pool keeps a reference to it for the life of
        // the fixture.
        SSkinPoolMgr::Instance().PushSkinPool(m_pool);
    }
    ~RangeControls() override { SLayoutSize::SetDefaultUnit(LayoutUnit::px); }

    // A 400 x 300 root at `scale` holding the windows of `xml`.
    SAutoRefPtr<SWindow> NewRoot(const std::wstring& xml, int scale = 100) {
        // Adopt takes over the reference made by new rather than adding one.
        auto root = SAutoRefPtr<SWindow>::Adopt(new SWindow());
        EXPECT_NE(root->CreateChildrenFromXml(xml), nullptr);
        // The scale is sent before Move, so the first layout already uses it; at 200 the dp size
        // '100,20' becomes 200 x 40 pixels.
        root->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
        // The root grows with the scale: 400 x 300 at 100, 800 x 600 at 200.
        root->Move(CRect(0, 0, 400 * scale / 100, 300 * scale / 100));
        return root;
    }

    // Returns the recorded operations of one kind, in the order they were drawn.
    static std::vector<SDrawOp> Ops(const SRecordingRenderTarget& rt, SDrawOp::Kind kind) {
        std::vector<SDrawOp> out;
        for (const SDrawOp& op : rt.Ops()) {
            if (op.kind == kind) out.push_back(op);
        }
        return out;
    }
    // The first solid fill of `color`, or an empty rectangle.
    static CRect FillOf(const SRecordingRenderTarget& rt, COLORREF color) {
        // Only FillRect operations are searched, and the first one in `color` wins, so a later
        // fill in the same colour is ignored.
        for (const SDrawOp& op : Ops(rt, SDrawOp::Kind::FillRect)) {
            if (op.color == color) return op.rect;
        }
        // An empty rectangle is the answer when nothing of that colour was drawn, which the cases
        // use for 'not drawn'.
        return CRect();
    }

    SAutoRefPtr<SSkinPool> m_pool;
};

// --- values ---

TEST_F(RangeControls, ValuesStayInsideTheRange) {
    struct Case {
        int min, max, set, expected;
    };
    // Each case is min, max, value to set, expected value; {100, 0, 30} expects 30 and min <= max
    // afterwards, so a reversed range ends up as 0..100.
    const Case kCases[] = {
        {0, 100, 50, 50},     {0, 100, -1, 0},
        {0, 100, 101, 100},   {-50, 50, -80, -50},
        {10, 10, 3, 10},      {100, 0, 30, 30},  // reversed range
        {0, 90, INT_MAX, 90}, {INT_MIN, INT_MAX, INT_MIN, INT_MIN},
    };
    for (const Case& c : kCases) {
        // A fresh control for each case, so no value carries over from the case before.
        SProgress progress;
        progress.SetRange(c.min, c.max);
        progress.SetValue(c.set);
        EXPECT_EQ(progress.GetValue(), c.expected) << c.min << ".." << c.max << " set " << c.set;
        // This holds for every case, the reversed range included.
        EXPECT_LE(progress.GetMin(), progress.GetMax());
    }

    // Narrowing the range pulls the value in.
    SProgress progress;
    progress.SetValue(80);
    // 80 lies outside the new 0..50, so the value is pulled down to the maximum, 50.
    progress.SetRange(0, 50);
    EXPECT_EQ(progress.GetValue(), 50);
    // 50 now lies below the minimum of 60..70, so the value is pulled up to 60.
    progress.SetRange(60, 70);
    EXPECT_EQ(progress.GetValue(), 60);
    // SetValue reports whether the value changed; it is already 60, so it returns false.
    EXPECT_FALSE(progress.SetValue(60)) << "no change";
}

TEST_F(RangeControls, XmlValueMayComeBeforeItsRange) {
    struct Case {
        const wchar_t* xml;
        int expected;
    };
    // The first four cases reverse the attribute order to show the value is applied against the
    // final range; {'value=500'} with no max gives 100, the default maximum.
    const Case kCases[] = {
        {L"<progress name='p' value='300' max='500'/>", 300},
        {L"<progress name='p' max='500' value='300'/>", 300},
        {L"<progress name='p' value='-5' min='-10'/>", -5},
        {L"<progress name='p' min='10' value='5'/>", 10},
        {L"<progress name='p' value='500'/>", 100},
        {L"<sliderbar name='p' value='120' max='200'/>", 120},
    };
    for (const Case& c : kCases) {
        auto root = NewRoot(c.xml);
        // The slider case is looked up as SProgress as well, and its value follows the same rule.
        auto* p = root->FindChildByName2<SProgress>(L"p");
        ASSERT_NE(p, nullptr) << c.xml;
        EXPECT_EQ(p->GetValue(), c.expected) << c.xml;
    }
    // Later ranges from code do not bring a loaded value back.
    auto root = NewRoot(L"<progress name='p' value='80'/>");
    auto* p = root->FindChildByName2<SProgress>(L"p");
    // The loaded 80 is clamped to 50 here, and widening back to 0..100 leaves it at 50.
    p->SetRange(0, 50);
    p->SetRange(0, 100);
    EXPECT_EQ(p->GetValue(), 50);
}

// --- painting ---

TEST_F(RangeControls, ProgressDrawsTheReachedPartAtEachScale) {
    struct Case {
        int scale;
        bool vertical;
        int value;
        CRect back;
        CRect pos;  // empty: not drawn
    };
    // The range is 0..200; at 100 % the horizontal bar spans x 10..110, so value 50 fills 100 * 50
    // / 200 = 25 pixels, 10..35. The vertical bar fills from the bottom: 110 - 25 = 85. At 200 %
    // and value 199 it fills 200 * 199 / 200 = 199 pixels, so the top is 220 - 199 = 21.
    const Case kCases[] = {
        {100, false, 50, CRect(10, 10, 110, 30), CRect(10, 10, 35, 30)},
        {200, false, 50, CRect(20, 20, 220, 60), CRect(20, 20, 70, 60)},
        {100, false, 200, CRect(10, 10, 110, 30), CRect(10, 10, 110, 30)},
        {100, false, 0, CRect(10, 10, 110, 30), CRect()},
        {100, true, 50, CRect(10, 10, 30, 110), CRect(10, 85, 30, 110)},
        {200, true, 50, CRect(20, 20, 60, 220), CRect(20, 170, 60, 220)},
        {200, true, 199, CRect(20, 20, 60, 220), CRect(20, 21, 60, 220)},
    };
    for (const Case& c : kCases) {
        const std::wstring size = c.vertical ? L"20,100" : L"100,20";
        auto root = NewRoot(L"<progress name='p' pos='10,10' size='" + size +
                                L"' max='200' bkgndSkin='sk_back' posskin='sk_pos' vertical='" +
                                (c.vertical ? L"1" : L"0") + L"' value='" +
                                std::to_wstring(c.value) + L"'/>",
                            c.scale);
        // 800 x 600 fits the 200 % root.
        auto rt = NewTarget(800, 600);
        // The whole root is redrawn into the recording target, so each skin's fill is captured.
        root->RedrawRegion(rt, root->GetWindowRect());
        const std::wstring what = std::to_wstring(c.scale) + L"% value " + std::to_wstring(c.value);
        EXPECT_EQ(FillOf(*rt, kBack), c.back) << what;
        EXPECT_EQ(FillOf(*rt, kPos), c.pos) << what;
    }
}

TEST_F(RangeControls, PosSkinSetFromCodeRepaintsWithTheNewSkin) {
    auto root = NewRoot(L"<progress name='p' pos='10,10' size='100,20' value='50'/>");
    auto* p = root->FindChildByName2<SProgress>(L"p");
    auto rt = NewTarget();
    root->RedrawRegion(rt, root->GetWindowRect());
    // Without bkgndSkin or posskin the progress bar makes no fills at all.
    EXPECT_TRUE(Ops(*rt, SDrawOp::Kind::FillRect).empty()) << "no skins, nothing drawn";
    // The last argument is FALSE, and S_OK is the expected result.
    EXPECT_EQ(p->SetAttribute(L"posskin", L"sk_rail", FALSE), S_OK);
    // Clears the first pass's operations, so FillOf sees only the repaint.
    rt->ClearOps();
    root->RedrawRegion(rt, root->GetWindowRect());
    // Value 50 of the default 0..100 range fills half of the 100-pixel bar: x 10..60.
    EXPECT_EQ(FillOf(*rt, kRail), CRect(10, 10, 60, 30));
}

TEST_F(RangeControls, SliderDrawsRailPositionAndThumbAtEachScale) {
    struct Case {
        int scale;
        CRect rail, pos, thumb;
    };
    // The rail is the control inset by half the thumb width at each end: 15..105 at 100 %. Value
    // 45 of 90 puts the thumb centre at 15 + 45 = 60, so the thumb spans 55..65. At 200 % the rail
    // is 30..210, its 180 pixels put the centre at 30 + 90 = 120, and the thumb spans 110..130.
    const Case kCases[] = {
        {100, CRect(15, 10, 105, 30), CRect(15, 10, 60, 30), CRect(55, 15, 65, 25)},
        {200, CRect(30, 20, 210, 60), CRect(30, 20, 120, 60), CRect(110, 30, 130, 50)},
    };
    for (const Case& c : kCases) {
        auto root = NewRoot(
            L"<sliderbar name='s' pos='10,10' size='100,20' max='90' value='45'"
            L" thumbSkin='sk_states' bkgndSkin='sk_rail' posSkin='sk_pos'/>",
            c.scale);
        auto rt = NewTarget(800, 600);
        root->RedrawRegion(rt, root->GetWindowRect());
        EXPECT_EQ(FillOf(*rt, kRail), c.rail) << c.scale;
        EXPECT_EQ(FillOf(*rt, kPos), c.pos) << c.scale;
        const auto bitmaps = Ops(*rt, SDrawOp::Kind::Bitmap);
        // Only the thumb is drawn as a bitmap; the rail and the reached part are colour fills.
        ASSERT_EQ(bitmaps.size(), 1u) << c.scale;
        EXPECT_EQ(bitmaps[0].rect, c.thumb) << c.scale;
        // The source offset picks the state image; 0 is the normal state.
        EXPECT_EQ(bitmaps[0].src.left, 0) << "normal state";
    }
}

// --- input through a host ---

class SliderHost : public RangeControls {
protected:
    SliderHost() {
        // Writes the slider layout and a file index into a temporary folder, so SHostWnd can load
        // it as 'LAYOUT:XML_CTRL'.
        std::ofstream(m_layouts.File("ctrl.xml"))
            << "<SOUI title='Controls' width='400' height='200'><root name='root'>"
            << platform::WideToUtf8(kSliderXml) << "</root></SOUI>";
        // The index maps the name XML_CTRL of type LAYOUT to ctrl.xml.
        std::ofstream(m_layouts.File("uires.idx"))
            << "<resource><LAYOUT><file name='XML_CTRL' path='ctrl.xml'/></LAYOUT></resource>";
        m_provider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(m_layouts.path().string());
        // The folder path is passed to Init as a pointer packed into the WPARAM.
        m_provider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(m_provider, nullptr);
    }

    fhtest::TempDir m_layouts;
    SAutoRefPtr<IResProvider> m_provider;
};

TEST_F(SliderHost, UserInputMovesTheThumbAndFiresEachNewPositionOnce) {
    SHostWnd host(L"LAYOUT:XML_CTRL");
    const HWND hwnd = host.Create();
    ASSERT_NE(hwnd, nullptr);
    host.ShowWindow(SW_SHOW);
    auto* slider = host.FindChildByName2<SSliderBar>(L"slider");
    ASSERT_NE(slider, nullptr);
    std::vector<int> fired;
    // Records each position the slider reports and checks that the slider itself sent it.
    slider->subscribeEvent(EVT_SLIDER_POS, [&](EventArgs* e) {
        EXPECT_EQ(e->Sender(), slider);
        fired.push_back(static_cast<EventSliderPos*>(e)->nPos);
        return true;
    });

    enum class Do { Move, Press, Release, Key, Wheel };
    struct Step {
        Do what;
        int arg;  // x for the mouse (y is 20), the key, the wheel delta
        int value;
        std::vector<int> events;
        const char* why;
    };
    // Each step is an action, the value expected afterwards, the events expected from that action
    // alone, and a note. The rail runs from 15 to 105, so x maps to x - 15. At 62 the press lands
    // 2 pixels right of the thumb centre at 60, so moving to 72 puts the centre at 70, value 55. A
    // page is 90 / 10 = 9, so PageUp from 90 gives 81. A wheel delta of 120 is one notch.
    const Step kSteps[] = {
        {Do::Move, 60, 0, {}, "hovering moves nothing"},
        {Do::Press, 60, 45, {45}, "a press on the rail jumps there"},
        {Do::Release, 60, 45, {}, "the release adds nothing"},
        {Do::Press, 62, 45, {}, "a press on the thumb (55..65) only grabs it"},
        {Do::Move, 72, 55, {55}, "the grab point stays under the pointer"},
        {Do::Move, 72, 55, {}, "no move, no event"},
        {Do::Move, 500, 90, {90}, "held beyond the end: the maximum"},
        {Do::Move, 600, 90, {}, "still the maximum"},
        {Do::Move, -50, 0, {0}, "and back beyond the start"},
        {Do::Release, -50, 0, {}, ""},
        {Do::Move, 150, 0, {}, "released: moves are hover only"},
        {Do::Key, VK_RIGHT, 1, {1}, "the click gave it the focus"},
        {Do::Key, VK_LEFT, 0, {0}, ""},
        {Do::Key, VK_UP, 0, {}, "at the minimum"},
        {Do::Key, VK_END, 90, {90}, ""},
        {Do::Key, VK_DOWN, 90, {}, "at the maximum"},
        {Do::Key, VK_PRIOR, 81, {81}, "a page is a tenth of the range"},
        {Do::Key, VK_NEXT, 90, {90}, "clamped page"},
        {Do::Key, VK_HOME, 0, {0}, ""},
        {Do::Wheel, 240, 2, {2}, "two notches up: right by two, one event"},
        {Do::Wheel, -120, 1, {1}, ""},
        {Do::Wheel, 60, 1, {}, "half a notch waits"},
        {Do::Wheel, 60, 2, {2}, "the second half completes it"},
    };
    for (const Step& s : kSteps) {
        // The expected events are per step, so the record is cleared first.
        fired.clear();
        const CPoint pt(s.arg, 20);
        switch (s.what) {
            case Do::Move:
                // The move carries MK_LBUTTON only while the slider says it is dragging, so moves
                // after a release arrive as plain hovers.
                backend.Mouse(hwnd, WM_MOUSEMOVE, pt, slider->IsDragging() ? MK_LBUTTON : 0);
                break;
            case Do::Press:
                // The pointer moves to the spot first, as a real press would, before the button
                // goes down there.
                backend.MouseMove(hwnd, pt);
                backend.Mouse(hwnd, WM_LBUTTONDOWN, pt, MK_LBUTTON);
                break;
            case Do::Release:
                backend.Mouse(hwnd, WM_LBUTTONUP, pt);
                break;
            case Do::Key:
                backend.Key(hwnd, static_cast<UINT>(s.arg));
                break;
            case Do::Wheel:
                // The wheel is always turned over the slider, at (60, 20), whatever the thumb's
                // position.
                backend.Wheel(hwnd, CPoint(60, 20), s.arg);
                break;
        }
        EXPECT_EQ(slider->GetValue(), s.value) << s.why << " (arg " << s.arg << ")";
        EXPECT_EQ(fired, s.events) << s.why << " (arg " << s.arg << ")";
    }
    // After the last release there is no drag, and the host holds no capture.
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(host.OnGetSwndCapture(), 0u);

    // Setting the value from code is silent.
    fired.clear();
    // Only user input fires EVT_SLIDER_POS.
    slider->SetValue(30);
    EXPECT_TRUE(fired.empty());
    host.DestroyWindow();
}

TEST_F(SliderHost, ThumbShowsHoverAndPushedStates) {
    SHostWnd host(L"LAYOUT:XML_CTRL");
    const HWND hwnd = host.Create();
    host.ShowWindow(SW_SHOW);
    auto* slider = host.FindChildByName2<SSliderBar>(L"slider");
    ASSERT_NE(slider, nullptr);
    // Repaints the slider alone and returns the source offset of the last bitmap drawn, or -1 if
    // none was drawn.
    auto thumbSrc = [&]() {
        auto rt = NewTarget();
        slider->RedrawRegion(rt, slider->GetWindowRect());
        const auto bitmaps = Ops(*rt, SDrawOp::Kind::Bitmap);
        return bitmaps.empty() ? -1 : static_cast<int>(bitmaps.back().src.left);
    };
    struct Step {
        UINT msg;
        int x;
        int src;  // state * 10
    };
    // At value 0 the thumb sits at 10..20; offsets 0, 10 and 20 are normal, hover and pushed. The
    // pushed state lasts through the drag, and after the release the pointer is still over the
    // thumb, which has followed it, so the state is hover.
    const Step kSteps[] = {
        {WM_MOUSEMOVE, 50, 0},                             // on the rail, off the thumb (10..20)
        {WM_MOUSEMOVE, 15, 10},                            // over the thumb
        {WM_LBUTTONDOWN, 15, 20}, {WM_MOUSEMOVE, 40, 20},  // dragged
        {WM_LBUTTONUP, 40, 10},                            // released under the pointer
        {WM_MOUSEMOVE, 90, 0},
    };
    for (const Step& s : kSteps) {
        // Every message but the release carries MK_LBUTTON.
        backend.Mouse(hwnd, s.msg, CPoint(s.x, 20), s.msg == WM_LBUTTONUP ? 0 : MK_LBUTTON);
        EXPECT_EQ(thumbSrc(), s.src) << s.msg << " at " << s.x;
    }
    host.DestroyWindow();
}

TEST_F(RangeControls, VerticalSliderGrowsDownwards) {
    auto root = NewRoot(
        L"<sliderbar name='s' pos='10,10' size='20,100' max='90' vertical='1'"
        L" thumbSkin='sk_states'/>");
    auto* s = root->FindChildByName2<SSliderBar>(L"s");
    ASSERT_NE(s, nullptr);
    std::vector<int> fired;
    s->subscribeEvent(EVT_SLIDER_POS, [&](EventArgs* e) {
        fired.push_back(static_cast<EventSliderPos*>(e)->nPos);
        return true;
    });
    // The rail runs from y 15 to 105.
    EXPECT_EQ(s->ValueFromPoint(CPoint(20, 15)), 0);
    EXPECT_EQ(s->ValueFromPoint(CPoint(20, 60)), 45);
    EXPECT_EQ(s->ValueFromPoint(CPoint(20, 300)), 90);
    // The messages go straight to the control, with no host; the press jumps to 45, which fires.
    s->SendSwndMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 60));
    s->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 60));
    // The thumb is centred on y 60 and on the 20-pixel width: x 15..25, y 55..65.
    EXPECT_EQ(s->GetThumbRect(), CRect(15, 55, 25, 65));
    // Down goes to 46, then each Up goes 45 and 44, and one wheel notch up gives 43; the value
    // grows downwards, so up lowers it.
    s->SendSwndMessage(WM_KEYDOWN, VK_DOWN);
    s->SendSwndMessage(WM_KEYDOWN, VK_UP);
    s->SendSwndMessage(WM_KEYDOWN, VK_UP);
    s->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(20, 60));
    EXPECT_EQ(fired, (std::vector<int>{45, 46, 45, 44, 43})) << "wheel up moves the thumb up";
    BOOL handled = TRUE;
    // The handled flag is set TRUE first, so reading it back as FALSE shows the control turned the
    // key down.
    s->SendSwndMessage(WM_KEYDOWN, 'A', 0, &handled);
    EXPECT_FALSE(handled) << "other keys go on";
}

// --- tab control ---

class TabControl : public RangeControls {
protected:
    void SetUp() override {
        // curSel='1' asks for the second page. p3 is a plain window with a position of its own,
        // and the tab control still counts it as an item.
        m_root = NewRoot(
            L"<tabctrl name='tabs' pos='10,10' size='200,100' curSel='1'>"
            L"  <page name='p0' title='Video'/><page name='p1'/><page name='p2'/>"
            L"  <window name='p3' pos='5,5' size='20,20'/>"
            L"</tabctrl>");
        m_tabs = m_root->FindChildByName2<STabCtrl>(L"tabs");
        ASSERT_NE(m_tabs, nullptr);
        // Records each change as (old index, new index).
        m_tabs->subscribeEvent(EVT_TAB_SELCHANGED, [this](EventArgs* e) {
            auto* evt = static_cast<EventTabSelChanged*>(e);
            m_events.emplace_back(static_cast<int>(evt->uOldSel), static_cast<int>(evt->uNewSel));
            return true;
        });
    }
    // The indexes of the visible pages.
    std::vector<int> Visible() const {
        std::vector<int> out;
        // Every item is assumed to have a page, so GetPage is called for indexes 0 up to
        // GetItemCount() - 1.
        for (int i = 0; i < m_tabs->GetItemCount(); ++i) {
            if (m_tabs->GetPage(i)->IsVisible()) out.push_back(i);
        }
        return out;
    }

    SAutoRefPtr<SWindow> m_root;
    STabCtrl* m_tabs = nullptr;
    std::vector<std::pair<int, int>> m_events;
};

TEST_F(TabControl, StartsOnTheChosenPageWithPagesFillingIt) {
    EXPECT_EQ(m_tabs->GetItemCount(), 4);
    EXPECT_EQ(m_tabs->GetCurSel(), 1);
    EXPECT_EQ(Visible(), std::vector<int>{1});
    // Pages fill the control: the pos 10,10 and size 200,100 give 10..210 by 10..110.
    EXPECT_EQ(m_tabs->GetPage(0)->GetWindowRect(), CRect(10, 10, 210, 110));
    // p3's own pos 5,5 is taken inside the control at 10,10: 15..35.
    EXPECT_EQ(m_tabs->GetPage(3)->GetWindowRect(), CRect(15, 15, 35, 35)) << "own pos kept";
    auto* first = static_cast<STabPage*>(m_tabs->GetPage(0));
    EXPECT_EQ(first->GetTitle(), L"Video");

    auto other = NewRoot(L"<tabctrl name='t' curSel='7'><page/><page/></tabctrl>");
    auto* t = other->FindChildByName2<STabCtrl>(L"t");
    // With two pages, 7 is out of range, and selection falls back to index 0.
    EXPECT_EQ(t->GetCurSel(), 0) << "an index that is not a page falls back to the first";
    auto empty = NewRoot(L"<tabctrl name='t'/>");
    // A tab control with no pages has no selection, -1.
    EXPECT_EQ(empty->FindChildByName2<STabCtrl>(L"t")->GetCurSel(), -1);
}

TEST_F(TabControl, SwitchingShowsExactlyOnePageAndTellsOnce) {
    struct Step {
        int index;
        BOOL result;
        int current;
        std::vector<std::pair<int, int>> events;
    };
    // Selecting the current page succeeds without an event. 4 equals the item count and -1 is
    // negative, so both fail and leave page 2 shown. The last step selects the plain window p3.
    const Step kSteps[] = {
        {2, TRUE, 2, {{1, 2}}}, {2, TRUE, 2, {}},  // already there
        {4, FALSE, 2, {}},      {-1, FALSE, 2, {}}, {0, TRUE, 0, {{2, 0}}}, {3, TRUE, 3, {{0, 3}}},
    };
    for (const Step& s : kSteps) {
        m_events.clear();
        // The result is TRUE for a valid index even when nothing changes.
        EXPECT_EQ(m_tabs->SetCurSel(s.index), s.result) << s.index;
        EXPECT_EQ(m_tabs->GetCurSel(), s.current) << s.index;
        EXPECT_EQ(Visible(), std::vector<int>{s.current}) << s.index;
        EXPECT_EQ(m_events, s.events) << s.index;
    }
    m_events.clear();
    // Selection by page name; an unknown name returns FALSE and fires nothing.
    EXPECT_TRUE(m_tabs->SetCurSel(std::wstring(L"p1")));
    EXPECT_FALSE(m_tabs->SetCurSel(std::wstring(L"nope")));
    EXPECT_EQ(m_events, (std::vector<std::pair<int, int>>{{3, 1}}));
    // A valid curSel set as an attribute returns S_FALSE and still switches to page 2.
    EXPECT_EQ(m_tabs->SetAttribute(L"curSel", L"2", FALSE), S_FALSE);
    EXPECT_EQ(m_tabs->GetCurSel(), 2);
    // Index 9 is rejected with E_INVALIDARG, and the selection stays on page 2.
    EXPECT_EQ(m_tabs->SetAttribute(L"curSel", L"9", FALSE), E_INVALIDARG);
    EXPECT_EQ(m_tabs->GetCurSel(), 2);
}

}  // namespace
