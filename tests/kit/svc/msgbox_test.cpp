// The kit's message box on the fake backend: the buttons of each type in
// their order, the answer of each key and click, the box sized to its
// text, the built-in layout when the program has none and the program's
// own when it has one, and the services that show or stand in for it.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/core/layout_size.h"
#include "kit/registry/register_svc.h"
#include "kit/svc/clipboard.h"
#include "kit/svc/message_box.h"
#include "kit/svc/msgbox_parts.h"
#include "kit/svc/platform_services.h"
#include "kit/svc/svc_doubles.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

class MessageBoxes : public kittest::HostFixture {
protected:
    MessageBoxes() {
        // Controls are registered before the owner is created, so every box a test opens is built
        // after the app knows the service controls.
        RegisterSvcControls(*app);
        owner.Create(nullptr, 100, 100, 600, 400);
        owner.ShowWindow(SW_SHOW);
    }
    // Releases Alt on the fake backend at teardown, so a modifier left held does not carry into
    // the next test's key presses.
    ~MessageBoxes() override { backend.HoldKey(VK_MENU, false); }

    // Runs the box with `script` playing the user once it is shown.
    INT_PTR Run(SMessageBox& box, const std::wstring& text, UINT type,
                const std::function<bool(SMessageBox&)>& script) {
        // Start must come before MessageBox, which does not return until the box ends; the
        // script's step runs while the box's modal loop is going.
        kittest::ModalScript modal;
        modal.Then([&] {
            // Returning false until the box is visible means the step has not yet succeeded, so it
            // is tried again later rather than acting on a box that is not there.
            if (!box.IsWindowVisible()) return false;
            // Sampled while the box is shown; the answer tests expect the owner disabled here and
            // enabled again once MessageBox returns.
            ownerDisabledMeanwhile = !owner.IsWindowEnabled();
            return script(box);
        });
        modal.Start();
        const INT_PTR result = box.MessageBox(owner.GetHwnd(), text, L"Tips", type);
        // A timed-out script means the user's steps never completed, so the result returned here
        // would not come from the script.
        EXPECT_FALSE(modal.TimedOut());
        return result;
    }
    // A missing id gives (-1,-1), which lies outside any client rect, so the containment check
    // below fails instead of dereferencing null.
    CPoint CenterOf(SMessageBox& box, int id) {
        SWindow* w = box.FindChildByID(id);
        return w ? w->GetWindowRect().CenterPoint() : CPoint(-1, -1);
    }

    SHostWnd owner{L"LAYOUT:XML_HOST"};
    bool ownerDisabledMeanwhile = false;
};

// what names each instance in test output through PrintTo and the name generator; act plays the
// user and returns false if any step could not be done; result is what MessageBox must return.
struct AnswerCase {
    const char* what;
    UINT type;
    std::function<bool(SFakeHostBackend&, SMessageBox&)> act;
    INT_PTR result;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.what;
}

class MessageBoxAnswers : public MessageBoxes, public ::testing::WithParamInterface<AnswerCase> {};

bool Press(SFakeHostBackend& b, SMessageBox& box, UINT vk) {
    return b.Key(box.GetHwnd(), vk);
}
// Refuses a missing or hidden button rather than clicking an empty spot, so a wrong layout fails
// the step instead of sending a stray click.
bool ClickId(SFakeHostBackend& b, SMessageBox& box, int id) {
    SWindow* w = box.FindChildByID(id);
    return w && w->IsVisible(TRUE) && b.Click(box.GetHwnd(), w->GetWindowRect().CenterPoint());
}

// Besides the answer, checks that the owner was disabled during the box, is enabled afterwards,
// and that the box window is gone.
TEST_P(MessageBoxAnswers, EndWithTheButtonsId) {
    SMessageBox box;
    const INT_PTR result =
        Run(box, L"Are you sure you want to remove all the items?", GetParam().type,
            [&](SMessageBox& b) { return GetParam().act(backend, b); });
    EXPECT_EQ(result, GetParam().result);
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_FALSE(box.IsWindow());
}

