// The main window on the offscreen platform, driven through the real hit
// test and typed keys: the session switch, the output folder choice, the
// GIF level and size, and the close path with the settings written for the
// next start.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/formats/output_formats.h"
#include "app/output/app_folders.h"
#include "kit/ctrl/stab_ctrl.h"
#include "mainui/floating/dlg_flow.h"
#include "mainui/intake/drop_zone.h"
#include "platform/utf.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "tests/mainui/settings/gif_size_cases.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/helpers/window_text.h"
#include "uiext/part/sctrl_part.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;

// The index of the selected page of the "tab_info" tab control, or -1 when the window has no such
// control; the session test expects page 0 for the video session and page 1 for GIF.
int CurrentPage(CMainDlg& main) {
    auto* tabs = main.FindChildByName2<STabCtrl>(L"tab_info");
    return tabs ? tabs->GetCurSel() : -1;
}

// Reads the whole file as raw bytes, so nothing is translated on the way; comparing two reads
// shows whether the file was rewritten byte for byte.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Adds nothing to the fixture, so each test gets the fixture's fresh home folder, screen and
// scripted services.
class MainWindowTest : public MainWindowFixture {};

// Each case opens a new window on session `start`, makes the file list report `rows` rows and
// `busy`, clicks the tag of the target session and answers any tip with `yes`. Example: "rows,
// confirmed" starts on video with 3 rows, clicks tag_gif and confirms, so the session becomes GIF
// and `rows` becomes 0 because the fixture's RemoveAllRows zeroes it.
TEST_F(MainWindowTest, SwitchingSessionsAsksWhatItMust) {
    struct Case {
        const char* what;
        int start;
        const wchar_t* tag;
        int rows;
        bool busy;
        bool yes;
        std::optional<std::wstring> firstLine;  // the tip's first line, when one shows
        int session;
        int rowsAfter;
    };
    // The cases cover clicking the current tab, an empty list, a busy list (which is refused even
    // with rows present), and a list with rows that is declined or confirmed.
    const std::vector<Case> cases{
        {"same tab does nothing", kSessionVideo, L"tag_video", 2, true, true, {}, kSessionVideo, 2},
        {"empty list switches at once",
         kSessionVideo,
         L"tag_gif",
         0,
         false,
         true,
         {},
         kSessionGif,
         0},
        {"busy refuses", kSessionVideo, L"tag_gif", 2, true, true, L"Currently being compressed!",
         kSessionVideo, 2},
        {"rows, declined", kSessionGif, L"tag_video", 2, false, false,
         L"Are you sure you want to clear\nthe current list and switch to Video Compressor?",
         kSessionGif, 2},
        {"rows, confirmed", kSessionVideo, L"tag_gif", 3, false, true,
         L"Are you sure you want to clear\nthe current list and switch to GIF Compressor?",
         kSessionGif, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The `before` callback sets the starting session after the settings are read and before
        // the window is created, so the window opens on that session's page.
        auto main = OpenMain([&](OutParamManager& s) { s.sessiontype = c.start; });
        // Because `rows` and `busy` are set, TestMainDlg's overrides answer in place of the real
        // file list.
        main->rows = c.rows;
        main->busy = c.busy;
        // AnswerTip returns nothing when the click opened no tip; `c.yes` chooses between btn_ok
        // and btn_no.
        const std::optional<TipSeen> tip = AnswerTip([&] { ClickNamed(*main, c.tag); }, c.yes);
        // This checks that a tip shows exactly when the case expects one, and stops the case
        // before `*c.firstLine` could be read without a value.
        ASSERT_EQ(tip.has_value(), c.firstLine.has_value());
        if (tip) {
            ASSERT_FALSE(tip->lines.empty());
            EXPECT_EQ(tip->lines.front(), *c.firstLine);
            EXPECT_EQ(tip->title, L"Tips");
        }
        EXPECT_EQ(main->Settings().sessiontype, c.session);
        // `rowsAfter` can only be 0 when RemoveAllRows ran, since that is the only code here that
        // changes `rows`.
        EXPECT_EQ(main->rows, c.rowsAfter);
        EXPECT_EQ(CurrentPage(*main), c.session == kSessionVideo ? 0 : 1);
        // Both tags must match the session the window ends on, so a declined or refused click
        // leaves the clicked tag unchecked.
        EXPECT_EQ(main->FindChildByName(L"tag_video")->IsChecked(), c.session == kSessionVideo);
        EXPECT_EQ(main->FindChildByName(L"tag_gif")->IsChecked(), c.session == kSessionGif);
    }
}

TEST_F(MainWindowTest, TheGifLevelShowsAsItsRadio) {
    // The pairs sit on both sides of each boundary (76/75, 51/50, 11/10): above 75 shows high, 51
    // to 75 middle, 11 to 50 low, and 10 or less keep.
    const std::vector<std::pair<int, const wchar_t*>> cases{
        {76, L"set_high"}, {75, L"set_middle"}, {51, L"set_middle"}, {50, L"set_low"},
        {11, L"set_low"},  {10, L"set_keep"},   {0, L"set_keep"},
    };
    for (const auto& [level, radio] : cases) {
        SCOPED_TRACE(level);
        // Each level gets a new window, so the radio comes from the stored level when the window
        // is built and not from an earlier click.
        auto main = OpenMain([&](OutParamManager& s) {
            s.sessiontype = kSessionGif;
            s.sessions[kSessionGif].compresslevel = level;
        });
        // Exactly one of the four radios may be checked, the one the level maps to.
        for (const wchar_t* name : {L"set_high", L"set_middle", L"set_low", L"set_keep"}) {
            // The failure message narrows each wide character to a char, which is enough for these
            // ASCII names.
            EXPECT_EQ(InPage(*main, name)->IsChecked(), std::wstring(name) == radio)
                << std::string(name, name + wcslen(name));
        }
    }
    // A click stores its level.
    auto main = OpenMain([](OutParamManager& s) { s.sessiontype = kSessionGif; });
    // A click stores a fixed level inside the band that shows the same radio. For example, 65
    // falls in 51 to 75, which shows set_middle.
    const std::vector<std::pair<const wchar_t*, int>> clicks{
        {L"set_keep", 0}, {L"set_low", 25}, {L"set_middle", 65}, {L"set_high", 85}};
    // All clicks go to one window in turn, and each one overwrites the level the previous one
    // stored.
    for (const auto& [radio, level] : clicks) {
        ClickNamed(*main, radio);
        EXPECT_EQ(main->Settings().sessions[kSessionGif].compresslevel, level);
    }
}

// The cases are the GIF dialog's too.
TEST_F(MainWindowTest, TheGifSizeFieldFollowsItsRule) {
    // Each shared case gets a new window with pixscale 30, so every input begins from the field
    // text "30".
    for (const GifSizeCase& c : GifSizeCases()) {
        SCOPED_TRACE(c.what);
        auto main = OpenMain([](OutParamManager& s) {
            s.sessiontype = kSessionGif;
            s.sessions[kSessionGif].pixscale = 30;
        });
        // Key events go to the window's native handle; they reach whichever control has the focus.
        const HWND h = main->GetHwnd();
        SWindow* edit = InPage(*main, L"edit_gif");
        ASSERT_EQ(edit->GetWindowText(), L"30");
        // The click gives the field the focus and Ctrl+A selects "30", so the typed or pasted text
        // replaces it, or Backspace erases it entirely.
        ClickNamed(*main, L"edit_gif");
        KeyClick(h, Qt::Key_A, Qt::ControlModifier);
        switch (c.input) {
            case GifSizeCase::Input::Type:
                Type(h, c.text);
                break;
            case GifSizeCase::Input::Paste:
                // The text is placed on the fixture's memory clipboard, which the Ctrl+V that
                // follows pastes into the field.
                clipboard.SetText(c.text);
                KeyClick(h, Qt::Key_V, Qt::ControlModifier);
                break;
            case GifSizeCase::Input::Erase:
                KeyClick(h, Qt::Key_Backspace);
                break;
        }
        // Lets the queued key and edit events run before the field, buttons and setting are
        // checked.
        ProcessPending();
        // These checks describe the state while typing, before the field loses the focus;
        // `focusKept` false means the input itself moved the focus away.
        EXPECT_EQ(edit->GetWindowText(), c.field);
        EXPECT_EQ(edit->IsFocused() != FALSE, c.focusKept);
        EXPECT_EQ(!InPage(*main, L"btn_gif_add")->IsDisabled(TRUE), c.addEnabled);
        EXPECT_EQ(!InPage(*main, L"btn_gif_cut")->IsDisabled(TRUE), c.cutEnabled);
        EXPECT_EQ(main->Settings().sessions[kSessionGif].pixscale, c.setting);
        // Tab is pressed only when the field still has the focus, so every case ends with the
        // field no longer focused.
        if (edit->IsFocused()) KeyClick(h, Qt::Key_Tab);
        ProcessPending();
        EXPECT_FALSE(edit->IsFocused());
        // After leaving the field, the text and the setting are the values the rule applies on
        // focus loss, which may differ from the values seen while typing.
        EXPECT_EQ(edit->GetWindowText(), c.fieldAfter);
        EXPECT_EQ(main->Settings().sessions[kSessionGif].pixscale, c.settingAfter);
    }
}

// The cases show the limits: 99 goes up to 100 and disables the add button, 11 goes down to 10 and
// disables the cut button, and 50 goes to 51 with both buttons enabled.
TEST_F(MainWindowTest, TheSpinButtonsStopAtTheLimits) {
    struct Case {
        int start;
        const wchar_t* button;
        int after;
        bool addEnabled;
        bool cutEnabled;
    };
    for (const Case& c : std::vector<Case>{{99, L"btn_gif_add", 100, false, true},
                                           {11, L"btn_gif_cut", 10, true, false},
                                           {50, L"btn_gif_add", 51, true, true}}) {
        SCOPED_TRACE(c.start);
        auto main = OpenMain([&](OutParamManager& s) {
            s.sessiontype = kSessionGif;
            s.sessions[kSessionGif].pixscale = c.start;
        });
        // One click moves the size by exactly one step.
        ClickNamed(*main, c.button);
        EXPECT_EQ(main->Settings().sessions[kSessionGif].pixscale, c.after);
        // The field text must follow the stored value after a button click.
        EXPECT_EQ(InPage(*main, L"edit_gif")->GetWindowText(), std::to_wstring(c.after));
        EXPECT_EQ(!InPage(*main, L"btn_gif_add")->IsDisabled(TRUE), c.addEnabled);
        EXPECT_EQ(!InPage(*main, L"btn_gif_cut")->IsDisabled(TRUE), c.cutEnabled);
    }
}

TEST_F(MainWindowTest, TheOutputFolderChoiceKeepsOrReturnsTheEarlierOne) {
    // A long, deep path, so that the combo's first item can only fit once it is shortened with an
    // ellipsis.
    const std::filesystem::path out = home.path() / "an output folder with a rather long name" /
                                      "and a second level that is long as well" / "videos";
    // The folder is created so that the picker's scripted answer names a folder that exists.
    std::filesystem::create_directories(out);
    const std::wstring outText = out.wstring();
    struct Case {
        const char* what;
        bool startSameAsSource;
        int pick;
        std::optional<std::wstring> picked;  // the picker's answer; nothing: cancelled
        int selAfter;
        bool buttonShown;
    };
    // Combo items: 0 shows the chosen path, 1 is "same as source", 2 opens the picker. A cancelled
    // picker returns to the earlier selection, 0 or 1, and a chosen folder selects item 0.
    const std::vector<Case> cases{
        {"same as source", false, 1, {}, 1, false},
        {"back to the file path", true, 0, {}, 0, true},
        {"customise, cancelled, from the file path", false, 2, {}, 0, true},
        {"customise, cancelled, from same as source", true, 2, {}, 1, false},
        {"customise, chosen", true, 2, outText, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `needsourcedir` decides whether the window starts on item 1 or item 0.
        auto main = OpenMain([&](OutParamManager& s) { s.needsourcedir = c.startSameAsSource; });
        auto* combo = static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"));
        EXPECT_EQ(combo->GetCurSel(), c.startSameAsSource ? 1 : 0);
        // The count of picker calls is taken first, so only the calls made by this pick are
        // compared.
        const size_t calls = pickers.calls.size();
        // The answer is scripted before the pick; in the cancelled cases none is scripted.
        if (c.picked) pickers.Answer({*c.picked});
        PickComboItem(*main, L"cbx_outdir", c.pick);
        // The folder picker opens only when item 2 is picked.
        EXPECT_EQ(pickers.calls.size(), calls + (c.pick == 2 ? 1 : 0));
        EXPECT_EQ(combo->GetCurSel(), c.selAfter);
        // `needsourcedir` is true exactly when item 1 ends up selected.
        EXPECT_EQ(main->Settings().needsourcedir, c.selAfter == 1);
        // The button that opens the output folder shows only while item 0, a path, is selected.
        EXPECT_EQ(InPage(*main, L"btn_video_outputdir")->IsVisible(FALSE), c.buttonShown);
        if (c.picked) {
            EXPECT_EQ(main->Settings().output, *c.picked);
            const std::wstring shown = combo->GetLBText(0);
            // U+2026 is the ellipsis character: the item shows a shortened path while the tooltip
            // keeps the full one.
            EXPECT_NE(shown.find(L"\u2026"), std::wstring::npos) << "not shortened";
            EXPECT_EQ(combo->GetToolTipText(), *c.picked);
        }
    }
}

TEST_F(MainWindowTest, ALongOutputFolderEndsBeforeTheCombosArrowAtEveryScale) {
    const std::filesystem::path deep = home.path() / "a folder with a rather long name" /
                                       "and another one below it" / "compressed videos";
    // 96 and 192 dpi give scales of 96*100/96 = 100 and 192*100/96 = 200.
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        // The screen is replaced before OpenMain, so the window is created at that dpi.
        UseOneScreenAt(dpi);
        auto main = OpenMain();
        auto* combo = static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"));
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->GetScale(), dpi * 100 / 96);
        const CRect text = combo->GetTextRect();
        const CRect arrow = combo->GetDropBtnRect();
        // The area left for text must end at or before the left edge of the drop-down arrow.
        EXPECT_LE(text.right, arrow.left);
        // Folders of every length around a character's width, chosen in the
        // picker: each shortened text fits before the arrow.
        std::wstring tail;
        // `tail` grows by one 'x' each pass, from 0 to 7 characters, so the path length crosses
        // the point where shortening changes, one character at a time.
        for (int extra = 0; extra < 8; ++extra, tail += L'x') {
            const std::wstring folder = deep.wstring() + tail;
            pickers.Answer({folder});
            PickComboItem(*main, L"cbx_outdir", 2);
            ASSERT_EQ(main->Settings().output, folder);
            const std::wstring shown = combo->GetLBText(0);
            EXPECT_NE(shown.find(L"\u2026"), std::wstring::npos) << "shortened";
            // The shortened text, measured as the combo draws it, must fit within the width of the
            // text area.
            EXPECT_LE(ShareCode::MeasureWindowText(combo, shown).cx, text.Width())
                << platform::WideToUtf8(shown);
        }

        // Painted: the arrow's box looks the same whatever the text is, even
        // one that was never shortened.
        ASSERT_TRUE(combo->IsVisible(TRUE));
        // Renders the whole window and crops out the arrow's box, so that two renders can be
        // compared pixel by pixel.
        auto arrowPixels = [&] {
            const QImage image = kittest::qt::RenderHost(main->GetHwnd());
            return image.copy(arrow.left, arrow.top, arrow.Width(), arrow.Height());
        };
        // Item 0 is replaced directly, bypassing the shortening the picker path applies, and then
        // selected so that it is drawn.
        combo->DeleteString(0);
        combo->InsertString(0, L"x");
        combo->SetCurSel(0);
        const QImage plain = arrowPixels();
        combo->DeleteString(0);
        // A doubled path inserted as is, never shortened; the arrow's pixels must still match
        // those drawn with "x", so the text cannot spill into the arrow.
        combo->InsertString(0, deep.wstring() + deep.wstring());
        combo->SetCurSel(0);
        EXPECT_EQ(arrowPixels(), plain);
    }
}

