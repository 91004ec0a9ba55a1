// The keyboard in real host windows on the offscreen Qt platform, keys sent
// through the window system as a user types them: Tab and Shift+Tab walk
// the tab stops, Space, Enter and the arrows work the focused control, Esc
// and Enter answer a dialog, and the focus ring shows after keyboard use
// only.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/app/application.h"
#include "kit/combo/scombo_box.h"
#include "kit/ctrl/sbutton.h"
#include "kit/ctrl/scheck_box.h"
#include "kit/ctrl/sradio_box.h"
#include "kit/ctrl/sslider_bar.h"
#include "kit/edit/srich_edit.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/shost_dialog.h"
#include "kit/qt/qt_backend.h"
#include "kit/registry/register_combo.h"
#include "kit/registry/register_edit.h"
#include "kit/skin/skin_pool.h"
#include "platform/utf.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"

KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace kittest::qt {
namespace {

using namespace kit;

// In tree order: the close box, then every kind of control; "hidden",
// "off" and the hidden panel's "inner" are out of reach until shown or
// enabled; "r1".."r3" are one group, "other" a group of its own. "boxed"
// fills a framed box that leaves its ring no room outside, as does "blue",
// whose face is the ring's own colour.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Keys" width="400" height="300">
  <root colorBkgnd="#FFFFFF">
    <imgbtn name="close" pos="-30,0" size="30,30"/>
    <edit name="edit" pos="20,20" size="150,26"/>
    <check name="chk" pos="20,60" size="100,24" text="Check" focusable="0"/>
    <radio name="r1" pos="20,95" size="70,24" text="One"/>
    <radio name="r2" pos="100,95" size="70,24" text="Two" checked="1"/>
    <radio name="r3" pos="180,95" size="70,24" text="Three"/>
    <radio name="other" group="b" pos="260,95" size="80,24" text="Other"/>
    <sliderbar name="slider" pos="20,135" size="200,20" min="0" max="10" value="5"/>
    <combobox name="cb" pos="20,170" size="150,26" curSel="0">
      <liststyle itemHeight="22"/>
      <items><item text="Alpha"/><item text="Beta"/><item text="Gamma"/></items>
    </combobox>
    <button name="hidden" pos="200,20" size="60,26" visible="0" text="Hidden"/>
    <button name="off" pos="270,20" size="60,26" enable="0" text="Off"/>
    <window name="panel" pos="200,55" size="150,30" visible="0">
      <button name="inner" pos="0,0" size="80,26" text="Inner"/>
    </window>
    <edit name="notes" pos="200,170" size="180,60" multiLines="1" wantReturn="1"/>
    <link name="more" pos="20,262" size="60,20" text="More"/>
    <button name="ok" id="IDOK" pos="200,255" size="80,30" text="OK"/>
    <button name="cancel" id="IDCANCEL" pos="300,255" size="80,30" text="Cancel"/>
    <window name="box" pos="260,125" size="122,30" visible="0" colorBorder="#C9CED6" margin="1,1,1,1">
      <button name="boxed" pos="0,0,-0,-0" text="Boxed"/>
    </window>
    <window name="bluebox" pos="260,210" size="122,30" visible="0" colorBorder="#C9CED6" margin="1,1,1,1">
      <button name="blue" pos="0,0,-0,-0" colorBkgnd="#2F7BF5"/>
    </window>
  </root>
</SOUI>
)";

// What WM_CLOSE ends the dialog with, told apart from the cancel button's.
constexpr INT_PTR kClosed = 77;

class KeysDialog : public SHostDialog {
public:
    KeysDialog() : SHostDialog(L"LAYOUT:XML_KEYS") {}
    std::vector<std::wstring> commands;

    BOOL HandleEvent(EventArgs* evt) override {
        if (evt->GetID() == EVT_CMD) commands.push_back(evt->NameFrom());
        return SHostDialog::HandleEvent(evt);
    }

    // clang-format off
    BEGIN_MSG_MAP_EX(KeysDialog)
        MSG_WM_CLOSE(OnClose)
        CHAIN_MSG_MAP(SHostDialog)
    END_MSG_MAP()
    // clang-format on

private:
    void OnClose() { EndDialog(kClosed); }
};

class Keyboard : public ::testing::Test {
protected:
    Keyboard() {
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &KitHostTestResources(), L"KitKeysTest");
        RegisterEditControls(*app);
        RegisterComboControls(*app);
        std::ofstream(files.File("keys.xml")) << kLayout;
        std::ofstream(files.File("uires.idx")) << "<resource><LAYOUT><file name=\"XML_KEYS\" "
                                                  "path=\"keys.xml\"/></LAYOUT></resource>";
        provider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        provider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(provider, nullptr);
    }
    ~Keyboard() override {
        ProcessPending();
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
    }

    // The dialog shown without its modal run, at `scale`.
    void Show(KeysDialog& dlg, int scale = 100) {
        ASSERT_NE(dlg.CreateEx(nullptr, WS_POPUP, 0, 50, 50, 4 * scale, 3 * scale), nullptr);
        dlg.SetScale(scale);
        dlg.ShowWindow(SW_SHOW);
        dlg.SetForegroundWindow();
        ProcessPending();
    }

    fhtest::TempDir files;
    std::unique_ptr<SApplication> app;
    SAutoRefPtr<IResProvider> provider;
};