// The cases show the non-obvious mappings: Esc on a lone OK answers IDOK, Enter on MB_OKCANCEL |
// MB_DEFBUTTON2 answers IDCANCEL, and closing MB_YESNOCANCEL answers IDCANCEL.
INSTANTIATE_TEST_SUITE_P(
    ByKeyAndClick, MessageBoxAnswers,
    ::testing::Values(AnswerCase{"ok_enter", MB_OK,
                                 [](auto& b, auto& x) { return Press(b, x, VK_RETURN); }, IDOK},
                      AnswerCase{"ok_escape_is_ok", MB_OK | MB_ICONINFORMATION,
                                 [](auto& b, auto& x) { return Press(b, x, VK_ESCAPE); }, IDOK},
                      AnswerCase{"okcancel_escape", MB_OKCANCEL,
                                 [](auto& b, auto& x) { return Press(b, x, VK_ESCAPE); }, IDCANCEL},
                      AnswerCase{"okcancel_enter_on_second_default", MB_OKCANCEL | MB_DEFBUTTON2,
                                 [](auto& b, auto& x) { return Press(b, x, VK_RETURN); }, IDCANCEL},
                      AnswerCase{"okcancel_click_ok", MB_OKCANCEL,
                                 [](auto& b, auto& x) { return ClickId(b, x, IDOK); }, IDOK},
                      AnswerCase{"yesno_click_no", MB_YESNO | MB_ICONQUESTION,
                                 [](auto& b, auto& x) { return ClickId(b, x, IDNO); }, IDNO},
                      AnswerCase{"yesnocancel_click_yes", MB_YESNOCANCEL,
                                 [](auto& b, auto& x) { return ClickId(b, x, IDYES); }, IDYES},
                      AnswerCase{"yesno_escape_and_close_do_nothing", MB_YESNO,
                                 [](auto& b, auto& x) {
                                     // MB_YESNO has no cancel answer, so Esc and the close request
                                     // are ignored and the box stays visible.
                                     Press(b, x, VK_ESCAPE);
                                     b.Close(x.GetHwnd());
                                     // Still open: Tab to "No", Enter takes the focused one.
                                     return x.IsWindowVisible() && Press(b, x, VK_TAB) &&
                                            Press(b, x, VK_RETURN);
                                 },
                                 IDNO},
                      AnswerCase{"yesnocancel_close_is_cancel", MB_YESNOCANCEL,
                                 [](auto& b, auto& x) { return b.Close(x.GetHwnd()); }, IDCANCEL},
                      AnswerCase{"retrycancel_click_retry", MB_RETRYCANCEL | MB_ICONERROR,
                                 [](auto& b, auto& x) { return ClickId(b, x, IDRETRY); }, IDRETRY},
                      AnswerCase{
                          "abortretryignore_click_ignore", MB_ABORTRETRYIGNORE | MB_ICONWARNING,
                          [](auto& b, auto& x) { return ClickId(b, x, IDIGNORE); }, IDIGNORE}),
    [](const ::testing::TestParamInfo<AnswerCase>& c) { return std::string(c.param.what); });

