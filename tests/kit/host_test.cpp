// Host windows on the fake backend: creation from an embedded layout, input
// through the real hit test (hover, click, capture, focus, keys,
// accelerators, wheel), window timers, tooltip plumbing, painting, sizing to
// the content, centring and the final message.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kit/wnd/event_args.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;
using kittest::ProbeWnd;

// Records what bubbles up to it.
class RecordingHost : public SHostWnd {
public:
    // Defaults to the embedded layout that most tests here share.
    explicit RecordingHost(const std::wstring& layout = L"LAYOUT:XML_HOST") : SHostWnd(layout) {}

    // Event id and sender name of every event that reaches HandleEvent, in arrival order.
    std::vector<std::pair<int, std::wstring>> events;
    // Keeps only the sender names of command events, so tests can compare clicks without the hover
    // and other events around them.
    std::vector<std::wstring> Commands() const {
        std::vector<std::wstring> out;
        for (const auto& [id, name] : events) {
            if (id == EVT_CMD) out.push_back(name);
        }
        return out;
    }
    // Records the event and returns FALSE for every one, claiming none.
    BOOL HandleEvent(EventArgs* evt) override {
        events.emplace_back(evt->GetID(), evt->NameFrom());
        return FALSE;
    }
};

// Records the calls a host makes on its tooltip.
class RecordingTip : public IToolTip {
public:
    std::vector<std::wstring> calls;
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    // Packs the tip id's dwHi, the text, the rect's width and the scale into one string, matched
    // whole in TooltipPlumbing.
    void UpdateTip(const TIPID& id, const CRect& rect, LPCWSTR text, int scale) override {
        calls.push_back(L"update " + std::to_wstring(id.dwHi) + L" " + text + L" " +
                        std::to_wstring(rect.Width()) + L" " + std::to_wstring(scale));
    }
    void ClearTip() override { calls.emplace_back(L"clear"); }
    // Counts relayed messages per message id.
    void RelayEvent(const MSG* msg) override { ++relayed[msg->message]; }
    std::map<UINT, int> relayed;
};

class RecordingTipFactory : public TObjRefImpl<IToolTipFactory> {
public:
    // Every host gets the same embedded tip and the asking window is recorded. DestroyToolTip
    // counts only returns of that tip.
    IToolTip* CreateToolTip(HWND host) override {
        created.push_back(host);
        return &tip;
    }
    void DestroyToolTip(IToolTip* t) override { destroyed += t == &tip ? 1 : 0; }
    RecordingTip tip;
    std::vector<HWND> created;
    int destroyed = 0;
};

class Hosts : public kittest::HostFixture {
protected:
    // A missing name fails the expectation but yields an empty rect, so the caller's own
    // comparison still runs.
    CRect RectOf(const SHostWnd& host, const wchar_t* name) {
        SWindow* w = host.FindChildByName(name);
        EXPECT_NE(w, nullptr) << platform::WideToUtf8(name);
        return w ? w->GetWindowRect() : CRect();
    }
};

