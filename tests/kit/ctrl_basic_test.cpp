// The basic controls in a host on the fake backend: clicks through the real
// hit test, keys to the focused control, the skin state each one paints
// for normal, hover, pushed, disabled and checked, radio groups, and the
// order of the events they fire.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/ctrl/sbutton.h"
#include "kit/ctrl/scheck_box.h"
#include "kit/ctrl/sicon_wnd.h"
#include "kit/ctrl/simage_wnd.h"
#include "kit/ctrl/slink.h"
#include "kit/ctrl/sradio_box.h"
#include "kit/ctrl/sstatic.h"
#include "kit/wnd/event_args.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// The click table and the radio tests depend on these positions. btn covers x 10 to 90 and y 10 to
// 40. chk covers x 10 to 130 and y 50 to 70. The radios in grp stack 20 pixels apart from y 80, so
// (20,110) falls in r2 and (20,130) in the disabled r3. o1 and o2 share the group "other". x1 sits
// alone in its own parent.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Controls" width="400" height="300">
  <root name="root" colorBkgnd="#FFFFFF">
    <button name="btn" pos="10,10" size="80,30" skin="sk_btn" text="Go" focusable="1"/>
    <button name="btn_off" pos="100,10" size="80,30" skin="sk_btn" text="Off" enable="0"/>
    <imgbtn name="tab1" pos="190,10" size="60,30" skin="sk_btn" checked="1"/>
    <imgbtn name="tab2" pos="260,10" size="60,30" skin="sk_btn"/>
    <check name="chk" pos="10,50" size="120,20" skin="sk_check" text="Check" focusable="1"/>
    <check name="chk_few" pos="140,50" size="120,20" skin="sk_four" text="Few"/>
    <check name="chk_plain" pos="270,50" size="120,20" text="Plain"/>
    <window name="grp" pos="10,80,-10,160">
      <radio name="r1" pos="0,0" size="100,20" skin="sk_check" text="One" checked="1" focusable="1"/>
      <radio name="r2" pos="0,20" size="100,20" skin="sk_check" text="Two" focusable="1"/>
      <radio name="r3" pos="0,40" size="100,20" skin="sk_check" text="Three" enable="0"/>
      <radio name="r4" pos="0,60" size="100,20" skin="sk_check" text="Four" focusable="1"/>
      <radio name="o1" pos="200,0" size="100,20" group="other" checked="1"/>
      <radio name="o2" pos="200,20" size="100,20" group="other"/>
    </window>
    <window name="grp2" pos="10,170" size="200,20">
      <radio name="x1" pos="0,0" size="100,20" checked="1"/>
    </window>
    <link name="lnk" pos="10,200" size="80,20" text="More"/>
    <img name="pic" pos="100,200" size="40,20" skin="sk_strip" iconIndex="2"/>
    <img name="pic_tile" pos="150,200" size="25,10" skin="sk_strip" tile="2"/>
    <icon name="ico" pos="190,200" size="30,30" src="PNG:ICON16"/>
    <text name="lbl" pos="230,200" size="100,20" text="Label"/>
  </root>
</SOUI>
)";

// LoadSkins is expected to return 4, one per element. sk_btn has four colours, and ButtonColor
// rebuilds them by index. sk_check's eight states are read from CHECK8, which the fixture writes
// 80 pixels wide, so each state is a 10-pixel slice.
constexpr wchar_t kSkins[] =
    L"<skin>"
    L"<colorrect name='sk_btn' normal='#000001' hover='#000002' pushdown='#000003'"
    L" disable='#000004'/>"
    L"<imglist name='sk_check' src='PNG:CHECK8' states='8'/>"
    L"<imglist name='sk_four' src='PNG:STATES' states='4'/>"
    L"<imglist name='sk_strip' src='PNG:STATES' states='4'/>"
    L"</skin>";

// Colours of sk_btn by state index.
COLORREF ButtonColor(int state) {
    // The blue channel is state plus 1. State 0 gives #000001, the normal colour, and state 3
    // gives #000004, the disabled colour. No state yields 0, which ButtonFill returns when it
    // finds no fill.
    return RGBOPAQUE(0, 0, static_cast<BYTE>(state + 1));
}

