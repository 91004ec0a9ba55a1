// Parts and captions in a host on the fake backend: a part's content from
// its "src" resource and its full replacement, the handler's calls for the
// messages a host forwards and what counts as handled, and the mouse: the
// empty area of a part drags the host, a caption in mode 0 drags itself, any
// other mode keeps still.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/part/part_states.h"
#include "uiext/part/register_part.h"
#include "uiext/part/sctrl_part.h"

namespace {

using namespace kit;

// Host layout for all tests: "bottom" names its resource without a type and has its own child
// "kept", "empty" names a layout the index has no entry for, and "cap" is a caption extension
// whose rect runs from y 100 to 140 with cap_btn at its top-left.
constexpr char kHostLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Parts" width="400" height="300">
  <root name="root">
    <part name="bottom" pos="0,0,-0,40" src="part_bottom">
      <window name="kept" pos="380,0" size="10,10"/>
    </part>
    <part name="empty" pos="0,50,-0,90" src="LAYOUT:no_such_layout"/>
    <captionex name="cap" pos="0,100,-0,140">
      <button name="cap_btn" pos="0,0" size="20,20"/>
    </captionex>
  </root>
</SOUI>
)";

// A bottom bar of five elements, as the program's bottom parts have.
constexpr char kBottom[] = R"(<include>
  <button name="b1" pos="0,0" size="30,30"/>
  <button name="b2" pos="40,0" size="30,30"/>
  <text name="b3" pos="80,0" size="60,30"/>
  <window name="b4" pos="150,0" size="30,30"/>
  <button name="b5" pos="190,0" size="30,30"/>
</include>
)";

// Indexed under LAYOUTGLOBAL, so a src reaches it by naming that type, as in
// LAYOUTGLOBAL:part_main_caption_ovs; the tests look for caption_ovs and btn_close.
constexpr char kCaption[] = R"(<include>
  <caption name="caption_ovs" pos="0,0,-0,-0">
    <text name="title" pos="10,5" size="100,20" text="Compressor"/>
    <button name="btn_close" pos="-30,5" size="20,20"/>
  </caption>
</include>
)";

// Records each callback as a string and marks the part's message handled only for command id 500,
// for message WM_USER + 6 and for every copy-data, so each case can check both the call and the
// handled flag.
class RecordingHandler : public ISCtrlPartHandler {
public:
    using ISCtrlPartHandler::ISCtrlPartHandler;

    void OnPartInit() override { calls.push_back("init"); }
    void OnPartCommand(UINT code, UINT id, LPARAM) override {
        calls.push_back("command " + std::to_string(code) + " " + std::to_string(id));
        // Taking a command is signalled by setting handled on the part; command 501 leaves it
        // unset, and the test then expects FALSE.
        if (id == kConsumedCommand) GetPart()->SetMsgHandled(TRUE);
    }
    LRESULT OnPartMessage(UINT msg, WPARAM, LPARAM) override {
        calls.push_back("message " + std::to_string(msg));
        // Any other user message returns 0 without setting handled, which the test expects to come
        // back FALSE.
        if (msg != kConsumedMessage) return 0;
        GetPart()->SetMsgHandled(TRUE);
        return 42;
    }
    // Returns nothing, yet the test expects a result of 1 for copy-data, so that 1 comes from the
    // part.
    void OnPartCopyData(WPARAM wParam, LPARAM) override {
        calls.push_back("copydata " + std::to_string(wParam));
        GetPart()->SetMsgHandled(TRUE);
    }

    static constexpr UINT kConsumedCommand = 500;
    // WM_USER is 1024, so this is 1030, the number in the expected "message 1030"; WM_USER + 99
    // gives the "message 1123" case the same way.
    static constexpr UINT kConsumedMessage = WM_USER + 6;
    std::vector<std::string> calls;
};