TEST_F(MainWindowTest, TheDropZonesBorderIsEvenDashesAtEveryScale) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        UseOneScreenAt(dpi);
        auto main = OpenMain();
        // 100 at 96 dpi and 200 at 192 dpi; all expected lengths below scale with this value.
        const int scale = dpi * 100 / 96;
        ASSERT_EQ(main->GetScale(), scale);
        // The big "add files" button of the empty list.
        std::function<mainui::SDropZone*(SWindow*)> find = [&](SWindow* w) {
            for (; w; w = w->GetNextSibling()) {
                if (auto* zone = dynamic_cast<mainui::SDropZone*>(w)) return zone;
                if (auto* zone = find(w->GetFirstChild())) return zone;
            }
            return static_cast<mainui::SDropZone*>(nullptr);
        };
        // Called with false, the window must then show the drop zone, as the visibility assertion
        // below requires.
        main->ShowListPage(false);
        ProcessPending();
        mainui::SDropZone* zone = find(main->GetRoot());
        ASSERT_NE(zone, nullptr);
        ASSERT_TRUE(zone->IsVisible(TRUE));
        const CRect face = zone->GetClientRect();
        const QImage image = kittest::qt::RenderHost(main->GetHwnd());
        const COLORREF edge = RGBOPAQUE(0xB8, 0xC6, 0xDD);
        const COLORREF fill = RGBOPAQUE(0xFA, 0xFB, 0xFD);
        // A pixel counts as border when its colour is nearer the edge colour than the fill colour,
        // so anti-aliased pixels go to whichever of the two they are closer to.
        auto isEdge = [&](int x, int y) {
            const COLORREF c = kittest::qt::PixelAt(image, x, y);
            // Distance is the sum of the absolute differences of the three channels; shifts 0, 8
            // and 16 extract each channel byte of the COLORREF.
            auto distance = [c](COLORREF to) {
                int sum = 0;
                for (int shift : {0, 8, 16}) {
                    sum += std::abs(static_cast<int>((c >> shift) & 0xFF) -
                                    static_cast<int>((to >> shift) & 0xFF));
                }
                return sum;
            };
            return distance(edge) < distance(fill);
        };
        // A corner radius of 7 px at 100% and 14 px at 200%; each side is measured only between
        // its corners, so the curves never count as dash.
        const int radius = 7 * scale / 100;
        struct Side {
            const char* name;
            CPoint from;
            CPoint step;
            int length;
        };
        // The bottom and right sides use bottom - 1 and right - 1 because those rectangle edges
        // are exclusive.
        const Side sides[] = {
            {"top", CPoint(face.left + radius, face.top), CPoint(1, 0), face.Width() - 2 * radius},
            {"bottom", CPoint(face.left + radius, face.bottom - 1), CPoint(1, 0),
             face.Width() - 2 * radius},
            {"left", CPoint(face.left, face.top + radius), CPoint(0, 1),
             face.Height() - 2 * radius},
            {"right", CPoint(face.right - 1, face.top + radius), CPoint(0, 1),
             face.Height() - 2 * radius},
        };
        for (const Side& side : sides) {
            SCOPED_TRACE(side.name);
            // Lengths of the runs of dash and of gap along the side.
            std::vector<int> dashes;
            std::vector<int> gaps;
            bool inDash = false;
            int run = 0;
            // `i` runs one step past the side's end, where `here` is forced false, so the last run
            // is also recorded.
            for (int i = 0; i <= side.length; ++i) {
                const bool here = i < side.length && isEdge(side.from.x + side.step.x * i,
                                                            side.from.y + side.step.y * i);
                // A run is recorded when the colour changes or at the end. For example, pixels D D
                // D G G D record dash 3 at i=3, gap 2 at i=5, and dash 1 at the end.
                if (i > 0 && (here != inDash || i == side.length)) {
                    (inDash ? dashes : gaps).push_back(run);
                    run = 0;
                }
                inDash = here;
                ++run;
            }
            // At least five dashes means there are at least four gaps, so the checks below are not
            // empty and minmax_element has elements to compare.
            ASSERT_GE(dashes.size(), 5u);
            // Every dash is 5 px at 100% and 10 px at 200%.
            for (const int dash : dashes) EXPECT_EQ(dash, 5 * scale / 100);
            const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
            // The gaps may differ by at most one pixel, so any length left over is spread along
            // the side rather than gathered in one gap.
            EXPECT_LE(*longest - *shortest, 1) << "gaps as even as whole pixels allow";
            // No gap is shorter than 4 px at 100%, or 8 px at 200%.
            EXPECT_GE(*shortest, 4 * scale / 100);
        }
    }
}