// Loads the layout through the XML_CTRL entry of the index. Each EVT_CMD appends its sender's name
// to commands. Every event returns FALSE, so the host only observes them.
class Host : public SHostWnd {
public:
    Host() : SHostWnd(L"LAYOUT:XML_CTRL") {}
    // Holds sender names in firing order. Tests clear it before the steps whose commands they
    // count.
    std::vector<std::wstring> commands;
    BOOL HandleEvent(EventArgs* evt) override {
        if (evt->GetID() == EVT_CMD) commands.push_back(evt->NameFrom());
        return FALSE;
    }
};

class Controls : public kittest::HostFixture {
protected:
    // Writes the images and the index first, because the provider is initialised on that folder.
    // The pool of skins is pushed before Create, so the layout's skin names can be found when the
    // host builds its controls.
    Controls() {
        // 80 by 10 gives eight 10-pixel states for sk_check. The 16 by 16 icon is what
        // IconIsDrawnCentredAtItsSize expects as its source rectangle.
        WriteImage("CHECK8", 80, 10);
        WriteImage("ICON16", 16, 16);
        std::ofstream(files.File("ctrl.xml")) << kLayout;
        // m_index already holds one file entry per WriteImage call, so the PNG section lists
        // exactly the images written above.
        std::ofstream(files.File("uires.idx"))
            << "<resource><PNG>" << m_index << "</PNG><LAYOUT>"
            << "<file name=\"XML_CTRL\" path=\"ctrl.xml\"/></LAYOUT></resource>";
        ctrlProvider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        ctrlProvider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(ctrlProvider, nullptr);
        SXmlDoc doc;
        EXPECT_TRUE(doc.LoadString(kSkins));
        // Adopt takes the new pool's first reference. The fixture then shares it with the manager
        // until the destructor pops it.
        skins = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
        EXPECT_EQ(skins->LoadSkins(doc.RootElement()), 4);
        SSkinPoolMgr::Instance().PushSkinPool(skins.get());
        // Create is called last, after the provider and the skins are both available to layout
        // loading.
        hwnd = host.Create();
        host.ShowWindow(SW_SHOW);
    }
    ~Controls() override {
        // Destroys the window only if a test has not already done so. It then pops the same pool
        // the constructor pushed.
        if (IsWindow(hwnd)) host.DestroyWindow();
        SSkinPoolMgr::Instance().PopSkinPool(skins.get());
    }

    // Failures are recorded as expectations, not assertions, so the test goes on. The pointer is
    // returned even after a failed check. The cast relies on the IsClass check above it.
    template <typename T = SWindow>
    T* Find(const wchar_t* name) {
        SWindow* w = host.FindChildByName(name);
        EXPECT_NE(w, nullptr) << platform::WideToUtf8(name);
        EXPECT_TRUE(w == nullptr || w->IsClass(T::GetClassName())) << platform::WideToUtf8(name);
        return static_cast<T*>(w);
    }
    // The centre of a control's rectangle is the point the tests aim the fake backend's mouse at.
    CPoint Center(const wchar_t* name) { return Find(name)->GetWindowRect().CenterPoint(); }

    // The draw calls of one window painted on its own.
    SAutoRefPtr<SRecordingRenderTarget> Paint(SWindow* w) {
        // Each call records into a fresh target, so ops from an earlier paint never mix into the
        // result.
        auto rt = NewTarget();
        w->RedrawRegion(rt, w->GetWindowRect());
        return rt;
    }
    // The colour sk_btn was drawn with over the whole window, or 0.
    COLORREF ButtonFill(SWindow* w) {
        // Only a fill matching the client rectangle exactly counts as the skin's fill. Smaller
        // fills drawn by the control are ignored.
        for (const SDrawOp& op : Paint(w)->OpsOf(SDrawOp::Kind::FillRect)) {
            if (op.rect == w->GetClientRect()) return op.color;
        }
        return 0;
    }
    // The state of a 10-pixel-wide state strip drawn first in the window.
    int BitmapState(SWindow* w) {
        // Returns -1 when nothing is drawn. Otherwise the first bitmap's source offset gives the
        // state. For example, src.left 50 divided by 10 gives state 5.
        const auto bitmaps = Paint(w)->OpsOf(SDrawOp::Kind::Bitmap);
        if (bitmaps.empty()) return -1;
        return bitmaps[0].src.left / 10;
    }