class UiextPart : public kittest::HostFixture {
protected:
    // Part controls are registered before the host is created, since the host layout holds part
    // and captionex elements.
    UiextPart() {
        RegisterPartControls(*app);
        std::ofstream(files.File("host.xml")) << kHostLayout;
        std::ofstream(files.File("bottom.xml")) << kBottom;
        std::ofstream(files.File("caption.xml")) << kCaption;
        // The index lists XML_PARTS and part_bottom under LAYOUT and part_main_caption_ovs under
        // LAYOUTGLOBAL; no_such_layout has no entry, which is what the "missing resource" cases
        // rely on.
        std::ofstream(files.File("uires.idx"))
            << "<resource><LAYOUT><file name=\"XML_PARTS\" path=\"host.xml\"/>"
               "<file name=\"part_bottom\" path=\"bottom.xml\"/></LAYOUT>"
               "<LAYOUTGLOBAL><file name=\"part_main_caption_ovs\" path=\"caption.xml\"/>"
               "</LAYOUTGLOBAL></resource>";
        // The file provider gets the folder path as a pointer packed in a WPARAM and is added
        // before Create, because the host layout and every part's src resolve through it.
        layoutProvider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        layoutProvider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(layoutProvider, nullptr);
        hwnd = host.Create(nullptr, 100, 100);
        host.ShowWindow(SW_SHOW);
    }
    ~UiextPart() override {
        if (IsWindow(hwnd)) host.DestroyWindow();
    }

    SCtrlPart* Part(const wchar_t* name = L"bottom") {
        return host.FindChildByName2<SCtrlPart>(name);
    }
    // Walks siblings in order, so comparisons check the order of children as well as their names.
    std::vector<std::wstring> ChildNames(SWindow* w) {
        std::vector<std::wstring> names;
        for (SWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) {
            names.push_back(c->GetName());
        }
        return names;
    }

    fhtest::TempDir files;
    SAutoRefPtr<IResProvider> layoutProvider;
    SHostWnd host{L"LAYOUT:XML_PARTS"};
    HWND hwnd = nullptr;
};