TEST_F(MessageBoxes, ShowsTheButtonsOfTheTypeInOrderAndItsIcon) {
    struct Case {
        UINT type;
        std::vector<int> buttons;
        SMsgBoxIcon::Kind icon;
        bool closeButton;
    };
    // Only the types with a cancel answer or a lone OK expect a close button; MB_YESNO and
    // MB_ABORTRETRYIGNORE expect none.
    const Case kCases[] = {
        {MB_OK, {IDOK}, SMsgBoxIcon::Kind::None, true},
        {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, SMsgBoxIcon::Kind::Question, true},
        {MB_YESNO | MB_ICONWARNING, {IDYES, IDNO}, SMsgBoxIcon::Kind::Warning, false},
        {MB_YESNOCANCEL | MB_ICONERROR, {IDYES, IDNO, IDCANCEL}, SMsgBoxIcon::Kind::Error, true},
        {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION,
         {IDABORT, IDRETRY, IDIGNORE},
         SMsgBoxIcon::Kind::Info,
         false},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, SMsgBoxIcon::Kind::None, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        // The static list of a type's buttons must match the order actually laid out in the shown
        // box.
        EXPECT_EQ(SMessageBox::ButtonsOf(c.type), c.buttons);
        SMessageBox box;
        std::vector<int> shown;
        Run(box, L"text", c.type, [&](SMessageBox& b) {
            // Left to right as the user reads them.
            std::vector<std::pair<int, int>> byX;
            // Every possible button id is probed; sorting the visible ones by left edge gives
            // their on-screen order to compare against ButtonsOf.
            for (const int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
                SWindow* w = b.FindChildByID(id);
                if (w && w->IsVisible(TRUE)) byX.push_back({w->GetWindowRect().left, id});
            }
            std::sort(byX.begin(), byX.end());
            for (const auto& [x, id] : byX) shown.push_back(id);
            auto* icon = b.FindChildByName2<SMsgBoxIcon>(L"msgicon");
            EXPECT_NE(icon, nullptr);
            if (icon) {
                EXPECT_EQ(icon->GetKind(), c.icon);
                EXPECT_EQ(icon->IsVisible(TRUE), c.icon != SMsgBoxIcon::Kind::None);
            }
            EXPECT_EQ(b.FindChildByName(L"msgclose")->IsVisible(TRUE), c.closeButton);
            EXPECT_EQ(b.GetWindowText(), L"Tips");
            EXPECT_EQ(b.FindChildByName(L"msgtitle")->GetWindowText(), L"Tips");
            // Every button inside the window.
            for (const auto& [x, id] : byX) {
                EXPECT_TRUE(b.GetClientRect().PtInRect(CenterOf(b, id)));
            }
            // Ends the box directly, whatever buttons it has, so the loop can go on to the next
            // type.
            b.EndDialog(IDCANCEL);
            return true;
        });
        EXPECT_EQ(shown, c.buttons);
    }
}

// With 7 pixels a character, "Done." needs only 35 pixels and the box stays at its minimum 300
// width; sixty "word " make 300 characters or 2100 pixels, which at no more than 420 wide wraps to
// at least 5 lines, 90 pixels, above two lines' 36.
TEST_F(MessageBoxes, SizedToItsText) {
    // Fixed-advance test fonts: 7 pixels a character, 18 a line.
    struct Measured {
        CSize window;
        CRect text;
        CSize desired;
    };
    auto measure = [&](const std::wstring& text) {
        SMessageBox box;
        Measured m;
        Run(box, text, MB_OKCANCEL | MB_ICONINFORMATION, [&](SMessageBox& b) {
            m.window = b.GetClientRect().Size();
            SWindow* body = b.FindChildByName(L"msgtext");
            m.text = body->GetWindowRect();
            // Height -1 leaves it unconstrained, so this is the height the text needs at the width
            // it was actually given.
            m.desired = body->GetDesiredSize(m.text.Width(), -1);
            b.EndDialog(IDOK);
            return true;
        });
        return m;
    };
    const Measured shortText = measure(L"Done.");
    std::wstring longText;
    for (int i = 0; i < 60; ++i) longText += L"word ";
    const Measured longOne = measure(longText);
    const Measured twoParagraphs = measure(longText + L"\n\n" + longText);

    EXPECT_EQ(shortText.window.cx, 300) << "the smallest box";
    EXPECT_GT(longOne.window.cx, shortText.window.cx);
    EXPECT_LE(longOne.text.Width(), 420) << "long lines wrap";
    EXPECT_GT(longOne.text.Height(), 18 * 2);
    EXPECT_GT(twoParagraphs.window.cy, longOne.window.cy);
    // Paragraphs of the same text add height but not width.
    EXPECT_EQ(twoParagraphs.window.cx, longOne.window.cx);
    // The text's window holds all of its lines.
    for (const Measured* m : {&shortText, &longOne, &twoParagraphs}) {
        EXPECT_GE(m->text.Height(), m->desired.cy);
        EXPECT_GE(m->text.Width(), m->desired.cx);
    }
}