TEST_F(MainWindowTest, TheOutputFolderTextAndButtonFollowThePreferences) {
    std::filesystem::create_directories(home.path() / "out");
    const std::wstring out = (home.path() / "out").wstring();
    // With `createdir` set, the output shown and opened is the chosen folder plus the program's
    // own subfolder.
    auto main = OpenMain([&](OutParamManager& s) {
        s.output = out;
        s.createdir = true;
    });
    auto* combo = static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"));
    EXPECT_EQ(combo->GetToolTipText(), out + L"/Fernhollow Video Compressor");

    // The click makes the subfolder on disk and asks the recording shell to open it, giving
    // exactly one recorded call.
    ClickNamed(*main, L"btn_video_outputdir");
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].target, out + L"/Fernhollow Video Compressor");
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "out" / "Fernhollow Video Compressor"));

    // A folder that cannot be made: a notice, nothing opened.
    main->Settings().createdir = false;
    // A regular file named "a file", so a folder below it cannot be created.
    std::ofstream(home.File("a file")) << "x";
    main->Settings().output = (home.path() / "a file" / "below").wstring();
    const std::optional<TipSeen> tip =
        AnswerTip([&] { ClickNamed(*main, L"btn_video_outputdir"); }, true);
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->lines, std::vector<std::wstring>{L"Invalid file path"});
    // The call count stays at one, so after the notice nothing was opened.
    EXPECT_EQ(shell.calls.size(), 1u);

    // No file manager answers (no desktop launcher): the user is told where
    // the folder is instead of nothing happening.
    main->Settings().output = out;
    // The recording shell now reports a failed launch; the call is still recorded, and the tip
    // names the folder on its second line.
    shell.launchSucceeds = false;
    const std::optional<TipSeen> none =
        AnswerTip([&] { ClickNamed(*main, L"btn_video_outputdir"); }, true);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(
        none->lines,
        (std::vector<std::wstring>{
            L"The folder could not be opened: no file manager is set up on this desktop", out}));
    EXPECT_EQ(shell.calls.size(), 2u);
}