TEST_F(Hosts, CreatedFromAnEmbeddedLayoutAndLaidOut) {
    RecordingHost host;
    const HWND hwnd = host.Create(nullptr, 100, 50);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SHostWnd::FromHwnd(hwnd), &host);
    SFakeHostNative* native = backend.Native(hwnd);
    ASSERT_NE(native, nullptr);
    EXPECT_FALSE(native->IsVisible()) << "created hidden";
    EXPECT_EQ(native->Title(), L"Host test");
    EXPECT_EQ(native->Params().className, L"KitHostTest");
    // The layout's size, 400 by 300, is placed at the requested top-left (100, 50).
    EXPECT_EQ(host.GetWindowRect(), CRect(100, 50, 500, 350));
    EXPECT_EQ(host.GetClientRect(), CRect(0, 0, 400, 300));
    EXPECT_EQ(host.GetTranslatorContext(), L"dlg_host");
    EXPECT_EQ(host.GetRoot()->GetTrCtx(), L"dlg_host");

    struct Place {
        const wchar_t* name;
        CRect rect;
    };
    const Place kPlaces[] = {
        {L"root", CRect(0, 0, 400, 300)},      {L"bar", CRect(0, 0, 400, 40)},
        {L"btn_a", CRect(10, 5, 70, 35)},      {L"btn_b", CRect(80, 5, 140, 35)},
        {L"body", CRect(0, 40, 400, 300)},     {L"row1", CRect(10, 50, 390, 100)},
        {L"row2", CRect(10, 100, 390, 150)},   {L"btn_c", CRect(10, 100, 110, 150)},
        {L"cover", CRect(110, 100, 210, 150)}, {L"probe", CRect(210, 100, 310, 150)},
    };
    // The root has no entry to search for by name, so it is reached through GetRoot.
    for (const Place& p : kPlaces) {
        if (std::wstring(p.name) == L"root") {
            EXPECT_EQ(host.GetRoot()->GetWindowRect(), p.rect);
        } else {
            EXPECT_EQ(RectOf(host, p.name), p.rect) << platform::WideToUtf8(p.name);
        }
    }

    // The window system resizing it lays the tree out again.
    backend.UserSetRect(hwnd, CRect(100, 50, 600, 450));
    EXPECT_EQ(RectOf(host, L"bar"), CRect(0, 0, 500, 40));
    EXPECT_EQ(RectOf(host, L"row2"), CRect(10, 100, 490, 150));
    // A move from code goes the other way: the native window follows and the tree is laid out
    // again at 300 wide.
    host.MoveWindow(0, 0, 300, 200);
    EXPECT_EQ(RectOf(host, L"bar"), CRect(0, 0, 300, 40));
    EXPECT_EQ(native->GetRect(), CRect(0, 0, 300, 200));

    // Destroying unmaps the handle, removes the native window and releases the root's children.
    host.DestroyWindow();
    EXPECT_EQ(backend.Native(hwnd), nullptr);
    EXPECT_EQ(SHostWnd::FromHwnd(hwnd), nullptr);
    EXPECT_EQ(host.GetRoot()->GetChildrenCount(), 0);
}

TEST_F(Hosts, ALayoutThatDoesNotLoadCreatesNothing) {
    SHostWnd missing(L"LAYOUT:XML_NONE");
    // An unknown layout stops creation before any native window is made.
    EXPECT_EQ(missing.Create(), nullptr);
    EXPECT_EQ(backend.NativeCount(), 0u);
    // Without a backend even a good layout creates nothing. The fixture's backend is put back
    // right after.
    SetHostBackend(nullptr);
    SHostWnd noBackend(L"LAYOUT:XML_HOST");
    EXPECT_EQ(noBackend.Create(), nullptr);
    SetHostBackend(&backend);
}

struct ClickCase {
    CPoint pt;
    const wchar_t* command;  // the sender of the command event, empty for none
};
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << "(" << c.pt.x << "," << c.pt.y << ")";
}

// Each row creates a fresh host and clicks once at its point.
class HostClicks : public kittest::HostFixture, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(HostClicks, ReachTheWindowUnderThePointer) {
    RecordingHost host;
    const HWND hwnd = host.Create();
    host.ShowWindow(SW_SHOW);
    ASSERT_TRUE(backend.Click(hwnd, GetParam().pt));
    const auto commands = host.Commands();
    // An empty sender name selects the branch that expects no command.
    if (*GetParam().command) {
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0], GetParam().command);
    } else {
        EXPECT_TRUE(commands.empty());
    }
}

// (139, 34) is the last pixel inside btn_b, which spans 80..140 by 5..35. (1, 150) is in the left
// resize margin of the 400 by 300 window.
INSTANTIATE_TEST_SUITE_P(
    Table, HostClicks,
    ::testing::Values(ClickCase{CPoint(20, 10), L"btn_a"}, ClickCase{CPoint(139, 34), L"btn_b"},
                      // The gap between the buttons belongs to the bar.
                      ClickCase{CPoint(75, 10), L"bar"},
                      // A disabled button takes no clicks.
                      ClickCase{CPoint(160, 10), L""}, ClickCase{CPoint(50, 120), L"btn_c"},
                      // A "msgTransparent" window lets the click through.
                      ClickCase{CPoint(150, 120), L"row2"}, ClickCase{CPoint(250, 120), L"probe"},
                      // The resizable window's margin resizes instead.
                      ClickCase{CPoint(1, 150), L""}));