TEST_F(MessageBoxes, CtrlCCopiesCaptionAndText) {
    // Cleared first so the check cannot pass on text left by an earlier test.
    GetClipboard().SetText(L"");
    SMessageBox box;
    const INT_PTR result = Run(box, L"路径异常 /media/out", MB_OKCANCEL, [&](SMessageBox& b) {
        // Control is held only around the 'C' key, so the Esc that follows is a plain Esc and
        // answers IDCANCEL.
        backend.HoldKey(VK_CONTROL, true);
        backend.Key(b.GetHwnd(), 'C');
        backend.HoldKey(VK_CONTROL, false);
        return Press(backend, b, VK_ESCAPE);
    });
    EXPECT_EQ(result, IDCANCEL) << "copying does not answer";
    // The copied form is caption, a blank line, then the text, with non-ASCII characters kept.
    EXPECT_EQ(GetClipboard().GetText(), L"Tips\n\n路径异常 /media/out");
}

TEST_F(MessageBoxes, TakesItsOwnersScale) {
    auto measure = [&]() {
        SMessageBox box;
        CSize size;
        CSize button;
        Run(box, L"Done.", MB_OKCANCEL, [&](SMessageBox& b) {
            size = b.GetClientRect().Size();
            button = b.FindChildByID(IDOK)->GetWindowRect().Size();
            b.EndDialog(IDOK);
            return true;
        });
        return std::pair{size, button};
    };
    // As the program runs: unit-less sizes are dp, which follow the scale.
    const LayoutUnit previousUnit = SLayoutSize::GetDefaultUnit();
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    const auto [at100, button100] = measure();
    // Only the owner's scale changes; the box measured next must take it from the owner.
    owner.SetScale(200);
    const auto [at200, button200] = measure();
    EXPECT_EQ(at200.cx, 2 * at100.cx);
    EXPECT_EQ(button200, CSize(2 * button100.cx, 2 * button100.cy));
    // Test fonts are 4 pixels taller than their size at every scale.
    EXPECT_GE(at200.cy, 2 * at100.cy - 4);
    SLayoutSize::SetDefaultUnit(previousUnit);
}

TEST_F(MessageBoxes, ProgramsOwnLayoutWinsOverTheBuiltInOne) {
    // No provider may already hold SYS_XML_MSGBOX, so a layout found later can only be the test's
    // own.
    EXPECT_EQ(app->GetMatchResProvider(L"XML", L"SYS_XML_MSGBOX"), nullptr);
    fhtest::TempDir files;
    std::ofstream(files.File("box.xml")) << R"(<SOUI title="" width="320" height="160">
  <root colorBkgnd="#FFFFFF">
    <text name="msgtext" pos="10,10,-10,-50"/>
    <text name="program_mark" pos="0,0" size="1,1"/>
    <msgboxbtn id="1" name="ok" pos="-100,-40" size="90,30" text="OK"/>
    <msgboxbtn id="2" name="cancel" pos="-200,-40" size="90,30" text="Cancel"/>
    <msgboxbtn id="8" name="close" pos="-30,0" size="30,30" text="x"/>
  </root>
</SOUI>)";
    // The index maps the resource name the box looks up to the test's file in the same folder.
    std::ofstream(files.File("uires.idx"))
        << R"(<resource><XML><file name="SYS_XML_MSGBOX" path="box.xml"/></XML></resource>)";
    auto own = CreateResProvider(RES_FILE);
    const std::wstring folder = platform::Utf8ToWide(files.path().string());
    // The folder's wide string is passed as a pointer in WPARAM, as Init for a file provider takes
    // it.
    ASSERT_TRUE(own->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0));
    app->AddResProvider(own, nullptr);
    // Counted after the test's provider is added, so the later check shows the box itself left no
    // provider behind.
    const size_t providers = app->GetResProviderCount();

    SMessageBox box;
    bool programs = false;
    const INT_PTR result = Run(box, L"text", MB_OK, [&](SMessageBox& b) {
        programs = b.FindChildByName(L"program_mark") != nullptr;
        // The size comes from the program's layout attributes, 320 by 160, not from text
        // measurement.
        EXPECT_EQ(b.GetClientRect().Size(), CSize(320, 160));
        return Press(backend, b, VK_RETURN);
    });
    EXPECT_TRUE(programs);
    EXPECT_EQ(result, IDOK);
    // Its close button (id IDCLOSE) answers as Esc does.
    SMessageBox again;
    EXPECT_EQ(Run(again, L"text", MB_OKCANCEL,
                  [&](SMessageBox& b) { return ClickId(backend, b, IDCLOSE); }),
              IDCANCEL);
    EXPECT_EQ(app->GetResProviderCount(), providers) << "no provider left behind";
    // Removed so later tests see the built-in layout again.
    app->RemoveResProvider(own);
}