    // Members are destroyed in reverse order of declaration. So the temporary folder outlives the
    // provider, the skins and the host that read from it.
    fhtest::TempDir files;
    SAutoRefPtr<IResProvider> ctrlProvider;
    SAutoRefPtr<SSkinPool> skins;
    Host host;
    HWND hwnd = nullptr;

private:
    void WriteImage(const std::string& name, int w, int h) {
        // Every pixel gets the same value. The file name and the index entry share the image's
        // name, so the index finds the file.
        std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF336699u);
        std::ofstream(files.File(name + ".ppm"), std::ios::binary) << EncodePixmap(w, h, pixels);
        m_index += "<file name=\"" + name + "\" path=\"" + name + ".ppm\"/>";
    }
    std::string m_index;
};

TEST_F(Controls, CreatedByTheirXmlNames) {
    struct Case {
        const wchar_t* name;
        const wchar_t* cls;
    };
    // Pairs each XML tag with the class its control reports. The checks that follow show IsClass
    // also matching a base class.
    const Case kCases[] = {
        {L"btn", L"button"}, {L"tab1", L"imgbtn"}, {L"chk", L"check"}, {L"r1", L"radio"},
        {L"lnk", L"link"},   {L"pic", L"img"},     {L"ico", L"icon"},  {L"lbl", L"text"},
    };
    for (const Case& c : kCases) {
        SWindow* w = host.FindChildByName(c.name);
        ASSERT_NE(w, nullptr) << platform::WideToUtf8(c.name);
        EXPECT_TRUE(w->IsClass(c.cls)) << platform::WideToUtf8(c.name);
    }
    EXPECT_TRUE(Find(L"tab1")->IsClass(L"button")) << "an image button is a button";
    EXPECT_FALSE(Find(L"r1")->IsClass(L"check")) << "a radio box is no check box";
    EXPECT_FALSE(Find(L"chk")->IsClass(L"button"));
}

TEST_F(Controls, ButtonPaintsItsSkinByState) {
    auto* btn = Find<SButton>(L"btn");
    auto* off = Find<SButton>(L"btn_off");
    auto* tab1 = Find<SImageButton>(L"tab1");
    auto* tab2 = Find<SImageButton>(L"tab2");
    // btn is normal (0). btn_off has enable="0", so it shows disabled (3). tab1 has checked="1",
    // so it shows pushed (2).
    EXPECT_EQ(ButtonFill(btn), ButtonColor(0));
    EXPECT_EQ(ButtonFill(off), ButtonColor(3));
    EXPECT_EQ(ButtonFill(tab1), ButtonColor(2)) << "checked shows pushed";
    EXPECT_EQ(ButtonFill(tab2), ButtonColor(0));

    // Hover gives 1 and press gives 2. Release returns to 1 rather than 0, because the pointer is
    // still over the button.
    backend.MouseMove(hwnd, Center(L"btn"));
    EXPECT_EQ(ButtonFill(btn), ButtonColor(1));
    backend.Mouse(hwnd, WM_LBUTTONDOWN, Center(L"btn"), MK_LBUTTON);
    EXPECT_EQ(ButtonFill(btn), ButtonColor(2));
    backend.Mouse(hwnd, WM_LBUTTONUP, Center(L"btn"));
    EXPECT_EQ(ButtonFill(btn), ButtonColor(1));
    // The text is centred on one line.
    const auto texts = Paint(btn)->OpsOf(SDrawOp::Kind::DrawText);
    ASSERT_EQ(texts.size(), 1u);
    // Only the three layout flags are masked, so any other format bits the button adds do not
    // matter.
    EXPECT_EQ(texts[0].format & (DT_CENTER | DT_VCENTER | DT_SINGLELINE),
              UINT{DT_CENTER | DT_VCENTER | DT_SINGLELINE});

    // Moving checked between image buttons moves the pushed look.
    tab1->SetCheck(FALSE);
    tab2->SetCheck(TRUE);
    EXPECT_EQ(ButtonFill(tab1), ButtonColor(0));
    EXPECT_EQ(ButtonFill(tab2), ButtonColor(2));
    // A click on an image button fires its command and leaves checking to code.
    host.commands.clear();
    // tab1 was unchecked just above. The click fires a command but leaves it unchecked.
    backend.Click(hwnd, Center(L"tab1"));
    EXPECT_EQ(host.commands, std::vector<std::wstring>{L"tab1"});
    EXPECT_FALSE(tab1->IsChecked());
}