// Three cases: busy (refused), not busy and declined, and not busy and confirmed.
TEST_F(MainWindowTest, ClosingIsRefusedWhileBusyAndAskedOtherwise) {
    struct Case {
        const char* what;
        bool busy;
        bool yes;
        std::wstring line;
        int loopResult;  // 0: the exit ended the loop; 7: the test ended it
    };
    for (const Case& c : std::vector<Case>{
             {"busy", true, true, L"Currently being converted", 7},
             {"declined", false, false, L"Do you want to exit the program?", 7},
             {"confirmed", false, true, L"Do you want to exit the program?", 0},
         }) {
        SCOPED_TRACE(c.what);
        auto main = OpenMain();
        main->busy = c.busy;
        // WM_CLOSE is sent, not posted, so the tip opens within the call that AnswerTip wraps.
        const std::optional<TipSeen> tip = AnswerTip([&] { main->SendMessage(WM_CLOSE); }, c.yes);
        // The application's loop ends at once when the exit was confirmed.
        const ModalOutcome outcome = RunModal([&] { return app->GetMsgLoop()->Run(); },
                                              [&] {
                                                  // Pending events run first, so a quit that the
                                                  // confirmed close has already asked for ends the
                                                  // loop with 0 before the test's own Quit(7).
                                                  ProcessPending();
                                                  app->GetMsgLoop()->Quit(7);
                                              });
        // The loop did end, whether the program's exit ended it or the test did.
        EXPECT_FALSE(outcome.timedOut);
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->lines.front(), c.line);
        EXPECT_EQ(outcome.result, c.loopResult);
        // The window stays visible in every case; the test only looks at how the loop ended.
        EXPECT_TRUE(main->IsWindowVisible());
    }
}