TEST_F(MessageBoxes, DefaultServiceShowsTheKitsBox) {
    const size_t providers = app->GetResProviderCount();
    kittest::ModalScript modal;
    modal.Then([&] {
        // The active window is the owner until the box appears; the step waits for a different
        // host before pressing Esc.
        SHostWnd* box = SHostWnd::FromHwnd(backend.GetActiveWindow());
        if (!box || box == &owner) return false;
        return backend.Key(box->GetHwnd(), VK_ESCAPE);
    });
    modal.Start();
    EXPECT_EQ(GetMessageBoxService().Show(owner.GetHwnd(), L"Do you want to exit the program?",
                                          L"Tips", MB_OKCANCEL),
              IDCANCEL);
    EXPECT_TRUE(modal.Finished());
    // The provider count is unchanged after the box, so the built-in layout's provider was present
    // only while the box was being created.
    EXPECT_EQ(app->GetResProviderCount(), providers) << "the built-in layout only while creating";
}

TEST_F(MessageBoxes, ScriptedServiceRecordsAndAnswersAtOnce) {
    SScriptedMessageBoxes boxes;
    SPlatformServices services;
    services.messageBox = &boxes;
    // The scope installs the scripted boxes for this test only and puts the earlier services back
    // when it ends.
    const SScopedPlatformServices scope(services);
    // One queued answer serves only the first call; the next two calls are unscripted.
    boxes.Answer(IDNO);
    EXPECT_EQ(GetMessageBoxService().Show(owner.GetHwnd(), L"q", L"Tips", MB_YESNO), IDNO);
    // Unscripted: the default button, as Enter would.
    EXPECT_EQ(GetMessageBoxService().Show(nullptr, L"a", L"c", MB_YESNOCANCEL | MB_DEFBUTTON3),
              IDCANCEL);
    EXPECT_EQ(GetMessageBoxService().Show(nullptr, L"b", L"c", MB_OK), IDOK);
    ASSERT_EQ(boxes.calls.size(), 3u);
    EXPECT_EQ(boxes.calls[0].owner, owner.GetHwnd());
    EXPECT_EQ(boxes.calls[0].text, L"q");
    EXPECT_EQ(boxes.calls[0].caption, L"Tips");
    EXPECT_EQ(boxes.calls[0].type, MB_YESNO);
    // The native window count stays at one, so no box window was created for any of the three
    // calls.
    EXPECT_EQ(backend.NativeCount(), 1u) << "nothing was shown";
}

TEST(MessageBoxWithoutApp, AnswersZero) {
    // With no app, the kit's box cannot be built and the call answers 0 instead of any button id.
    EXPECT_EQ(ShowKitMessageBox(nullptr, L"text", L"caption", MB_OK), 0);
}

}  // namespace