// A press point and a release point, with a drag to the release point between them, plus the
// commands expected afterwards.
struct ClickCase {
    const char* label;
    CPoint down;
    CPoint up;
    std::vector<std::wstring> commands;
};

// Lets gtest print a failing case by its label.
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.label;
}

class ControlClicks : public Controls, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ControlClicks, FireTheCommandOnlyForAReleaseInside) {
    const ClickCase& c = GetParam();
    backend.Mouse(hwnd, WM_LBUTTONDOWN, c.down, MK_LBUTTON);
    // The move with the button held lets a control see the drag before the release, as a real
    // pointer would.
    backend.Mouse(hwnd, WM_MOUSEMOVE, c.up, MK_LBUTTON);
    backend.Mouse(hwnd, WM_LBUTTONUP, c.up);
    EXPECT_EQ(host.commands, c.commands);
    // Nothing stays pushed.
    for (const wchar_t* name : {L"btn", L"chk", L"lnk", L"r2"}) {
        EXPECT_FALSE(Find(name)->GetState() & WndState_PushDown) << platform::WideToUtf8(name);
    }
}

// "dragged off" releases at (95,20). That point lies in the gap between btn, which ends at x 90,
// and btn_off, which starts at x 100, so no command fires. "disabled button" presses inside
// btn_off. The label's entry expects a command named lbl.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlClicks,
    ::testing::Values(ClickCase{"button", CPoint(20, 20), CPoint(80, 30), {L"btn"}},
                      ClickCase{"dragged off", CPoint(20, 20), CPoint(95, 20), {}},
                      ClickCase{"disabled button", CPoint(120, 20), CPoint(120, 20), {}},
                      ClickCase{"check box", CPoint(20, 60), CPoint(100, 60), {L"chk"}},
                      ClickCase{"radio box", CPoint(20, 110), CPoint(20, 110), {L"r2"}},
                      ClickCase{"disabled radio", CPoint(20, 130), CPoint(20, 130), {}},
                      ClickCase{"link", CPoint(20, 210), CPoint(20, 210), {L"lnk"}},
                      ClickCase{"label", CPoint(240, 210), CPoint(240, 210), {L"lbl"}}),
    [](const ::testing::TestParamInfo<ClickCase>& param) {
        std::string name = param.param.label;
        // Spaces become underscores, because gtest test names must be identifiers.
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST_F(Controls, KeysClickTheFocusedControl) {
    auto* btn = Find<SButton>(L"btn");
    // btn is focusable="1", so the click gives it focus. That click's command is then cleared so
    // the key steps count from zero.
    backend.Click(hwnd, Center(L"btn"));
    ASSERT_TRUE(btn->IsFocused());
    host.commands.clear();

    struct Step {
        UINT msg;
        UINT vk;
        bool pushed;  // afterwards
        size_t commands;
    };
    // Space presses on the way down and clicks on the way up; Enter clicks
    // at once; other keys do nothing.
    const Step kSteps[] = {
        {WM_KEYDOWN, VK_SPACE, true, 0}, {WM_KEYDOWN, VK_SPACE, true, 0},
        {WM_KEYUP, VK_SPACE, false, 1},  {WM_KEYDOWN, VK_RETURN, false, 2},
        {WM_KEYUP, VK_RETURN, false, 2}, {WM_KEYDOWN, 'X', false, 2},
        {WM_KEYUP, VK_SPACE, false, 2},
    };
    // The second Space down acts as an auto-repeat: still pushed, no command. The Space up fires
    // the first command. Enter fires on the down and does nothing on the up. 'X' does nothing. The
    // last Space up has no matching down, so it fires nothing.
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        SendMessage(hwnd, kSteps[i].msg, kSteps[i].vk, 0);
        EXPECT_EQ((btn->GetState() & WndState_PushDown) != 0, kSteps[i].pushed) << i;
        EXPECT_EQ(host.commands.size(), kSteps[i].commands) << i;
    }
    EXPECT_EQ(ButtonFill(btn), ButtonColor(1)) << "the pointer is still over it";

    // Space held while the focus moves away is no click.
    SendMessage(hwnd, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(ButtonFill(btn), ButtonColor(2));
    // Tab skips btn_off, tab1 and tab2, none of which carries focusable in the layout, and lands
    // on chk. Leaving focus clears the pushed state without firing a command.
    backend.Key(hwnd, VK_TAB);
    EXPECT_FALSE(btn->IsFocused());
    EXPECT_FALSE(btn->GetState() & WndState_PushDown);
    auto* chk = Find<SCheckBox>(L"chk");
    EXPECT_TRUE(chk->IsFocused()) << "the next focusable control";
    EXPECT_EQ(host.commands.size(), 2u);

    // The check box toggles with Space and Enter.
    backend.Key(hwnd, VK_SPACE);
    EXPECT_TRUE(chk->IsChecked());
    backend.Key(hwnd, VK_RETURN);
    EXPECT_FALSE(chk->IsChecked());
    // Each key clicks chk once, so the list gains one entry per key.
    EXPECT_EQ(host.commands, (std::vector<std::wstring>{L"btn", L"btn", L"chk", L"chk"}));
}

TEST_F(Controls, CheckBoxTogglesAndPaintsItsBoxByState) {
    auto* chk = Find<SCheckBox>(L"chk");
    std::vector<std::string> seen;
    // CheckState filters for changes that touch WndState_Check. Hover and pushed changes are
    // therefore not recorded.
    chk->subscribeEvent(EVT_STATECHANGED, [&](EventArgs* e) {
        auto* s = static_cast<EventSwndStateChanged*>(e);
        if (s->CheckState(WndState_Check)) {
            seen.push_back(s->dwNewState & WndState_Check ? "checked" : "unchecked");
        }
        return false;
    });
    chk->subscribeEvent(EVT_CMD, [&](EventArgs*) {
        seen.push_back(chk->IsChecked() ? "command on" : "command off");
        return false;
    });

    struct Step {
        const char* action;
        int state;  // the box's skin state afterwards
    };
    // 8 states: unchecked normal, hover, pushed, disabled, then checked.
    const Step kSteps[] = {
        {"start", 0}, {"hover", 1},   {"press", 2},  {"release", 5},
        {"leave", 4}, {"disable", 7}, {"enable", 4}, {"click", 1},
    };
    const CPoint at = Center(L"chk");
    // Checked states add 4. Release toggles the box to checked while it is hovered, so 4+1=5.
    // Disable gives 4+3=7. The final click unchecks it under the pointer, giving 0+1=1.
    for (const Step& s : kSteps) {
        const std::string a = s.action;
        if (a == "hover") backend.MouseMove(hwnd, at);
        if (a == "press") backend.Mouse(hwnd, WM_LBUTTONDOWN, at, MK_LBUTTON);
        if (a == "release") backend.Mouse(hwnd, WM_LBUTTONUP, at);
        // (395,295) is inside the 400 by 300 host but away from every control.
        if (a == "leave") backend.MouseMove(hwnd, CPoint(395, 295));
        if (a == "disable") chk->EnableWindow(FALSE, TRUE);
        if (a == "enable") chk->EnableWindow(TRUE, TRUE);
        if (a == "click") backend.Click(hwnd, at);
        EXPECT_EQ(chk->GetBoxState(), s.state) << a;
        EXPECT_EQ(BitmapState(chk), s.state) << a;
    }
    // For each toggle, the state change is seen before the command. The command already sees the
    // new check.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"checked", "command on", "unchecked", "command off"}));

    // The box sits at the left, centred vertically; the text follows it.
    const auto rt = Paint(chk);
    const auto bitmaps = rt->OpsOf(SDrawOp::Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    // chk is 20 high at (10,50). The 10 by 10 box therefore spans y 55 to 65 and starts at x 10.
    EXPECT_EQ(bitmaps[0].rect, CRect(10, 55, 20, 65));
    const auto lines = rt->OpsOf(SDrawOp::Kind::Text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, L"Check");
    EXPECT_GE(lines[0].rect.left, 24);

    // A skin of four states shows checked as pushed, disabled as disabled.
    auto* few = Find<SCheckBox>(L"chk_few");
    few->SetCheck(TRUE);
    // sk_four has only four states, so checked is drawn with state 2 and checked-disabled with
    // state 3.
    EXPECT_EQ(BitmapState(few), 2);
    few->EnableWindow(FALSE, TRUE);
    EXPECT_EQ(BitmapState(few), 3);

    // Without a skin the control draws a box of its own, filled when checked.
    auto* plain = Find<SCheckBox>(L"chk_plain");
    // Without a skin, checking keeps the same count of round-rect fills and adds two lines.
    const size_t uncheckedFills = Paint(plain)->OpsOf(SDrawOp::Kind::FillRoundRect).size();
    EXPECT_EQ(Paint(plain)->OpsOf(SDrawOp::Kind::Line).size(), 0u);
    plain->SetCheck(TRUE);
    EXPECT_EQ(Paint(plain)->OpsOf(SDrawOp::Kind::FillRoundRect).size(), uncheckedFills);
    EXPECT_EQ(Paint(plain)->OpsOf(SDrawOp::Kind::Line).size(), 2u) << "the tick";
}

TEST_F(Controls, RadioGroupsKeepOneChecked) {
    // Lists in a fixed order with a trailing space after each name, the form the expected strings
    // use.
    auto checked = [this]() {
        std::wstring out;
        for (const wchar_t* name : {L"r1", L"r2", L"r3", L"r4", L"o1", L"o2", L"x1"}) {
            if (Find(name)->IsChecked()) out += std::wstring(name) + L" ";
        }
        return platform::WideToUtf8(out);
    };
    EXPECT_EQ(checked(), "r1 o1 x1 ");

    struct Step {
        const char* action;
        const char* checked;
        const char* commands;
    };
    // Clicking o2 changes only the "other" group. Code and attribute changes move the check
    // without a command. The disabled r3 ignores the click. Unchecking r1 leaves its group with
    // none checked. x1, alone in grp2, stays checked throughout.
    const Step kSteps[] = {
        {"click r2", "r2 o1 x1 ", "r2 "},
        {"click r2", "r2 o1 x1 ", "r2 r2 "},  // stays checked, fires again
        {"click o2", "r2 o2 x1 ", "r2 r2 o2 "},
        {"code r4", "r4 o2 x1 ", "r2 r2 o2 "},
        {"attr r1", "r1 o2 x1 ", "r2 r2 o2 "},
        {"click r3", "r1 o2 x1 ", "r2 r2 o2 "},  // disabled
        {"uncheck r1", "o2 x1 ", "r2 r2 o2 "},
    };
    std::vector<std::string> done;
    for (const Step& s : kSteps) {
        const std::string a = s.action;
        // Takes the text after the first space, so "click r2" gives r2.
        const std::wstring name = platform::Utf8ToWide(a.substr(a.find(' ') + 1));
        // rfind from position 0 tests for a prefix.
        if (a.rfind("click", 0) == 0) backend.Click(hwnd, Center(name.c_str()));
        if (a.rfind("code", 0) == 0) Find(name.c_str())->SetCheck(TRUE);
        if (a.rfind("attr", 0) == 0) Find(name.c_str())->SetAttribute(L"checked", L"1", FALSE);
        if (a.rfind("uncheck", 0) == 0) Find(name.c_str())->SetCheck(FALSE);
        EXPECT_EQ(checked(), s.checked) << a;
        std::wstring commands;
        for (const std::wstring& c : host.commands) commands += c + L" ";
        EXPECT_EQ(platform::WideToUtf8(commands), s.commands) << a;
    }

    // The newly checked one reports first, then the one it unchecked, then the command.
    auto* r1 = Find<SRadioBox>(L"r1");
    auto* r2 = Find<SRadioBox>(L"r2");
    // r1 is checked again before subscribing, so this setup's own events are not recorded.
    r1->SetCheck(TRUE);
    std::vector<std::string> order;
    for (SRadioBox* r : {r1, r2}) {
        // r is captured by value, because the loop variable changes for the next subscription.
        r->subscribeEvent(EVT_STATECHANGED, [&order, r](EventArgs* e) {
            if (static_cast<EventSwndStateChanged*>(e)->CheckState(WndState_Check)) {
                order.push_back(platform::WideToUtf8(r->GetName()) +
                                (r->IsChecked() ? " on" : " off"));
            }
            return false;
        });
        r->subscribeEvent(EVT_CMD, [&order, r](EventArgs*) {
            order.push_back(platform::WideToUtf8(r->GetName()) + " command");
            return false;
        });
    }
    backend.Click(hwnd, Center(L"r2"));
    // The expected order is r1's change to off, then r2's change to on, then r2's command.
    EXPECT_EQ(order, (std::vector<std::string>{"r1 off", "r2 on", "r2 command"}));
    // Checked adds 4 and hover adds 1. The click leaves the pointer over r2, giving 5.
    EXPECT_EQ(BitmapState(r2), 4 + 1) << "checked and hovered";
    EXPECT_EQ(BitmapState(r1), 0);
}

TEST_F(Controls, ArrowKeysMoveTheCheckWithinTheGroup) {
    auto* r1 = Find<SRadioBox>(L"r1");
    // Clicking r1 focuses it and fires one command, which the final count includes.
    backend.Click(hwnd, Center(L"r1"));
    ASSERT_TRUE(r1->IsFocused());
    struct Step {
        UINT vk;
        const wchar_t* now;  // checked and focused
    };
    // r3 is disabled and skipped; the ends wrap; the other group stays.
    const Step kSteps[] = {
        {VK_DOWN, L"r2"}, {VK_RIGHT, L"r4"}, {VK_DOWN, L"r1"}, {VK_UP, L"r4"}, {VK_LEFT, L"r2"}};
    for (const Step& s : kSteps) {
        backend.Key(hwnd, s.vk);
        SWindow* w = Find(s.now);
        EXPECT_TRUE(w->IsChecked()) << platform::WideToUtf8(s.now);
        EXPECT_TRUE(w->IsFocused()) << platform::WideToUtf8(s.now);
    }
    EXPECT_TRUE(Find(L"o1")->IsChecked());
    // One command comes from the opening click, plus one per arrow step.
    EXPECT_EQ(host.commands.size(), 1u + std::size(kSteps));
}

TEST_F(Controls, LinkShowsTheHandCursor) {
    // The fake native window records the cursor the host last set.
    SFakeHostNative* native = backend.Native(hwnd);
    ASSERT_NE(native, nullptr);
    backend.MouseMove(hwnd, Center(L"lnk"));
    EXPECT_EQ(native->Cursor(), L"hand");
    backend.MouseMove(hwnd, Center(L"lbl"));
    EXPECT_EQ(native->Cursor(), L"arrow");
    // A style's own cursor wins.
    Find(L"lnk")->SetAttribute(L"cursor", L"ibeam", FALSE);
    backend.MouseMove(hwnd, Center(L"lnk"));
    EXPECT_EQ(native->Cursor(), L"ibeam");
}

TEST_F(Controls, ImageShowsTheChosenSubImage) {
    auto* pic = Find<SImageWnd>(L"pic");
    struct Case {
        const char* label;
        const wchar_t* attr;
        const wchar_t* value;
        CRect dst;
        int state;
    };
    // pic is 40 x 20 at (100, 200); a sub-image is 10 x 10.
    const Case kCases[] = {
        {"stretched", L"iconIndex", L"2", CRect(100, 200, 140, 220), 2},
        {"other index", L"iconIndex", L"3", CRect(100, 200, 140, 220), 3},
        {"keep aspect", L"keepAspect", L"1", CRect(110, 200, 130, 220), 3},
        {"natural", L"tile", L"1", CRect(115, 205, 125, 215), 3},
    };
    for (const Case& c : kCases) {
        ASSERT_TRUE(SUCCEEDED(pic->SetAttribute(c.attr, c.value, FALSE))) << c.label;
        const auto bitmaps = Paint(pic)->OpsOf(SDrawOp::Kind::Bitmap);
        ASSERT_EQ(bitmaps.size(), 1u) << c.label;
        EXPECT_EQ(bitmaps[0].rect, c.dst) << c.label;
        EXPECT_EQ(bitmaps[0].src.left / 10, c.state) << c.label;
    }
    // The skin is the picture, not a background drawn by state: hovering
    // changes nothing.
    backend.MouseMove(hwnd, Center(L"pic"));
    // State 3 is still drawn after the hover.
    EXPECT_EQ(BitmapState(pic), 3);

    // Tiling repeats the picture from the corner, cut at the edge.
    auto* tiled = Find<SImageWnd>(L"pic_tile");
    const auto rt = Paint(tiled);
    const auto tiles = rt->OpsOf(SDrawOp::Kind::Bitmap);
    // pic_tile is 25 by 10 at (150,200). Tiles start at x 150, 160 and 170. The third tile reaches
    // 180 but is clipped at 175.
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[2].rect, CRect(170, 200, 180, 210));
    EXPECT_EQ(tiles[2].clip, CRect(150, 200, 175, 210));

    // A wrap-content image takes the sub-image's size.
    EXPECT_EQ(pic->GetDesiredSize(-1, -1), CSize(10, 10));
    pic->SetSkin(nullptr);
    EXPECT_EQ(Paint(pic)->OpsOf(SDrawOp::Kind::Bitmap).size(), 0u);
    // The second argument picks the sub-image, here state 1.
    pic->SetSkin(GETSKIN(L"sk_strip", 100), 1);
    EXPECT_EQ(BitmapState(pic), 1);
}

TEST_F(Controls, IconIsDrawnCentredAtItsSize) {
    auto* ico = Find<SIconWnd>(L"ico");
    ASSERT_NE(ico->GetIcon(), nullptr);
    auto bitmaps = Paint(ico)->OpsOf(SDrawOp::Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    // 30 x 30 at (190, 200), the icon 16 x 16.
    EXPECT_EQ(bitmaps[0].rect, CRect(197, 207, 213, 223));
    EXPECT_EQ(bitmaps[0].src, CRect(0, 0, 16, 16));
    // Too large an icon shrinks to fit.
    ico->Move(CRect(190, 200, 198, 204));
    bitmaps = Paint(ico)->OpsOf(SDrawOp::Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].rect, CRect(192, 200, 196, 204));
    EXPECT_EQ(ico->SetAttribute(L"src", L"PNG:NO_SUCH_ICON", FALSE), E_INVALIDARG);
    EXPECT_NE(ico->GetIcon(), nullptr) << "a bad name keeps the icon";
    // With no icon set, nothing is drawn.
    ico->SetIcon(nullptr);
    EXPECT_EQ(Paint(ico)->OpsOf(SDrawOp::Kind::Bitmap).size(), 0u);
}

TEST_F(Controls, AcceleratorToggleTheCheckBox) {
    auto* chk = Find<SCheckBox>(L"chk");
    // The accelerator is set by attribute at run time. Ctrl is held only around the K press. The
    // toggle and the one command are the same ones a click would give.
    ASSERT_TRUE(SUCCEEDED(chk->SetAttribute(L"accel", L"ctrl+k", FALSE)));
    backend.HoldKey(VK_CONTROL, true);
    backend.Key(hwnd, 'K');
    backend.HoldKey(VK_CONTROL, false);
    EXPECT_TRUE(chk->IsChecked());
    EXPECT_EQ(host.commands, std::vector<std::wstring>{L"chk"});
}

}  // namespace