TEST_F(MainWindowTest, EverySettingIsThereAgainAtTheNextStart) {
    std::filesystem::create_directories(home.path() / "chosen");
    const std::wstring chosen = (home.path() / "chosen").wstring();
    // Work files from this run go; sub-folders stay.
    std::filesystem::create_directories(std::filesystem::path(GetTempDirPath()) / "keep");
    // One work file in each work folder, to see that closing removes files but keeps the "keep"
    // sub-folder.
    std::ofstream(std::filesystem::path(GetTempDirPath()) / "thumb.png") << "x";
    std::ofstream(std::filesystem::path(GetCacheDirPath()) / "work.mp4") << "x";
    {
        auto main = OpenMain();
        // This answer is used by the picker that the pick of item 2 opens.
        pickers.Answer({chosen});
        PickComboItem(*main, L"cbx_outdir", 2);
        // Item 0 of the format combo is "same as source", which stores an empty format and shows
        // the videotip icon.
        PickComboItem(*main, L"cmb_outformat", 0);
        EXPECT_TRUE(InPage(*main, L"videotip")->IsVisible(FALSE));
        ClickNamed(*main, L"tag_gif");
        // In the GIF session: the keep level (stored as 0) and the size 55, typed over the
        // selected text.
        ClickNamed(*main, L"set_keep");
        ClickNamed(*main, L"edit_gif");
        KeyClick(main->GetHwnd(), Qt::Key_A, Qt::ControlModifier);
        Type(main->GetHwnd(), L"55");
        // After a folder was chosen, item 1 is picked: `needsourcedir` becomes true while the
        // chosen folder stays in `output`.
        PickComboItem(*main, L"cbx_outdir", 1);
        // Lets the typed size and the combo pick be handled before the window is destroyed with
        // the field still focused.
        ProcessPending();
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GetTempDirPath()) / "thumb.png"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GetCacheDirPath()) / "work.mp4"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(GetTempDirPath()) / "keep"));

    // A second window reads the settings file the first one wrote.
    auto main = OpenMain();
    const OutParamManager& s = main->Settings();
    EXPECT_EQ(s.sessiontype, kSessionGif);
    EXPECT_EQ(s.sessions.at(kSessionGif).compresslevel, 0);
    EXPECT_EQ(s.sessions.at(kSessionGif).pixscale, 55);
    // An empty format is how "same as source" is stored.
    EXPECT_EQ(s.sessions.at(kSessionVideo).format, L"");
    EXPECT_EQ(s.output, chosen);
    EXPECT_TRUE(s.needsourcedir);
    EXPECT_TRUE(InPage(*main, L"set_keep")->IsChecked());
    EXPECT_EQ(InPage(*main, L"edit_gif")->GetWindowText(), L"55");
    EXPECT_EQ(static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"))->GetCurSel(), 1);
    EXPECT_FALSE(InPage(*main, L"btn_video_outputdir")->IsVisible(FALSE));
    // The video page's combos also show the stored choices, and the output folder choice is the
    // same shared setting on both pages.
    ClickNamed(*main, L"tag_video");
    EXPECT_EQ(static_cast<SComboBoxEx*>(InPage(*main, L"cmb_outformat"))->GetCurSel(), 0);
    EXPECT_EQ(static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"))->GetCurSel(), 1);
}

// Closing the window empties the work folders of the program's own files
// only: a link in their place (moved to another disk) stays with everything
// it names.
TEST_F(MainWindowTest, ClosingRemovesOnlyTheProgramsOwnWorkFiles) {
    namespace fs = std::filesystem;
    // Without the trailing "/": the places themselves.
    const fs::path temp = fs::path(platform::WideToUtf8(GetTempDirPath())).parent_path();
    // Both places are replaced below by a link or a new folder, and closing must empty them of the
    // program's files only.
    const fs::path cache = fs::path(platform::WideToUtf8(GetCacheDirPath())).parent_path();
    const fs::path videos = home.path() / "Videos";
    const fs::path documents = home.path() / "Documents";
    struct Case {
        const char* what;
        const char* tempTarget;  // under the user's home; null: a real folder
        const char* cacheTarget;
    };
    // Links to the user's folders, links to the user's files, and the program's own real folders.
    for (const Case& c :
         {Case{"links to folders of the user's", "Documents", "Videos"},
          Case{"links to files of the user's", "Documents/thesis.odt", "Videos/holiday.mp4"},
          Case{"the program's own folders", nullptr, nullptr}}) {
        SCOPED_TRACE(c.what);
        // The user's files are rewritten on every pass, so each case checks only what its own
        // close did.
        fs::create_directories(videos);
        fs::create_directories(documents);
        std::ofstream(videos / "holiday.mp4") << "clip";
        std::ofstream(videos / "notes.txt") << "notes";
        std::ofstream(documents / "thesis.odt") << "thesis";
        // Replaces `place` either with a link to home/`target` or with a fresh folder holding one
        // program file named `own`.
        const auto put = [&](const fs::path& place, const char* target, const char* own) {
            fs::remove_all(place);  // a link goes itself
            if (target != nullptr) {
                fs::create_symlink(home.path() / target, place);
            } else {
                fs::create_directory(place);
                std::ofstream(place / own) << "x";
            }
        };
        put(temp, c.tempTarget, "1.png");
        put(cache, c.cacheTarget, "temp.analy");

        // Opens a window and destroys it at once, so the close path cleans the work folders.
        OpenMain().reset();

        // In every case the user's files keep their contents.
        EXPECT_EQ(ReadText(videos / "holiday.mp4"), "clip");
        EXPECT_EQ(ReadText(videos / "notes.txt"), "notes");
        EXPECT_EQ(ReadText(documents / "thesis.odt"), "thesis");
        if (c.tempTarget != nullptr) {
            // The links remain, still pointing where they did; they are neither followed nor
            // replaced.
            EXPECT_EQ(fs::read_symlink(temp), home.path() / c.tempTarget);
            EXPECT_EQ(fs::read_symlink(cache), home.path() / c.cacheTarget);
        } else {
            // Real folders stay but are emptied of the program's files.
            EXPECT_TRUE(fs::is_empty(temp));
            EXPECT_TRUE(fs::is_empty(cache));
        }
    }
}

// The window may go before its object (a closed display, a test): the
// object then ends without its pages and still keeps the settings.
TEST_F(MainWindowTest, AWindowGoneBeforeItsObjectStillKeepsTheSettings) {
    {
        auto main = OpenMain();
        ClickNamed(*main, L"tag_gif");
        // The native window goes first; the object is destroyed at the end of the block, after the
        // pending events have run.
        main->DestroyWindow();
        ProcessPending();
    }
    auto main = OpenMain();
    // The GIF session was written although the window was already gone when the object ended.
    EXPECT_EQ(main->Settings().sessiontype, kSessionGif);
}

// The window's work ends once, whichever way the program ends. A new copy
// may run as soon as it has (the single-instance lock goes next): the
// object's own end then neither writes the settings over that copy's nor
// empties the work folders under it.
TEST_F(MainWindowTest, TheWorkEndsOnceAndLeavesANewCopysFilesAlone) {
    namespace fs = std::filesystem;
    // Paths in UTF-8, so they can be compared with files written through std::filesystem.
    const fs::path config = platform::WideToUtf8(ConfigPath());
    const fs::path temp = platform::WideToUtf8(GetTempDirPath());
    const fs::path cache = platform::WideToUtf8(GetCacheDirPath());
    fs::create_directories(temp);
    fs::create_directories(cache);
    // A work file that belongs to this copy; the first EndWork must remove it.
    std::ofstream(temp / "1.png") << "this copy's";
    auto main = OpenMain();
    ClickNamed(*main, L"tag_gif");

    // The first EndWork writes the settings and empties the work folders.
    main->EndWork();
    // A separate settings reader sees what is on disk, not what the window holds.
    OutParamManager onDisk(ConfigPath());
    onDisk.Load();
    EXPECT_EQ(onDisk.sessiontype, kSessionGif);
    EXPECT_TRUE(fs::is_empty(temp));

    // Acts as a new copy: it rewrites the settings and puts its own work files in the same
    // folders.
    onDisk.sessiontype = kSessionVideo;
    onDisk.Save();
    const std::string newSettings = ReadText(config);
    std::ofstream(temp / "2.png") << "the new copy's";
    std::ofstream(cache / "download.part") << "the new copy's";
    // A second EndWork and the object's destruction must both leave the new copy's settings and
    // files untouched.
    main->EndWork();
    main.reset();
    // The settings file is compared byte for byte with what the new copy saved.
    EXPECT_EQ(ReadText(config), newSettings);
    EXPECT_EQ(ReadText(temp / "2.png"), "the new copy's");
    EXPECT_EQ(ReadText(cache / "download.part"), "the new copy's");
}

// The settings dialogs' seam: records what the window asks and answers as
// the test says.
class ScriptedDialogs : public IMainDialogs {
public:
    // The return value of both dialogs; IDOK counts as accepted.
    int answer = IDOK;
    int32_t cmode = 2;
    int32_t level = 55;
    // The values the scripted preferences dialog returns; the test expects accepting them to give
    // missionnum 1 and createdir true.
    CommonSetValues prefs{1, false, true, false};
    // What the window passed to the preferences dialog, kept so it can be checked.
    std::optional<CommonSetValues> shown;
    int compressRuns = 0;

    // The in/out values are overwritten even when the dialog is cancelled, so the window must
    // itself ignore them on IDCANCEL.
    int RunCompressSettings(HWND, int32_t& cmodeInOut, int32_t& levelInOut) override {
        ++compressRuns;
        cmodeInOut = cmode;
        levelInOut = level;
        return answer;
    }
    // Stores the incoming values before replacing them with `prefs`.
    int RunPreferences(HWND, CommonSetValues& values) override {
        shown = values;
        values = prefs;
        return answer;
    }
};

TEST_F(MainWindowTest, TheSettingsDialogsResultsAreAppliedOnlyWhenAccepted) {
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        auto dialogs = std::make_shared<ScriptedDialogs>();
        dialogs->answer = answer;
        // Built directly rather than through OpenMain, so the settings can be set on the object
        // before CreateMain; the third seam is the dialogs.
        TestMainDlg main(ConfigPath(), MainWindowSeams{{}, {}, dialogs});
        // A cleared HwEncoderFlag must reach the dialog as hwAvailable false.
        main.Settings().HwEncoderFlag = false;
        main.Settings().missionnum = 3;
        main.Settings().createdir = false;
        std::filesystem::create_directories(home.path() / "out");
        main.Settings().output = (home.path() / "out").wstring();
        main.Settings().sessions[kSessionVideo].cmode = 0;
        main.Settings().sessions[kSessionVideo].compresslevel = 30;
        ASSERT_NE(main.CreateMain(), nullptr);
        main.FindChildByName2<STabCtrl>(L"tab_main")->SetCurSel(1);
        ProcessPending();
        // cmode 0 with level 30 reads "Speed Priority 30%"; the scripted cmode 2 with level 55
        // reads "Quality Priority 55%".
        EXPECT_EQ(InPage(main, L"txt_showparam")->GetWindowText(), L"Speed Priority 30%");

        ClickNamed(main, L"btn_allset");
        EXPECT_EQ(dialogs->compressRuns, 1);
        EXPECT_EQ(InPage(main, L"txt_showparam")->GetWindowText(),
                  answer == IDOK ? L"Quality Priority 55%" : L"Speed Priority 30%");

        // Menu command 7, as the caption's menu sends it.
        main.SendMessage(WM_COMMAND, kCmdPreferences);
        ASSERT_TRUE(dialogs->shown.has_value());
        EXPECT_EQ(dialogs->shown->missionnum, 3);
        EXPECT_FALSE(dialogs->shown->hwAvailable);
        // Accepted preferences are in the file at once, before any shut-down.
        OutParamManager onDisk(ConfigPath());
        // This reads the file, not the window, so the values of an accepted dialog must have been
        // saved at once.
        EXPECT_EQ(onDisk.missionnum, answer == IDOK ? 1 : 2);
        EXPECT_EQ(onDisk.createdir, answer == IDOK);
        auto* combo = static_cast<SComboBoxEx*>(InPage(main, L"cbx_outdir"));
        // The program's subfolder appears in the tooltip only once createdir has been accepted.
        EXPECT_EQ(combo->GetToolTipText(),
                  (home.path() / "out").wstring() +
                      (answer == IDOK ? L"/Fernhollow Video Compressor" : L""));
    }
}