TEST_F(Hosts, HoverFollowsThePointerAndCaptureKeepsTheMouse) {
    RecordingHost host;
    const HWND hwnd = host.Create();
    host.ShowWindow(SW_SHOW);
    SWindow* a = host.FindChildByName(L"btn_a");
    SWindow* b = host.FindChildByName(L"btn_b");
    int hovers = 0;
    int leaves = 0;
    // The comma expression counts the event and then returns true.
    a->subscribeEvent(EVT_MOUSE_HOVER, [&](EventArgs*) { return ++hovers, true; });
    a->subscribeEvent(EVT_MOUSE_LEAVE, [&](EventArgs*) { return ++leaves, true; });

    backend.MouseMove(hwnd, CPoint(20, 10));
    EXPECT_EQ(host.GetHover(), a->GetSwnd());
    EXPECT_EQ(a->GetState() & WndState_Hover, WndState_Hover);
    EXPECT_EQ(backend.Native(hwnd)->Cursor(), L"hand") << "the style's cursor";
    backend.MouseMove(hwnd, CPoint(21, 11));
    EXPECT_EQ(hovers, 1) << "hover is told once";
    backend.MouseMove(hwnd, CPoint(90, 10));
    EXPECT_EQ(host.GetHover(), b->GetSwnd());
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(a->GetState() & WndState_Hover, 0u);
    EXPECT_EQ(backend.Native(hwnd)->Cursor(), L"arrow");

    // Pressed on A, dragged onto B and released there: A keeps the mouse, B
    // is not hovered, and nothing is clicked.
    backend.MouseMove(hwnd, CPoint(20, 10));
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(20, 10), MK_LBUTTON);
    // The press gives the captured window to A, and the native window takes the mouse capture as
    // well.
    EXPECT_EQ(host.OnGetSwndCapture(), a->GetSwnd());
    EXPECT_TRUE(backend.Native(hwnd)->HasCapture());
    EXPECT_EQ(a->GetStateIndex(), 2);
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(90, 10), MK_LBUTTON);
    EXPECT_EQ(host.GetHover(), 0u);
    EXPECT_EQ(b->GetState() & WndState_Hover, 0u);
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(90, 10));
    EXPECT_EQ(host.OnGetSwndCapture(), 0u);
    EXPECT_FALSE(backend.Native(hwnd)->HasCapture());
    EXPECT_EQ(a->GetStateIndex(), 0);
    EXPECT_TRUE(host.Commands().empty());

    // Leaving the window ends the hover.
    backend.MouseMove(hwnd, CPoint(90, 10));
    backend.MouseLeave(hwnd);
    EXPECT_EQ(host.GetHover(), 0u);

    // The margin of a resizable window starts a resize with its cursor.
    backend.MouseMove(hwnd, CPoint(398, 150));
    EXPECT_EQ(backend.Native(hwnd)->Cursor(), L"sizewe");
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(398, 298), MK_LBUTTON);
    EXPECT_EQ(backend.Native(hwnd)->LastResizeHit(), HTBOTTOMRIGHT);
}