TEST_F(UiextPart, SrcReplacesEverythingTheEarlierSrcMade) {
    SCtrlPart* part = Part();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetSource(), L"part_bottom");
    // At creation the loaded elements come before the part's own child "kept".
    EXPECT_EQ(ChildNames(part),
              (std::vector<std::wstring>{L"b1", L"b2", L"b3", L"b4", L"b5", L"kept"}))
        << "a name alone is a layout; the part's own children stay";
    EXPECT_EQ(ChildNames(Part(L"empty")), std::vector<std::wstring>{}) << "a missing resource";

    struct Case {
        const wchar_t* src;
        std::vector<std::wstring> children;
    };
    // After a new src, "kept" comes first and the loaded elements follow it; each step removes
    // only what the previous src loaded, an empty src keeps the current content, and a missing
    // resource clears it and adds nothing.
    const Case kCases[] = {
        {L"LAYOUTGLOBAL:part_main_caption_ovs", {L"kept", L"caption_ovs"}},
        {L"LAYOUT:part_bottom", {L"kept", L"b1", L"b2", L"b3", L"b4", L"b5"}},
        {L"", {L"kept", L"b1", L"b2", L"b3", L"b4", L"b5"}},  // an empty value does nothing
        {L"LAYOUT:no_such_layout", {L"kept"}},
        {L"part_bottom", {L"kept", L"b1", L"b2", L"b3", L"b4", L"b5"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(platform::WideToUtf8(c.src));
        part->SetAttribute(L"src", c.src, FALSE);
        EXPECT_EQ(ChildNames(part), c.children);
    }
    // Content from the last src is reachable from the host, and the caption loaded earlier is gone
    // from the whole host, not only from the part.
    EXPECT_NE(host.FindChildByName(L"b5"), nullptr);
    EXPECT_EQ(host.FindChildByName(L"caption_ovs"), nullptr);
    // Loaded elements share the part's container rather than getting one of their own.
    EXPECT_EQ(part->FindChildByName(L"b1")->GetContainer(), part->GetContainer());
}

TEST_F(UiextPart, HandlerHearsTheForwardedMessagesAndSaysWhichItTook) {
    SCtrlPart* part = Part();
    BOOL handled = TRUE;
    // MAKEWPARAM puts the id 500 in the low word and the code 0 in the high word, matching
    // "command 0 500" below.
    part->SendSwndMessage(WM_COMMAND, MAKEWPARAM(500, 0), 0, &handled);
    EXPECT_FALSE(handled) << "without a handler nothing is taken";

    // Constructing the handler does not attach it; OnPartInit runs inside SetPartHandler.
    RecordingHandler handler(&host, part);
    part->SetPartHandler(&handler);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"init"}) << "once, before it returns";
    EXPECT_EQ(handler.GetHost(), &host);
    // Lookups through the handler reach the elements the part loaded, the same objects the host
    // finds.
    EXPECT_EQ(handler.FindChildByName(L"b3"), host.FindChildByName(L"b3"));

    struct Case {
        const char* name;
        UINT msg;
        WPARAM wParam;
        const char* call;  // empty: no call
        BOOL handled;
        LRESULT result;
    };
    // A timer with no override is neither recorded nor handled; UM_SETSCALE is handled without
    // reaching the handler; WM_SETCURSOR is not a command, timer or copy-data and is below
    // WM_USER, so it is not forwarded.
    const Case kCases[] = {
        {"menu command", WM_COMMAND, MAKEWPARAM(500, 0), "command 0 500", TRUE, 0},
        {"command the handler leaves", WM_COMMAND, MAKEWPARAM(501, 1), "command 1 501", FALSE, 0},
        {"timer without an override", WM_TIMER, 7, "", FALSE, 0},
        {"copy data", WM_COPYDATA, 3, "copydata 3", TRUE, 1},
        {"user message taken", RecordingHandler::kConsumedMessage, 0, "message 1030", TRUE, 42},
        {"user message left", WM_USER + 99, 0, "message 1123", FALSE, 0},
        {"the kit's scale message is not forwarded", UM_SETSCALE, 100, "", TRUE, 0},
        {"a message below WM_USER", WM_SETCURSOR, 0, "", FALSE, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        handler.calls.clear();
        // Starting from the opposite of the expected value makes a case fail if the part never
        // writes handled.
        handled = !c.handled;
        const LRESULT result = part->SendSwndMessage(c.msg, c.wParam, 0, &handled);
        EXPECT_EQ(handler.calls,
                  *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(UiextPart, EmptyAreaDragsTheHostAndCaptionModesDecide) {
    SFakeHostNative* native = backend.Native(hwnd);
    ASSERT_NE(native, nullptr);
    // Pressing a button of the part is the button's.
    backend.Click(hwnd, host.FindChildByName(L"b1")->GetWindowRect().CenterPoint());
    EXPECT_EQ(native->MoveStarts(), 0);
    // (300, 20) lies inside "bottom" (y 0 to 40), past b5 (x 190 to 220) and before "kept" (x
    // 380), so it hits only the part's empty area.
    backend.Click(hwnd, CPoint(300, 20));
    EXPECT_EQ(native->MoveStarts(), 1) << "empty area of the part";

    auto* cap = host.FindChildByName2<SCaptionEx>(L"cap");
    ASSERT_NE(cap, nullptr);
    // Mode 1 is the value the caption has when no mode is set.
    EXPECT_EQ(cap->GetMode(), 1);
    const CRect before = cap->GetWindowRect();

    cap->SetMode(0);
    // The press at (100, 110) is inside the caption; the release at (130, 160) is 30, 50 from it
    // and below the caption's bottom edge of 140, and the caption still moves by 30, 50.
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(100, 110), MK_LBUTTON);
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(110, 115), MK_LBUTTON);
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(130, 160), MK_LBUTTON);
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(130, 160));
    EXPECT_EQ(native->MoveStarts(), 1) << "mode 0 leaves the host where it is";
    CRect moved = before;
    moved.OffsetRect(30, 50);
    EXPECT_EQ(cap->GetWindowRect(), moved) << "the pointer left the caption, the drag went on";
    backend.MouseMove(hwnd, CPoint(10, 10));
    EXPECT_EQ(cap->GetWindowRect(), moved) << "after the release nothing follows";

    cap->SetMode(2);
    // The caption is 400 wide, so its centre x is 230 after the first drag and the press lands at
    // x 280, well away from cap_btn at the caption's left edge.
    const CPoint inside = cap->GetWindowRect().CenterPoint() + CPoint(50, 0);
    backend.Mouse(hwnd, WM_LBUTTONDOWN, inside, MK_LBUTTON);
    backend.Mouse(hwnd, WM_MOUSEMOVE, inside + CPoint(20, 0), MK_LBUTTON);
    backend.Mouse(hwnd, WM_LBUTTONUP, inside + CPoint(20, 0));
    // In mode 2 neither the host nor the caption moves for a 20-pixel drag.
    EXPECT_EQ(native->MoveStarts(), 1);
    EXPECT_EQ(cap->GetWindowRect(), moved);
}

TEST_F(UiextPart, StatesBuildOnAHost) {
    // Adds a second part to the host root, filled from the LAYOUTGLOBAL caption resource, and
    // checks that its close button was built.
    SWindow* part =
        uiexttest::BuildPartStates(host.GetRoot(), L"LAYOUTGLOBAL:part_main_caption_ovs");
    ASSERT_NE(part, nullptr);
    EXPECT_NE(part->FindChildByName(L"btn_close"), nullptr);
}

}  // namespace