std::wstring FocusedName(const SHostWnd& host) {
    const SWindow* w = SWindowMgr::GetWindow(const_cast<SHostWnd&>(host).GetFocus());
    return w ? w->GetName() : L"";
}

template <typename T = SWindow>
T* Named(const SHostWnd& host, const wchar_t* name) {
    SWindow* w = host.FindChildByName(name);
    EXPECT_NE(w, nullptr) << platform::WideToUtf8(name);
    return static_cast<T*>(w);
}

struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = {};
};
const Press kTab{Qt::Key_Tab};
const Press kBackTab{Qt::Key_Tab, Qt::ShiftModifier};

// From no focus, or from `start`, each key moves the focus to the next name.
TEST_F(Keyboard, TabAndShiftTabWalkTheTabStopsInLayoutOrder) {
    struct Case {
        const char* what;
        std::function<void(KeysDialog&)> setup;
        const wchar_t* start;  // focused before the keys; empty for none
        std::vector<Press> keys;
        std::vector<std::wstring> focus;  // after each key
    };
    const auto none = [](KeysDialog&) {};
    const Case cases[] = {
        {"forward through every kind, wrapping",
         none,
         L"",
         std::vector<Press>(11, kTab),
         {L"edit", L"chk", L"r2", L"other", L"slider", L"cb", L"notes", L"more", L"ok", L"cancel",
          L"edit"}},
        {"backward, wrapping",
         none,
         L"",
         std::vector<Press>(11, kBackTab),
         {L"cancel", L"ok", L"more", L"notes", L"cb", L"slider", L"other", L"r2", L"chk", L"edit",
          L"cancel"}},
        {"there and back from the middle",
         none,
         L"slider",
         {kTab, kTab, kBackTab, kBackTab, kBackTab},
         {L"cb", L"notes", L"cb", L"slider", L"other"}},
        {"a group's stop is its checked radio",
         [](KeysDialog& d) { Named<SRadioBox>(d, L"r3")->SetCheck(TRUE); },
         L"chk",
         {kTab, kTab, kBackTab},
         {L"r3", L"other", L"r3"}},
        {"a group without a check stops at its first radio",
         [](KeysDialog& d) { Named<SRadioBox>(d, L"r2")->SetCheck(FALSE); },
         L"chk",
         {kTab},
         {L"r1"}},
        {"shown and enabled controls join in their place",
         [](KeysDialog& d) {
             Named(d, L"panel")->SetVisible(TRUE, TRUE);
             Named(d, L"off")->EnableWindow(TRUE, TRUE);
             Named(d, L"cb")->EnableWindow(FALSE, TRUE);
         },
         L"slider",
         {kTab, kTab, kTab},
         {L"off", L"inner", L"notes"}},
        {"a focused radio off the tab stops keeps its place",
         none,
         L"r1",
         {kTab, kBackTab, kBackTab},
         {L"r2", L"chk", L"edit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeysDialog dlg;
        Show(dlg);
        c.setup(dlg);
        if (*c.start) Named(dlg, c.start)->SetFocus();
        std::vector<std::wstring> seen;
        for (const Press& p : c.keys) {
            KeyClick(dlg.GetHwnd(), p.key, p.modifiers);
            seen.push_back(FocusedName(dlg));
        }
        EXPECT_EQ(seen, c.focus);
        EXPECT_TRUE(dlg.commands.empty()) << "moving the focus presses nothing";
        dlg.DestroyWindow();
    }
}

// Space presses the focused button or link and toggles the focused check
// box; the check box got the focus from Tab (it is not focusable by a
// click here).
TEST_F(Keyboard, SpacePressesTheFocusedButtonOrLinkAndTogglesTheCheckBox) {
    KeysDialog dlg;
    Show(dlg);
    const HWND h = dlg.GetHwnd();
    auto* chk = Named<SCheckBox>(dlg, L"chk");
    KeyClick(h, Qt::Key_Tab);
    KeyClick(h, Qt::Key_Tab);
    ASSERT_TRUE(chk->IsFocused());
    KeyClick(h, Qt::Key_Space);
    EXPECT_TRUE(chk->IsChecked());
    KeyClick(h, Qt::Key_Space);
    EXPECT_FALSE(chk->IsChecked());

    auto* ok = Named(dlg, L"ok");
    ok->SetFocus();
    KeyPress(h, Qt::Key_Space);
    EXPECT_TRUE(ok->GetState() & WndState_PushDown) << "pressed while Space is down";
    EXPECT_EQ(dlg.commands, (std::vector<std::wstring>{L"chk", L"chk"}));
    KeyRelease(h, Qt::Key_Space);
    EXPECT_FALSE(ok->GetState() & WndState_PushDown);
    EXPECT_EQ(dlg.commands, (std::vector<std::wstring>{L"chk", L"chk", L"ok"}));

    Named(dlg, L"more")->SetFocus();
    KeyClick(h, Qt::Key_Space);
    EXPECT_EQ(dlg.commands.back(), L"more") << "Space follows the focused link";
    EXPECT_TRUE(dlg.IsWindow()) << "outside a modal run the dialog stays";
    dlg.DestroyWindow();
}

// Arrows move the check and the focus within the radio group (wrapping,
// past a disabled member, never into another group) and step the slider.
TEST_F(Keyboard, ArrowsMoveWithinTheRadioGroupAndStepTheSlider) {
    KeysDialog dlg;
    Show(dlg);
    const HWND h = dlg.GetHwnd();
    struct Step {
        Qt::Key key;
        const wchar_t* checked;  // also the focused one
    };
    const Step radioSteps[] = {{Qt::Key_Right, L"r3"}, {Qt::Key_Right, L"r1"},
                               {Qt::Key_Down, L"r2"},  {Qt::Key_Left, L"r1"},
                               {Qt::Key_Up, L"r3"},    {Qt::Key_Down, L"r1"}};
    Named(dlg, L"r2")->SetFocus();
    for (const Step& s : radioSteps) {
        SCOPED_TRACE(platform::WideToUtf8(s.checked));
        KeyClick(h, s.key);
        EXPECT_EQ(FocusedName(dlg), s.checked);
        for (const wchar_t* name : {L"r1", L"r2", L"r3"}) {
            EXPECT_EQ(Named(dlg, name)->IsChecked() != FALSE, std::wstring(name) == s.checked)
                << platform::WideToUtf8(name);
        }
    }
    EXPECT_FALSE(Named(dlg, L"other")->IsChecked());
    Named(dlg, L"r2")->EnableWindow(FALSE, TRUE);
    KeyClick(h, Qt::Key_Right);
    EXPECT_EQ(FocusedName(dlg), L"r3") << "the disabled one is passed over";

    auto* slider = Named<SSliderBar>(dlg, L"slider");
    std::vector<int> fired;
    slider->subscribeEvent(EVT_SLIDER_POS, [&](EventArgs* e) {
        fired.push_back(static_cast<EventSliderPos*>(e)->nPos);
        return true;
    });
    slider->SetFocus();
    // Right and down step up, left and up step down, from 5.
    std::vector<int> values;
    for (const Qt::Key key :
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down}) {
        KeyClick(h, key);
        values.push_back(slider->GetValue());
    }
    EXPECT_EQ(values, (std::vector<int>{6, 7, 6, 5, 6}));
    EXPECT_EQ(fired, values);
    EXPECT_EQ(FocusedName(dlg), L"slider");
    dlg.DestroyWindow();
}

// Enter accepts and Esc cancels from wherever the focus is, except where the
// focused control owns the key: a focused push button is pressed by Enter
// (Esc still cancels), the multi-line edit starts a line, the open drop-down
// picks or closes.
TEST_F(Keyboard, EnterAcceptsAndEscCancelsTheDialog) {
    struct Case {
        const char* what;
        std::function<void(KeysDialog&)> act;
        INT_PTR result;
    };
    const auto key = [](KeysDialog& d, Qt::Key k) { KeyClick(d.GetHwnd(), k); };
    const auto tabs = [](KeysDialog& d, int n) {
        for (int i = 0; i < n; ++i) KeyClick(d.GetHwnd(), Qt::Key_Tab);
    };
    const Case cases[] = {
        {"Enter with nothing focused", [&](KeysDialog& d) { key(d, Qt::Key_Return); }, IDOK},
        {"Enter on the keypad", [&](KeysDialog& d) { key(d, Qt::Key_Enter); }, IDOK},
        {"Enter on the check box",
         [&](KeysDialog& d) {
             tabs(d, 2);
             key(d, Qt::Key_Return);
             EXPECT_FALSE(Named(d, L"chk")->IsChecked());
         },
         IDOK},
        {"Enter in the one-line edit",
         [&](KeysDialog& d) {
             tabs(d, 1);
             key(d, Qt::Key_Return);
         },
         IDOK},
        {"Enter on the focused cancel button",
         [&](KeysDialog& d) {
             tabs(d, 10);
             ASSERT_EQ(FocusedName(d), L"cancel");
             key(d, Qt::Key_Return);
         },
         IDCANCEL},
        {"Esc", [&](KeysDialog& d) { key(d, Qt::Key_Escape); }, IDCANCEL},
        {"Esc on the slider",
         [&](KeysDialog& d) {
             tabs(d, 5);
             key(d, Qt::Key_Escape);
         },
         IDCANCEL},
        {"Esc without a cancel button closes",
         [&](KeysDialog& d) {
             Named(d, L"cancel")->SetVisible(FALSE, TRUE);
             key(d, Qt::Key_Escape);
         },
         kClosed},
        {"Enter in the multi-line edit starts a line",
         [&](KeysDialog& d) {
             Named(d, L"notes")->SetFocus();
             Type(d.GetHwnd(), L"a");
             key(d, Qt::Key_Return);
             Type(d.GetHwnd(), L"b");
             EXPECT_EQ(Named(d, L"notes")->GetWindowText(), L"a\nb");
             EXPECT_TRUE(d.IsWindowVisible());
             key(d, Qt::Key_Escape);
         },
         IDCANCEL},
        {"Enter and Esc in the open drop-down are its own",
         [&](KeysDialog& d) {
             auto* cb = Named<SComboBox>(d, L"cb");
             tabs(d, 6);
             ASSERT_EQ(FocusedName(d), L"cb");
             key(d, Qt::Key_F4);
             ASSERT_NE(cb->GetDropDownWnd(), nullptr);
             key(d, Qt::Key_Down);
             key(d, Qt::Key_Return);
             ProcessPending();
             EXPECT_EQ(cb->GetDropDownWnd(), nullptr);
             EXPECT_EQ(cb->GetCurSel(), 1);
             key(d, Qt::Key_F4);
             ASSERT_NE(cb->GetDropDownWnd(), nullptr);
             key(d, Qt::Key_Escape);
             ProcessPending();
             EXPECT_EQ(cb->GetDropDownWnd(), nullptr);
             EXPECT_TRUE(d.IsWindowVisible()) << "Esc closed only the drop-down";
             key(d, Qt::Key_Return);
         },
         IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeysDialog dlg;
        const ModalOutcome outcome =
            RunModal([&] { return static_cast<int>(dlg.DoModal(nullptr)); }, [&] { c.act(dlg); });
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.result, c.result);
    }
}

// The ring: accent pixels a gap outside the focused control (a light line
// inside them), as wide as the scale makes them, after Tab; none after a
// click focused the control, and a click anywhere takes the ring away until
// the keyboard is used again.
TEST_F(Keyboard, FocusRingShowsAfterKeyboardUseOnly) {
    for (const int scale : {100, 200}) {
        SCOPED_TRACE(scale);
        KeysDialog dlg;
        Show(dlg, scale);
        const HWND h = dlg.GetHwnd();
        const int gap = 2 * scale / 100;
        const int pen = scale / 100;
        const COLORREF white = RGBOPAQUE(0xFF, 0xFF, 0xFF);
        const COLORREF accent = RGBOPAQUE(0x2F, 0x7B, 0xF5);
        // Left of `name` at its middle: just outside the ring, the ring, the
        // gap.
        const auto probe = [&](const wchar_t* name) {
            const CRect r = Named(dlg, name)->GetWindowRect();
            const QImage image = RenderHost(h);
            const int y = r.CenterPoint().y;
            return std::vector<COLORREF>{
                PixelAt(image, r.left - gap - 1, y), PixelAt(image, r.left - gap, y),
                PixelAt(image, r.left - gap + pen - 1, y), PixelAt(image, r.left - 1, y)};
        };
        const std::vector<COLORREF> ring{white, accent, accent, white};
        const std::vector<COLORREF> plain{white, white, white, white};

        Click(h, Named(dlg, L"edit")->GetWindowRect().CenterPoint());
        ASSERT_EQ(FocusedName(dlg), L"edit");
        EXPECT_EQ(probe(L"edit"), plain) << "a click shows no ring";
        KeyClick(h, Qt::Key_Tab);
        ASSERT_EQ(FocusedName(dlg), L"chk");
        EXPECT_EQ(probe(L"chk"), ring);
        EXPECT_EQ(probe(L"edit"), plain) << "the ring left with the focus";
        KeyClick(h, Qt::Key_Tab);
        KeyClick(h, Qt::Key_Right);
        ASSERT_EQ(FocusedName(dlg), L"r3");
        EXPECT_EQ(probe(L"r3"), ring);
        Click(h, CPoint(10 * scale / 100, 290 * scale / 100));
        EXPECT_EQ(FocusedName(dlg), L"r3") << "a click on nothing keeps the focus";
        EXPECT_EQ(probe(L"r3"), plain);
        KeyClick(h, Qt::Key_Left);
        EXPECT_EQ(probe(L"r2"), ring) << "arrows show it again";

        // In the framed box the ring goes the gap inside: the button's own
        // border, its face, the ring, its face.
        Named(dlg, L"box")->SetVisible(TRUE, TRUE);
        Named(dlg, L"cancel")->SetFocus();
        KeyClick(h, Qt::Key_Tab);
        ASSERT_EQ(FocusedName(dlg), L"boxed");
        const CRect boxed = Named(dlg, L"boxed")->GetWindowRect();
        const QImage image = RenderHost(h);
        const int y = boxed.CenterPoint().y;
        EXPECT_EQ(PixelAt(image, boxed.left + pen, y), white);
        EXPECT_EQ(PixelAt(image, boxed.left + gap, y), accent);
        EXPECT_EQ(PixelAt(image, boxed.left + gap + pen - 1, y), accent);
        EXPECT_EQ(PixelAt(image, boxed.left + gap + pen, y), white);
        EXPECT_EQ(PixelAt(image, boxed.left - 1, y), RGBOPAQUE(0xC9, 0xCE, 0xD6))
            << "nothing drawn over the frame";

        // On a face of the accent colour a light line inside the ring shows
        // it: the face, the ring, the light line, the face.
        Named(dlg, L"bluebox")->SetVisible(TRUE, TRUE);
        KeyClick(h, Qt::Key_Tab);
        ASSERT_EQ(FocusedName(dlg), L"blue");
        const CRect blue = Named(dlg, L"blue")->GetWindowRect();
        const QImage onBlue = RenderHost(h);
        const int yb = blue.CenterPoint().y;
        const std::vector<COLORREF> blueRing{PixelAt(onBlue, blue.left + gap - 1, yb),
                                             PixelAt(onBlue, blue.left + gap, yb),
                                             PixelAt(onBlue, blue.left + gap + pen, yb),
                                             PixelAt(onBlue, blue.left + gap + 2 * pen - 1, yb),
                                             PixelAt(onBlue, blue.left + gap + 2 * pen, yb)};
        EXPECT_EQ(blueRing, (std::vector<COLORREF>{accent, accent, white, white, accent}));
        dlg.DestroyWindow();
    }
}

}  // namespace
}  // namespace kittest::qt