TEST_F(Hosts, FocusKeysAndAccelerators) {
    RecordingHost host;
    const HWND hwnd = host.Create();
    host.ShowWindow(SW_SHOW);
    auto* probe = host.FindChildByName2<ProbeWnd>(L"probe");
    ASSERT_NE(probe, nullptr);
    SWindow* b = host.FindChildByName(L"btn_b");
    SWindow* c = host.FindChildByName(L"btn_c");

    // A press focuses a focusable window; a plain one keeps the focus where it is.
    backend.Click(hwnd, CPoint(100, 10));
    // (100, 10) lies in btn_b, which takes focus on a press. btn_a, pressed next, leaves it there.
    EXPECT_EQ(host.GetFocus(), b->GetSwnd());
    EXPECT_TRUE(b->IsFocused());
    backend.Click(hwnd, CPoint(20, 10));
    EXPECT_EQ(host.GetFocus(), b->GetSwnd());

    // Tab walks the tab stops in tree order, Shift+Tab back: the focusable
    // windows and every push button (btn_a, which a click does not focus).
    SWindow* a = host.FindChildByName(L"btn_a");
    // From btn_b the order runs btn_c, probe, then wraps to btn_a and back to btn_b. Shift+Tab
    // from btn_b goes to btn_a and then wraps back to probe.
    backend.Key(hwnd, VK_TAB);
    EXPECT_EQ(host.GetFocus(), c->GetSwnd());
    backend.Key(hwnd, VK_TAB);
    EXPECT_EQ(host.GetFocus(), probe->GetSwnd());
    EXPECT_EQ(probe->Count(WM_SETFOCUS), 1);
    backend.Key(hwnd, VK_TAB);
    EXPECT_EQ(host.GetFocus(), a->GetSwnd());
    EXPECT_EQ(probe->Count(WM_KILLFOCUS), 1);
    backend.Key(hwnd, VK_TAB);
    EXPECT_EQ(host.GetFocus(), b->GetSwnd());
    backend.HoldKey(VK_SHIFT, true);
    backend.Key(hwnd, VK_TAB);
    EXPECT_EQ(host.GetFocus(), a->GetSwnd());
    backend.Key(hwnd, VK_TAB);
    backend.HoldKey(VK_SHIFT, false);
    EXPECT_EQ(host.GetFocus(), probe->GetSwnd());

    // Keys and characters go to the focused window.
    backend.Key(hwnd, 'X');
    // The single key press yields one key-down and one character message, both delivered to the
    // focused probe.
    EXPECT_EQ(probe->Count(WM_KEYDOWN), 1);
    ASSERT_EQ(probe->Count(WM_CHAR), 1);

    host.events.clear();
    // Accelerators: Ctrl+A clicks btn_a; Enter belongs to a hidden button and
    // does nothing; A alone is a key for the focused window.
    backend.HoldKey(VK_CONTROL, true);
    backend.Key(hwnd, 'A');
    backend.HoldKey(VK_CONTROL, false);
    EXPECT_EQ(host.Commands(), std::vector<std::wstring>{L"btn_a"});
    backend.Key(hwnd, VK_RETURN);
    backend.Key(hwnd, 'A');
    EXPECT_EQ(host.Commands().size(), 1u);
    EXPECT_EQ(probe->Count(WM_KEYDOWN), 3);

    // A window that wants every key gets Tab too.
    probe->dlgCode = SC_WANTALLKEYS;
    backend.Key(hwnd, VK_TAB);
    EXPECT_EQ(host.GetFocus(), probe->GetSwnd());
    EXPECT_EQ(probe->Count(WM_KEYDOWN), 4);

    // The focus leaves with the window's keyboard focus and comes back with it.
    SendMessage(hwnd, WM_KILLFOCUS);
    EXPECT_EQ(host.GetFocus(), 0u);
    SendMessage(hwnd, WM_SETFOCUS);
    EXPECT_EQ(host.GetFocus(), probe->GetSwnd());

    // A hidden window loses the keys.
    probe->SetVisible(FALSE, TRUE);
    backend.Key(hwnd, 'Y');
    EXPECT_EQ(probe->Count(WM_KEYDOWN), 4);
}

TEST_F(Hosts, WheelGoesToTheFocusOrTheHover) {
    RecordingHost host;
    const HWND hwnd = host.Create();
    host.ShowWindow(SW_SHOW);
    auto* probe = host.FindChildByName2<ProbeWnd>(L"probe");
    // The pointer is over probe (210..310 by 100..150), and nothing has focus yet.
    backend.MouseMove(hwnd, CPoint(250, 120));
    backend.Wheel(hwnd, CPoint(250, 120), -120);
    EXPECT_EQ(probe->Count(WM_MOUSEWHEEL), 1) << "no focus: the window under the pointer";
    host.FindChildByName(L"btn_b")->SetFocus();
    backend.Wheel(hwnd, CPoint(250, 120), -120);
    EXPECT_EQ(probe->Count(WM_MOUSEWHEEL), 1) << "the focused window has it";
    // With sendWheel2Hover set, the wheel goes to the window under the pointer even though btn_b
    // holds the focus.
    host.GetHostAttr().SetAttribute(L"sendWheel2Hover", L"1", FALSE);
    backend.Wheel(hwnd, CPoint(250, 120), 120);
    EXPECT_EQ(probe->Count(WM_MOUSEWHEEL), 2);
}