TEST_F(MainWindowTest, ClearAllAsksFirstAndShowsOnlyWithRows) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // `rows` is set before CreateMain, so the window is built showing a list with rows.
        TestMainDlg main(ConfigPath(), MainWindowSeams{});
        main.rows = 2;
        ASSERT_NE(main.CreateMain(), nullptr);
        ProcessPending();
        // The clear button and its line show only while there are rows.
        ASSERT_TRUE(main.FindChildByName(L"btn_empty")->IsVisible(TRUE));
        EXPECT_TRUE(main.FindChildByName(L"clear_line")->IsVisible(TRUE));
        const std::optional<TipSeen> tip = AnswerTip([&] { ClickNamed(main, L"btn_empty"); }, yes);
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->lines,
                  std::vector<std::wstring>{L"Are you sure you want to remove all the items?"});
        // Only a confirmed clear runs RemoveAllRows, whose override sets `rows` to 0.
        EXPECT_EQ(main.rows, yes ? 0 : 2);
        // After clearing, the button and the line are hidden again.
        EXPECT_EQ(main.FindChildByName(L"btn_empty")->IsVisible(TRUE), !yes);
        EXPECT_EQ(main.FindChildByName(L"clear_line")->IsVisible(TRUE), !yes);
    }
}

TEST_F(MainWindowTest, SameAsSourceFormatShowsItsTipOnHover) {
    auto main = OpenMain();
    SWindow* icon = InPage(*main, L"videotip");
    SWindow* bubble = main->FindChildByName(L"txtvideotip");
    // The default format is mp4, which does not show the tip icon.
    EXPECT_EQ(main->Settings().sessions[kSessionVideo].format, L"mp4");
    EXPECT_FALSE(icon->IsVisible(FALSE));
    PickComboItem(*main, L"cmb_outformat", 0);
    EXPECT_EQ(main->Settings().sessions[kSessionVideo].format, L"");
    ASSERT_TRUE(icon->IsVisible(TRUE));
    // Hovering over the icon's centre shows the bubble; moving to (5, 300), away from the icon,
    // hides it again.
    MouseMove(main->GetHwnd(), CentreOf(icon));
    ProcessPending();
    EXPECT_TRUE(bubble->IsVisible(FALSE));
    MouseMove(main->GetHwnd(), CPoint(5, 300));
    ProcessPending();
    EXPECT_FALSE(bubble->IsVisible(FALSE));
    // Picking a real format again hides the icon.
    PickComboItem(*main, L"cmb_outformat", 1);
    EXPECT_EQ(main->Settings().sessions[kSessionVideo].format, L"mp4");
    EXPECT_FALSE(icon->IsVisible(FALSE));
}

