// The icon control that loads its icon at the window's scale ("src2") and
// the in-place editor ("edit2") in a host on the fake backend.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/edit/edit_ex_states.h"
#include "uiext/edit/register_edit_ex.h"
#include "uiext/edit/sctrl_edit_ex.h"
#include "uiext/edit/sctrl_icon_ex.h"

namespace {

using namespace kit;

// The host's layout, which the index file maps to LAYOUT:XML_EDITS. "logo" starts at 24 units,
// "ed" is 160 px wide starting at x 10, and "other" is a button placed below them.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Edits" width="400" height="300">
  <root name="root">
    <iconex name="logo" pos="10,10" src2="ICON_LOGO:24"/>
    <edit2 name="ed" pos="10,60" size="160,26" accel="esc"/>
    <button name="other" pos="10,120" size="80,30"/>
  </root>
</SOUI>
)";

class UiextEdit : public kittest::HostFixture {
protected:
    // Both control classes are registered and the resource provider is added before host.Create
    // runs, so the layout can resolve "iconex", "edit2", XML_EDITS and ICON_LOGO when the host is
    // created.
    UiextEdit() {
        RegisterIconExControl(*app);
        app->RegisterWindowClass<SCtrlEditEx>();
        // A 32x32 opaque pixmap. This is the native size that a "src2" without a size is expected
        // to give, whatever the scale.
        std::vector<std::uint32_t> pixels(32 * 32, 0xFF2060C0u);
        std::ofstream(files.File("logo.ppm"), std::ios::binary) << EncodePixmap(32, 32, pixels);
        std::ofstream(files.File("edits.xml")) << kLayout;
        std::ofstream(files.File("uires.idx"))
            << "<resource><LAYOUT><file name=\"XML_EDITS\" path=\"edits.xml\"/></LAYOUT>"
               "<ICON><file name=\"ICON_LOGO\" path=\"logo.ppm\"/></ICON></resource>";
        provider2 = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        // The provider gets the folder path as a pointer packed into the WPARAM; the wide string
        // stays alive until the end of the constructor.
        provider2->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(provider2, nullptr);
        hwnd = host.Create(nullptr, 100, 100);
        host.ShowWindow(SW_SHOW);
    }
    // The host is destroyed only if its handle still names a window.
    ~UiextEdit() override {
        if (IsWindow(hwnd)) host.DestroyWindow();
    }

    SCtrlIConEx* Logo() { return host.FindChildByName2<SCtrlIConEx>(L"logo"); }
    static CSize IconSize(SCtrlIConEx* icon) {
        // A control with no icon reports 0x0, which is what the case with an unknown icon name
        // expects.
        return icon->GetIcon() ? icon->GetIcon()->Size() : CSize();
    }
    // Runs the body inside the application's message loop and expects RunInLoop to report success.
    void InAppLoop(const std::function<void()>& body) {
        EXPECT_TRUE(kittest::RunInLoop(*app->GetMsgLoop(), body));
    }

    fhtest::TempDir files;
    SAutoRefPtr<IResProvider> provider2;
    SHostWnd host{L"LAYOUT:XML_EDITS"};
    HWND hwnd = nullptr;
};