TEST_F(Hosts, WindowTimersTickUntilKilledOrTheWindowGoes) {
    RecordingHost host;
    host.Create();
    auto* probe = host.FindChildByName2<ProbeWnd>(L"probe");
    // Two timers with different ids on one window both tick. The count of 6 gives each a chance to
    // fire.
    ASSERT_TRUE(probe->SetTimer(110, 10));
    ASSERT_TRUE(probe->SetTimer(7, 10));
    ASSERT_TRUE(kittest::RunUntil([&] { return probe->Count(WM_TIMER) >= 6; }));
    std::map<WPARAM, int> ids;
    for (const auto& s : probe->seen) {
        if (s.msg == WM_TIMER) ++ids[s.wParam];
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_GT(ids[110], 0);
    EXPECT_GT(ids[7], 0);

    EXPECT_TRUE(probe->KillTimer(110));
    // A second kill fails because the timer is already gone.
    EXPECT_FALSE(probe->KillTimer(110));
    const int before = probe->Count(WM_TIMER);
    const size_t from = probe->seen.size();
    ASSERT_TRUE(kittest::RunUntil([&] { return probe->Count(WM_TIMER) >= before + 3; }));
    for (size_t i = from; i < probe->seen.size(); ++i) {
        if (probe->seen[i].msg == WM_TIMER) {
            EXPECT_EQ(probe->seen[i].wParam, 7u);
        }
    }

    // A destroyed window's timers end with it.
    SAutoRefPtr<ProbeWnd> keep(probe);
    probe->GetParent()->DestroyChild(probe);
    const int after = probe->Count(WM_TIMER);
    int frames = 0;
    // The timeline handler counts frames, so the test waits real loop iterations as its clock
    // instead of the dead probe's timers.
    struct Frames : ITimelineHandler {
        int* count;
        void OnNextFrame() override { ++*count; }
    } timeline;
    timeline.count = &frames;
    ASSERT_TRUE(host.RegisterTimelineHandler(&timeline));
    ASSERT_TRUE(kittest::RunUntil([&] { return frames >= 5; }));
    EXPECT_EQ(probe->Count(WM_TIMER), after);
    EXPECT_TRUE(host.UnregisterTimelineHandler(&timeline));
}

TEST_F(Hosts, TooltipPlumbing) {
    auto factory = SAutoRefPtr<RecordingTipFactory>::Adopt(new RecordingTipFactory());
    SetToolTipFactory(factory);
    HWND hwnd = nullptr;
    {
        RecordingHost host;
        hwnd = host.Create();
        host.ShowWindow(SW_SHOW);
        // The factory is asked once, for this host's window, and its tip becomes the host's
        // tooltip.
        ASSERT_EQ(factory->created, std::vector<HWND>{hwnd});
        EXPECT_EQ(host.GetToolTip(), &factory->tip);
        // It sits in the loop's filters.
        EXPECT_TRUE(app->GetMsgLoop()->RemoveMessageFilter(&factory->tip));
        app->GetMsgLoop()->AddMessageFilter(&factory->tip);

        const SWND a = host.FindChildByName(L"btn_a")->GetSwnd();
        backend.MouseMove(hwnd, CPoint(20, 10));
        backend.MouseMove(hwnd, CPoint(22, 10));
        backend.MouseMove(hwnd, CPoint(90, 10));  // btn_b has no tip
        backend.Click(hwnd, CPoint(90, 10));
        // A's tip is updated once, with its 60-pixel width (10..70) at 100 % scale. Moving over A
        // again adds nothing, and reaching btn_b clears it.
        const std::vector<std::wstring> expected{
            L"update " + std::to_wstring(a) + L" tip of A 60 100", L"clear"};
        EXPECT_EQ(factory->tip.calls, expected);
        EXPECT_EQ(factory->tip.relayed[WM_MOUSEMOVE], 4);
        EXPECT_EQ(factory->tip.relayed[WM_LBUTTONDOWN], 1);
        EXPECT_EQ(factory->tip.relayed[WM_LBUTTONUP], 1);
    }
    // Leaving the block destroys the host, which returns its tip and takes it out of the loop's
    // filters.
    EXPECT_EQ(factory->destroyed, 1);
    EXPECT_FALSE(app->GetMsgLoop()->RemoveMessageFilter(&factory->tip));
}

TEST_F(Hosts, PaintsTheTreeIntoTheBackendBuffer) {
    RecordingHost host;
    const HWND hwnd = host.Create();
    host.ShowWindow(SW_SHOW);
    backend.PaintAll();
    SFakeHostNative* native = backend.Native(hwnd);
    ASSERT_EQ(native->PaintCount(), 1);
    EXPECT_TRUE(native->Invalid().IsRectEmpty());
    auto& buffer = native->Buffer();
    const auto clears = buffer.OpsOf(SDrawOp::Kind::ClearRect);
    ASSERT_EQ(clears.size(), 1u);
    // One clear covers the whole client area, then the root's white background and the bar are
    // filled.
    EXPECT_EQ(clears[0].rect, CRect(0, 0, 400, 300));
    const auto fills = buffer.OpsOf(SDrawOp::Kind::FillRect);
    ASSERT_GE(fills.size(), 2u);
    EXPECT_EQ(fills[0].rect, CRect(0, 0, 400, 300));
    EXPECT_EQ(fills[0].color, RGBOPAQUE(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(fills[1].rect, CRect(0, 0, 400, 40));
    EXPECT_EQ(buffer.Texts(), (std::vector<std::wstring>{L"A", L"B", L"Off", L"C"}));
    const auto bitmaps = buffer.OpsOf(SDrawOp::Kind::Bitmap);
    // Only row1 has a skin. In the normal state its source is the first 10 by 10 slice of the
    // bitmap.
    ASSERT_EQ(bitmaps.size(), 1u) << "row1's skin";
    EXPECT_EQ(bitmaps[0].rect, CRect(10, 50, 390, 100));
    EXPECT_EQ(bitmaps[0].src, CRect(0, 0, 10, 10));
    EXPECT_EQ(buffer.ClipDepth(), 0u);

    // Hovering a skinned window repaints just it, in its hover state.
    backend.MouseMove(hwnd, CPoint(50, 70));
    // (50, 70) is inside row1, so only row1's rectangle is invalidated.
    EXPECT_EQ(native->Invalid(), CRect(10, 50, 390, 100));
    host.UpdateWindow();
    EXPECT_EQ(native->PaintCount(), 2);
    const auto again = buffer.OpsOf(SDrawOp::Kind::Bitmap);
    ASSERT_EQ(again.size(), 1u);
    // The repaint takes the next 10-pixel slice, and no text is drawn because the labels all lie
    // outside row1.
    EXPECT_EQ(again[0].src, CRect(10, 0, 20, 10));
    EXPECT_TRUE(buffer.Texts().empty()) << "outside the repainted area";
}

TEST_F(Hosts, SizedToItsContent) {
    RecordingHost host(L"LAYOUT:XML_WRAP");
    const HWND hwnd = host.Create();
    ASSERT_NE(hwnd, nullptr);
    // Per the expected rects, the content (7, 7)..(157, 87) sits 7 pixels in from every client
    // edge. So the first client size of 114 by 64 suggests content of 100 by 50, and 150 by 80
    // gives 164 by 94.
    EXPECT_EQ(host.GetClientRect(), CRect(0, 0, 114, 64));
    SFakeHostNative* native = backend.Native(hwnd);
    // The layered and tool-window styles and the opacity of 200 come from the layout.
    EXPECT_TRUE(native->Params().exStyle & WS_EX_LAYERED);
    EXPECT_TRUE(native->Params().exStyle & WS_EX_TOOLWINDOW);
    EXPECT_EQ(native->Opacity(), 200);

    // Content that grows makes the window grow once the tree has settled.
    host.FindChildByName(L"content")->SetAttribute(L"size", L"150,80", FALSE);
    // The resize waits for the loop, so RunUntil polls until the new width appears.
    ASSERT_TRUE(kittest::RunUntil([&] { return host.GetClientRect().Width() == 164; }));
    EXPECT_EQ(host.GetClientRect(), CRect(0, 0, 164, 94));
    EXPECT_EQ(RectOf(host, L"content"), CRect(7, 7, 157, 87));
}

TEST_F(Hosts, CentredOnTheOwnerInsideTheWorkArea) {
    RecordingHost owner;
    owner.Create(nullptr, 100, 100, 600, 400);
    owner.ShowWindow(SW_SHOW);
    struct Case {
        bool withOwner;
        CRect ownerRect;
        CPoint topLeft;
    };
    // The work area here is 1920 by 1040. Without an owner: (1920-400)/2 = 760 and (1040-300)/2 =
    // 370. Owner centre (400, 300) gives (200, 150). Centre (1800, 950) would give (1600, 800),
    // which is clamped to 1920-400 = 1520 and 1040-300 = 740. Centre (-200, 60) would give (-400,
    // -90), which is clamped to (0, 0).
    const Case kCases[] = {
        {false, CRect(), CPoint(760, 370)},
        {true, CRect(100, 100, 700, 500), CPoint(200, 150)},
        // Near the bottom-right corner: kept in the work area.
        {true, CRect(1700, 900, 1900, 1000), CPoint(1520, 740)},
        // Left of the screen.
        {true, CRect(-300, 10, -100, 110), CPoint(0, 0)},
    };
    for (const Case& c : kCases) {
        if (c.withOwner)
            owner.MoveWindow(c.ownerRect.left, c.ownerRect.top, c.ownerRect.Width(),
                             c.ownerRect.Height());
        RecordingHost dlg;
        dlg.Create(owner.GetHwnd());
        dlg.CenterWindow(c.withOwner ? owner.GetHwnd() : nullptr);
        EXPECT_EQ(dlg.GetWindowRect(), CRect(c.topLeft, CSize(400, 300)))
            << c.ownerRect.left << "," << c.ownerRect.top;
    }
}

// A window larger than the work area (a big layout at a high scale) is
// shrunk to it in the dimension it does not fit, never more.
TEST_F(Hosts, LargerThanTheWorkAreaItShrinksToIt) {
    struct Case {
        CSize size;
        CRect expected;
    };
    // A width of 1740 fits and is centred at (1920-1740)/2 = 90, while the height of 1220 shrinks
    // to 1040. A height of 900 fits at (1040-900)/2 = 70, while the width of 2400 shrinks to 1920.
    // If neither fits, both shrink.
    const Case kCases[] = {
        {CSize(1740, 1220), CRect(90, 0, 1830, 1040)},
        {CSize(2400, 900), CRect(0, 70, 1920, 970)},
        {CSize(2400, 1300), CRect(0, 0, 1920, 1040)},
    };
    for (const Case& c : kCases) {
        RecordingHost big;
        big.Create(nullptr, 0, 0, c.size.cx, c.size.cy);
        big.CenterWindow(nullptr);
        EXPECT_EQ(big.GetWindowRect(), c.expected) << c.size.cx << "x" << c.size.cy;
        EXPECT_EQ(big.GetClientRect().Size(), c.expected.Size());
    }
}

TEST_F(Hosts, FinalMessageLetsAHostDeleteItself) {
    struct SelfOwned : RecordingHost {
        bool* gone;
        // The override deletes the host itself, so the test never touches host after Close.
        void OnFinalMessage(HWND) override {
            *gone = true;
            delete this;
        }
    };
    bool gone = false;
    auto* host = new SelfOwned();
    host->gone = &gone;
    const HWND hwnd = host->Create();
    host->ShowWindow(SW_SHOW);
    ASSERT_TRUE(backend.Close(hwnd));
    EXPECT_TRUE(gone);
    // After the final message the handle no longer names a window and the backend holds no native
    // for it.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(backend.Native(hwnd), nullptr);
}

TEST(Accelerator, ParsesKeysAndModifiers) {
    struct Case {
        const wchar_t* text;
        UINT vk;
        WORD modifiers;
    };
    // Key names ignore case, blanks around "+" are allowed, and modifiers precede the key.
    const Case kGood[] = {{L"esc", VK_ESCAPE, 0},
                          {L"Enter", VK_RETURN, 0},
                          {L"n", 'N', 0},
                          {L"7", '7', 0},
                          {L"f12", VK_F12, 0},
                          {L"Ctrl+S", 'S', SAccelerator::kCtrl},
                          {L"ctrl+alt+shift+F4", VK_F4,
                           SAccelerator::kCtrl | SAccelerator::kAlt | SAccelerator::kShift},
                          {L"shift + tab", VK_TAB, SAccelerator::kShift}};
    for (const Case& c : kGood) {
        const auto accel = SAccelerator::Parse(c.text);
        ASSERT_TRUE(accel) << platform::WideToUtf8(c.text);
        EXPECT_EQ(accel->GetKey(), c.vk) << platform::WideToUtf8(c.text);
        EXPECT_EQ(accel->GetModifiers(), c.modifiers) << platform::WideToUtf8(c.text);
    }
    // The rejected forms are: empty, a trailing "+", a repeated modifier, an unknown modifier, F13
    // and F0, a two-letter key, and a modifier after the key.
    for (const wchar_t* bad :
         {L"", L"ctrl+", L"ctrl+ctrl+a", L"hyper+a", L"f13", L"f0", L"ab", L"a+ctrl"}) {
        EXPECT_FALSE(SAccelerator::Parse(bad)) << platform::WideToUtf8(bad);
    }
}

}  // namespace