// The combo's items are the layout's and the formats are the table's: item i
// must show row i's label and store row i's name.
TEST_F(MainWindowTest, FormatComboItemsAreTheFormatTableRows) {
    auto main = OpenMain();
    auto* combo = static_cast<SComboBoxEx*>(InPage(*main, L"cmb_outformat"));
    // One combo item per row of the format table.
    ASSERT_EQ(static_cast<size_t>(combo->GetCount()), kOutputFormats.size());
    // The last row first, so that every pick is a change.
    for (size_t i = kOutputFormats.size(); i-- > 0;) {
        const OutputFormat& format = kOutputFormats[i];
        SCOPED_TRACE(i);
        // The expected label goes through the combo's own translation, the same way the item text
        // was translated.
        EXPECT_EQ(combo->GetLBText(static_cast<int>(i)), combo->TrText(std::wstring(format.label)));
        PickComboItem(*main, L"cmb_outformat", static_cast<int>(i));
        EXPECT_EQ(main->Settings().sessions[kSessionVideo].format, format.name);
        // The tip icon shows exactly for rows without an extension.
        EXPECT_EQ(InPage(*main, L"videotip")->IsVisible(FALSE), format.extension.empty());
    }
}

// A bar's handler that records what reaches it.
class RecordingPart : public ISCtrlPartHandler {
public:
    // Keeps a pointer to a log owned by the test, which must outlive the handler.
    RecordingPart(SHostWnd* host, SCtrlPart* part, std::vector<std::wstring>* log)
        : ISCtrlPartHandler(host, part), m_log(log) {}
    void OnPartInit() override { m_log->push_back(L"init " + GetPart()->GetName()); }
    void OnPartCommand(UINT, UINT id, LPARAM) override {
        m_log->push_back(L"command " + std::to_wstring(id) + L" " + GetPart()->GetName());
    }
    // Every other message reaches this handler with no effect.
    LRESULT OnPartMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnPartCopyData(WPARAM, LPARAM) override {}

private:
    std::vector<std::wstring>* m_log;
};