TEST_F(UiextEdit, IconFollowsTheScale) {
    SCtrlIConEx* logo = Logo();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetIconName(), L"ICON_LOGO");
    struct Case {
        const wchar_t* src2;
        int scale;
        CSize size;
    };
    // Size is the requested units times the scale: 24 at 150 gives 36, and 29 at 125 gives 36.25,
    // which becomes 36. "16px" at 200 keeps only the digits, 16, and gives 32.
    const Case kCases[] = {
        {L"ICON_LOGO:24", 100, {24, 24}},   {L"ICON_LOGO:24", 150, {36, 36}},
        {L"ICON_LOGO:24", 200, {48, 48}},   {L"ICON_LOGO:29", 125, {36, 36}},
        {L"ICON_LOGO:20:5", 100, {20, 20}},  // everything after the first colon
        {L"ICON_LOGO:16px", 200, {32, 32}},  // its leading digits
        {L"ICON_LOGO", 200, {32, 32}},       // no size: the icon's own
        {L"NO_SUCH_ICON:24", 100, {0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(platform::WideToUtf8(c.src2) + " at " + std::to_string(c.scale));
        // Each case first loads the icon at 100, then changes the scale, so the first check covers
        // a reload on a scale change. Setting "src2" again at the new scale must give the same
        // size.
        host.SetScale(100);
        logo->SetAttribute(L"src2", c.src2, FALSE);
        host.SetScale(c.scale);
        EXPECT_EQ(IconSize(logo), c.size) << "after a scale change";
        logo->SetAttribute(L"src2", c.src2, FALSE);
        EXPECT_EQ(IconSize(logo), c.size) << "set at that scale";
    }
}

TEST_F(UiextEdit, IconSetByCodeIsKeptAcrossScaleChanges) {
    SCtrlIConEx* logo = Logo();
    SAutoRefPtr<IBitmap> own = factory->CreateBitmap();
    ASSERT_EQ(own->Init(5, 5, nullptr), S_OK);
    logo->SetIcon(own.get());
    // Setting a bitmap from code clears the resource name, and the test expects the same bitmap
    // object to survive a later scale change.
    EXPECT_TRUE(logo->GetIconName().empty());
    host.SetScale(200);
    EXPECT_EQ(logo->GetIcon(), own.get());
}

TEST_F(UiextEdit, EditingEndsOnAPressOutsideOrTheEndKey) {
    auto* ed = host.FindChildByName2<SCtrlEditEx>(L"ed");
    ASSERT_NE(ed, nullptr);
    std::vector<int> seen;
    // Records nEditing from every state change in order; the handler returns false.
    ed->subscribeEvent(EVT_EDIT_STATE_CHANGED, [&](EventArgs* e) {
        seen.push_back(static_cast<SEvtEditStateChanged*>(e)->nEditing);
        return false;
    });
    const CPoint inside = ed->GetWindowRect().CenterPoint();
    InAppLoop([&] {
        backend.Click(hwnd, inside);
        EXPECT_TRUE(ed->IsEditing());
        EXPECT_TRUE(ed->IsChecked()) << "skins show the editing look";
        // The edit spans x 10 to 170 with its centre at 90, so 20 px to the right (x 110) is still
        // inside it.
        backend.Click(hwnd, inside + CPoint(20, 0));
        EXPECT_TRUE(ed->IsEditing()) << "a press inside keeps it";
        // The point (300,250) lies outside all three controls of the 400x300 host.
        backend.Click(hwnd, CPoint(300, 250));
        EXPECT_FALSE(ed->IsEditing()) << "a press on the empty host";
        EXPECT_FALSE(ed->IsChecked());

        backend.Click(hwnd, inside);
        ASSERT_TRUE(ed->IsEditing());
        backend.Key(hwnd, VK_ESCAPE);
        EXPECT_FALSE(ed->IsEditing()) << "the end key";
    });
    // Each click inside starts editing and records 1; the outside click and the Escape key each
    // end it and record 0.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
    // Not editing, the end key is nobody's.
    backend.Key(hwnd, VK_ESCAPE);
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(UiextEdit, DisabledTextIsDrawnFaded) {
    auto* ed = host.FindChildByName2<SCtrlEditEx>(L"ed");
    ed->SetWindowText(L"name");
    ASSERT_TRUE(SUCCEEDED(ed->SetAttribute(L"colorTextDisable", L"#FF0000", FALSE)));
    ed->EnableWindow(FALSE, TRUE);
    auto rt = NewTarget();
    ed->RedrawRegion(rt, ed->GetWindowRect());
    COLORREF color = 0;
    for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::Text)) {
        if (op.text == L"name") color = op.color;
    }
    // The expected colour is the red RGB with its alpha byte replaced by 0xB2: 255 x 0.7 = 178.5,
    // stored as 178, which is 0xB2.
    EXPECT_EQ(color, (RGBOPAQUE(0xFF, 0, 0) & 0x00FFFFFFu) | (0xB2u << 24)) << "alpha x 0.7";
}

TEST_F(UiextEdit, StatesBuildOnAHost) {
    // The states are built on the running host's root; at the host's current scale a request for
    // 30 units yields a 30x30 icon.
    uiexttest::BuildEditExStates(host.GetRoot(), L"ICON_LOGO");
    auto* logo = host.FindChildByName2<SCtrlIConEx>(L"states_logo30");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(IconSize(logo), CSize(30, 30));
}

}  // namespace