TEST_F(MainWindowTest, TheBarsGetTheirHandlersAndTheWindowsCommands) {
    std::vector<std::wstring> log;
    // The same maker builds the handlers for both the caption bar and the bottom bar.
    auto maker = [&](SHostWnd* host, SCtrlPart* part) -> std::unique_ptr<ISCtrlPartHandler> {
        return std::make_unique<RecordingPart>(host, part, &log);
    };
    {
        TestMainDlg main(ConfigPath(), MainWindowSeams{maker, maker, nullptr});
        ASSERT_NE(main.CreateMain(), nullptr);
        // Each part is initialised once, the caption first.
        EXPECT_EQ(log, (std::vector<std::wstring>{L"init part_caption", L"init part_bottom"}));
        // The parts load the bars' layouts.
        EXPECT_EQ(main.FindChildByName2<SCtrlPart>(L"part_caption")->GetSource(),
                  L"LAYOUTGLOBAL:part_main_caption_ovs");
        log.clear();
        // Hide and show commands reach both parts in order, first with id 41, then with id 42.
        main.SendMessage(WM_COMMAND, kCmdHideMain);
        EXPECT_FALSE(main.IsWindowVisible());
        main.SendMessage(WM_COMMAND, kCmdShowMain);
        EXPECT_TRUE(main.IsWindowVisible());
        EXPECT_EQ(log, (std::vector<std::wstring>{
                           L"command 41 part_caption", L"command 41 part_bottom",
                           L"command 42 part_caption", L"command 42 part_bottom"}));

        // 44 shows the floating window when there is one and makes none.
        main.SendMessage(WM_COMMAND, kCmdShowFlow);
        // The command created no floating window.
        EXPECT_EQ(FindFlowDlg(), nullptr);
        // GetFlowDlg returns a floating window here, which the second command then shows.
        SDlgFlow* flow = GetFlowDlg(main.GetHwnd());
        ASSERT_NE(flow, nullptr);
        flow->Show(0);
        main.SendMessage(WM_COMMAND, kCmdShowFlow);
        EXPECT_TRUE(flow->IsWindowVisible());
        // The floating window is destroyed while the main window still exists.
        flow->DestroyWindow();
    }
    // Lets the work queued by the destroyed windows run before the test ends.
    ProcessPending();
}

// A caption stand-in: the window buttons as the caption bar has them.
class ButtonsPart : public RecordingPart {
public:
    using RecordingPart::RecordingPart;
    // Four image buttons from XML; btn_restore starts hidden at the same position as btn_max, so
    // only one of the two shows at a time.
    void OnPartInit() override {
        for (const wchar_t* xml :
             {L"<imgbtn name='btn_min' pos='0,0' size='30,30'/>",
              L"<imgbtn name='btn_max' pos='40,0' size='30,30'/>",
              L"<imgbtn name='btn_restore' pos='40,0' size='30,30' visible='0'/>",
              L"<imgbtn name='btn_close' pos='80,0' size='30,30'/>"}) {
            GetPart()->CreateChildrenFromXml(xml);
        }
    }
};

// Builds a caption that has real window buttons, so clicks go through the real hit test.
TEST_F(MainWindowTest, TheWindowButtonsFollowTheWindowState) {
    std::vector<std::wstring> log;
    auto caption = [&](SHostWnd* host, SCtrlPart* part) -> std::unique_ptr<ISCtrlPartHandler> {
        return std::make_unique<ButtonsPart>(host, part, &log);
    };
    TestMainDlg main(ConfigPath(), MainWindowSeams{caption, {}, nullptr});
    ASSERT_NE(main.CreateMain(), nullptr);
    ProcessPending();
    SWindow* maximize = main.FindChildByName(L"btn_max");
    SWindow* restore = main.FindChildByName(L"btn_restore");
    ASSERT_NE(maximize, nullptr);
    ASSERT_NE(restore, nullptr);

    // The zoom happens later in the event loop, so ProcessUntil waits for IsZoomed before the
    // buttons are checked.
    Click(main.GetHwnd(), CentreOf(maximize));
    ASSERT_TRUE(ProcessUntil([&] { return main.IsZoomed() != FALSE; }));
    ProcessPending();
    EXPECT_TRUE(restore->IsVisible(FALSE));
    EXPECT_FALSE(maximize->IsVisible(FALSE));

    // The restore button, now visible, un-zooms the window, and the two buttons swap back.
    Click(main.GetHwnd(), CentreOf(restore));
    ASSERT_TRUE(ProcessUntil([&] { return main.IsZoomed() == FALSE; }));
    ProcessPending();
    EXPECT_FALSE(restore->IsVisible(FALSE));
    EXPECT_TRUE(maximize->IsVisible(FALSE));

    // The close button asks like every other close request.
    const std::optional<TipSeen> tip = AnswerTip(
        [&] { Click(main.GetHwnd(), CentreOf(main.FindChildByName(L"btn_close"))); }, false);
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->lines, std::vector<std::wstring>{L"Do you want to exit the program?"});
}

}  // namespace
}  // namespace mainuitest
