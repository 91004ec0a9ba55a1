// The tray icon control in the real main window: its icon in a recording
// tray, the menu its right click opens by the windows' state and the
// commands that reach the main window, clicks while a dialog is open, the
// animation on its timer, and the icon coming back with the tray.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/gfx/gfx_res.h"
#include "kit/menu/smenu_ex_popup.h"
#include "kit/svc/platform_services.h"
#include "mainui/floating/dlg_flow.h"
#include "mainui/tray/shell_notify_icon.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;

// A picture told apart from others by its pixels.
uint64_t Fingerprint(const IBitmap* icon) {
    // Null or empty pictures give 0; otherwise each of the width × height × 4 pixel bytes is
    // folded in by an xor and then a multiply, so equal bytes always give equal values.
    if (!icon || icon->IsEmpty()) return 0;
    const auto* bytes = static_cast<const unsigned char*>(icon->GetPixelBits());
    uint64_t hash = 1469598103934665603ull;
    const size_t size = static_cast<size_t>(icon->Width()) * icon->Height() * 4;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The fingerprint of a named image resource, to compare with what the fake icon recorded.
uint64_t FingerprintOf(const std::wstring& resource) {
    return Fingerprint(LoadImageResource(resource));
}

// A tray whose presence the test switches; each icon records what it was
// told, and the user's clicks are posted to its owner as a desktop does.
class FakeTrays : public ITrayIconFactory {
public:
    // Each icon's record is shared between the factory's list and the icon itself, so tests can
    // read it after the control has destroyed the icon.
    struct State {
        bool visible = false;
        bool destroyed = false;
        std::vector<uint64_t> pictures;  // every picture set, in order
        std::wstring tip;
        HWND owner = nullptr;
        UINT message = 0;
        UINT id = 0;
    };

    bool available = true;

    bool IsAvailable() const override { return available; }
    std::unique_ptr<ITrayIcon> CreateTrayIcon() override {
        icons.push_back(std::make_shared<State>());
        // `available` is read when the icon is made: an icon made without a tray can never show,
        // so the control has to make a new icon once the tray is back.
        return std::make_unique<Icon>(icons.back(), available);
    }
    // The icon in the tray now, or null.
    State* Shown() const {
        // Returns the first icon that is visible and not destroyed; destroyed icons stay in the
        // list.
        for (const auto& icon : icons)
            if (icon->visible && !icon->destroyed) return icon.get();
        return nullptr;
    }
    bool Click(LPARAM what) const {
        const State* icon = Shown();
        // Posts the notify message the control registered, with its id as wParam and the click
        // kind as lParam; returns false when no icon is shown or the post fails.
        return icon && PostMessage(icon->owner, icon->message, icon->id, what);
    }

    std::vector<std::shared_ptr<State>> icons;

private:
    class Icon : public ITrayIcon {
    public:
        // Like the desktop's: made without a tray, it never shows.
        Icon(std::shared_ptr<State> state, bool available)
            : m_state(std::move(state)), m_available(available) {}
        ~Icon() override {
            m_state->visible = false;
            m_state->destroyed = true;
        }
        bool IsAvailable() const override { return m_available; }
        void SetIcon(const IBitmap* icon) override {
            m_state->pictures.push_back(Fingerprint(icon));
        }
        void SetToolTip(const std::wstring& tip) override { m_state->tip = tip; }
        void SetNotify(HWND owner, UINT message, UINT id) override {
            m_state->owner = owner;
            m_state->message = message;
            m_state->id = id;
        }
        // Showing succeeds, and marks the icon visible, only when the icon was made with a tray.
        bool Show() override { return m_state->visible = m_available; }
        void Hide() override { m_state->visible = false; }
        bool IsVisible() const override { return m_state->visible; }

    private:
        std::shared_ptr<State> m_state;
        bool m_available;
    };
};

// The attribute that names the extended tray menu; the cases without it show the menu kind None.
const std::wstring kTrayMenu = L"menu=\"SMENUEX:menu_tray\"";

class TrayIconTest : public MainWindowFixture {
protected:
    // The fake factory is installed before any icon exists, and the previous factory is kept so it
    // can be restored.
    TrayIconTest() : m_previousTrays(SetTrayIconFactory(&trays)) {}
    ~TrayIconTest() override {
        if (SDlgFlow* flow = FindFlowDlg()) flow->DestroyWindow();
        // The floating window and the main window with its icon are torn down while the fake
        // factory is still installed.
        main.reset();
        SetTrayIconFactory(m_previousTrays);
    }

    // The control as a layout would place it, in the main window.
    SShellNotifyIcon* AddIcon(const std::wstring& attributes = kTrayMenu) {
        // The main window opens on first use and is shared by every icon added in the test.
        if (!main) main = OpenMain();
        SWindow* made = main->GetRoot()->CreateChildrenFromXml(
            L"<shellnotifyicon tip=\"Fernhollow\" " + attributes + L"/>");
        EXPECT_NE(made, nullptr);
        // Null unless the XML produced a tray icon control.
        return made && made->IsClass(SShellNotifyIcon::GetClassName())
                   ? static_cast<SShellNotifyIcon*>(made)
                   : nullptr;
    }

    // Right-clicks the icon and reads the menu it opens; then `act` plays
    // the user on the open menu (Esc when empty).
    struct MenuSeen {
        std::vector<int> ids;
        std::vector<std::wstring> texts;
    };
    MenuSeen RightClick(const std::function<void(HWND popup, SMenuExView& view)>& act = {}) {
        MenuSeen seen;
        // The right click is posted and handled as the body of a modal run; the script reads the
        // one open menu item by item, then closes it with Esc or hands it to `act`.
        const ModalOutcome outcome = RunModal(
            [&] {
                EXPECT_TRUE(trays.Click(kTrayContextMenu));
                ProcessPending();
                return 0;
            },
            [&] {
                const std::vector<HWND> open = GetOpenMenuWindows();
                // ASSERTs in this lambda end only the script, not the test.
                ASSERT_EQ(open.size(), 1u);
                SMenuExView* view = GetMenuView(open[0]);
                ASSERT_NE(view, nullptr);
                for (int i = 0; i < view->GetMenu()->GetMenuItemCount(); ++i) {
                    seen.ids.push_back(static_cast<int>(view->GetMenu()->GetMenuItemID(i)));
                    seen.texts.push_back(view->GetItemText(i));
                }
                if (act) {
                    act(open[0], *view);
                } else {
                    KeyClick(open[0], Qt::Key_Escape);
                }
            });
        EXPECT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        // Handles what the closed menu sends, such as a chosen command, before the caller checks.
        ProcessPending();
        return seen;
    }

    FakeTrays trays;
    std::unique_ptr<TestMainDlg> main;

private:
    ITrayIconFactory* m_previousTrays;
};

TEST_F(TrayIconTest, TheIconIsInTheTrayWhileTheControlLives) {
    SShellNotifyIcon* icon = AddIcon();
    ASSERT_NE(icon, nullptr);
    FakeTrays::State* shown = trays.Shown();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->tip, L"Fernhollow");
    // The control's notify window receives the tray's clicks through the message and id it
    // registered.
    EXPECT_EQ(shown->owner, icon->GetNotifyHwnd());
    EXPECT_EQ(shown->message, WM_TRAY_NOTIFY);
    EXPECT_EQ(shown->id, kTrayIconId);
    // No "ico": the program's logo.
    ASSERT_FALSE(shown->pictures.empty());
    EXPECT_EQ(shown->pictures.back(), FingerprintOf(L"ICON:ICON_LOGO"));
    // Its window is one the dialogs keep disabled.
    const HWND notify = icon->GetNotifyHwnd();
    EXPECT_TRUE(CMgrDlgRecall::Instance().IsRegisteredWindow(notify));

    // Destroying the control takes the icon out of the tray, unregisters its notify window and
    // destroys that window.
    main->GetRoot()->DestroyChild(icon);
    ProcessPending();
    EXPECT_EQ(trays.Shown(), nullptr);
    EXPECT_TRUE(trays.icons.back()->destroyed);
    EXPECT_FALSE(CMgrDlgRecall::Instance().IsRegisteredWindow(notify));
    EXPECT_FALSE(::kit::IsWindow(notify));
}

TEST_F(TrayIconTest, AttributesChooseIconsAndMenu) {
    struct Case {
        const char* what;
        std::wstring attributes;
        int icons;
        TrayMenuKind menu;
    };
    // A blank name and names that fail to load are dropped, so the second case keeps only
    // ICON_LOGO.
    const Case cases[] = {
        {"three icons", kTrayMenu + L" ico=\"ICON_LOGO;PNGGLOBAL:star1;PNGGLOBAL:star2\"", 3,
         TrayMenuKind::Extended},
        {"names that do not load are skipped",
         kTrayMenu + L" ico=\"NO_SUCH_ICON;ICON_LOGO; ;PNG:NOPE\"", 1, TrayMenuKind::Extended},
        {"a layout is no menu", L"menu=\"LAYOUT:XML_FLOW\"", 0, TrayMenuKind::None},
        {"no menu at all", L"", 0, TrayMenuKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SShellNotifyIcon* icon = AddIcon(c.attributes);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetIconCount(), c.icons);
        EXPECT_EQ(icon->GetMenuKind(), c.menu);
        // A resource that is not there leaves the menu as it was.
        EXPECT_EQ(icon->SetMenu(L"SMENUEX:no_such_menu"), S_FALSE);
        EXPECT_EQ(icon->GetMenuKind(), c.menu);
        // The icon is removed at the end of each case, so no two cases share one.
        main->GetRoot()->DestroyChild(icon);
    }
}

TEST_F(TrayIconTest, RightClickOffersWhatTheWindowsStateAllows) {
    AddIcon();
    struct Case {
        const char* what;
        bool mainVisible;
        int floating;  // 0 none, 1 shown, 2 hidden
        std::vector<int> ids;
        std::vector<std::wstring> texts;  // of the English pack
    };
    // With the main window shown and no floating window the menu offers hiding and exit; a hidden
    // main window swaps in opening it; a hidden floating window adds the item that shows it.
    const Case cases[] = {
        {"main shown, no floating window", true, 0, {41, 43}, {L"Hide Main Window", L"Exit"}},
        {"main hidden", false, 0, {42, 43}, {L"Open Main Window", L"Exit"}},
        {"floating window hidden",
         true,
         2,
         {41, 44, 43},
         {L"Hide Main Window", L"Show Floating Ball", L"Exit"}},
        {"floating window shown", false, 1, {42, 43}, {L"Open Main Window", L"Exit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main->ShowWindow(c.mainVisible ? SW_SHOW : SW_HIDE);
        if (c.floating != 0) GetFlowDlg(main->GetHwnd())->Show(c.floating == 1 ? 1 : 0);
        ProcessPending();
        const MenuSeen seen = RightClick();
        EXPECT_EQ(seen.ids, c.ids);
        EXPECT_EQ(seen.texts, c.texts);
        // Destroying the floating window after each case lets the next case start without one.
        if (SDlgFlow* flow = FindFlowDlg()) flow->DestroyWindow();
        ProcessPending();
    }
}

TEST_F(TrayIconTest, ChosenItemsReachTheMainWindow) {
    AddIcon();
    auto choose = [&](int index) {
        // Clicks the centre of the item at `index`; the ids returned are those of the menu as it
        // opened.
        return RightClick([index](HWND popup, SMenuExView& view) {
            Click(popup, view.GetItemRect(index).CenterPoint());
        });
    };
    ASSERT_TRUE(main->IsWindowVisible());
    EXPECT_EQ(choose(0).ids.front(), 41);
    // The window's state changes through events, so the test waits for the change instead of
    // reading it at once.
    EXPECT_TRUE(ProcessUntil([&] { return !main->IsWindowVisible(); }));

    // With the main window now hidden, the first item is the one that opens it again.
    EXPECT_EQ(choose(0).ids.front(), 42);
    EXPECT_TRUE(ProcessUntil([&] { return main->IsWindowVisible() == TRUE; }));
}

TEST_F(TrayIconTest, ClicksDoNothingWhileADialogIsOpen) {
    AddIcon();
    main->ShowWindow(SW_HIDE);
    ProcessPending();
    // Both flags start true, so a script that never ran cannot pass the checks below.
    bool menuOpened = true;
    bool mainShown = true;
    SDlgTipChina dlg(L"Tips", L"OK", L"");
    const ModalOutcome outcome = RunModal([&] { return static_cast<int>(dlg.DoModal(nullptr)); },
                                          [&] {
                                              trays.Click(kTrayContextMenu);
                                              trays.Click(kTrayLeftClick);
                                              ProcessPending();
                                              menuOpened = !GetOpenMenuWindows().empty();
                                              mainShown = main->IsWindowVisible();
                                              dlg.EndDialog(IDOK);
                                          });
    ASSERT_TRUE(outcome.scriptRan);
    EXPECT_FALSE(menuOpened);
    EXPECT_FALSE(mainShown);

    // With the dialog gone a left click brings the window back.
    ASSERT_TRUE(trays.Click(kTrayLeftClick));
    EXPECT_TRUE(ProcessUntil([&] { return main->IsWindowVisible() == TRUE; }));
}

TEST_F(TrayIconTest, TheAnimationRunsOnItsTimerAndStopsOnTheStillIcon) {
    SShellNotifyIcon* icon =
        AddIcon(kTrayMenu + L" ico=\"ICON_LOGO;PNGGLOBAL:star1;PNGGLOBAL:star2\" duration=\"20\"");
    ASSERT_NE(icon, nullptr);
    FakeTrays::State* shown = trays.Shown();
    ASSERT_NE(shown, nullptr);
    const uint64_t still = FingerprintOf(L"ICON:ICON_LOGO");
    const uint64_t one = FingerprintOf(L"PNGGLOBAL:star1");
    const uint64_t two = FingerprintOf(L"PNGGLOBAL:star2");
    ASSERT_NE(one, two);
    // Before any animation only the still icon has been set.
    EXPECT_EQ(shown->pictures, (std::vector<uint64_t>{still}));

    icon->StartAnimation();
    EXPECT_TRUE(icon->IsAnimating());
    // At least six pictures: the still one set at creation and five frames.
    EXPECT_TRUE(ProcessUntil([&] { return shown->pictures.size() >= 6; }));
    icon->StopAnimation();
    EXPECT_FALSE(icon->IsAnimating());
    const std::vector<uint64_t> frames(shown->pictures.begin() + 1, shown->pictures.begin() + 6);
    // From start frame 1 the three icons cycle through star1 and star2, one after the other.
    EXPECT_EQ(frames, (std::vector<uint64_t>{one, two, one, two, one}));
    EXPECT_EQ(shown->pictures.back(), still);

    // Stopped means stopped: no tick shows a frame any more.
    const size_t count = shown->pictures.size();
    // The check expects the wait to run out: 200 ms with no new picture.
    EXPECT_FALSE(ProcessUntil([&] { return shown->pictures.size() > count; }, 200));

    // Two icons from start frame 1: nothing to cycle.
    main->GetRoot()->DestroyChild(icon);
    SShellNotifyIcon* pair =
        AddIcon(kTrayMenu + L" ico=\"ICON_LOGO;PNGGLOBAL:star1\" duration=\"20\"");
    ASSERT_NE(pair, nullptr);
    pair->StartAnimation();
    EXPECT_FALSE(pair->IsAnimating());
}

TEST_F(TrayIconTest, TipAndStillIconChangeInPlace) {
    SShellNotifyIcon* icon =
        AddIcon(kTrayMenu + L" ico=\"ICON_LOGO;PNGGLOBAL:star1;PNGGLOBAL:star2\"");
    ASSERT_NE(icon, nullptr);
    FakeTrays::State* shown = trays.Shown();
    ASSERT_NE(shown, nullptr);

    EXPECT_EQ(icon->SetTip(L"Compressing"), S_OK);
    EXPECT_EQ(shown->tip, L"Compressing");
    EXPECT_EQ(icon->SetTip(L""), S_FALSE);
    EXPECT_EQ(shown->tip, L"Compressing");

    // Setting the index shows that icon at once, without the animation.
    icon->SetIconIndex(2);
    EXPECT_EQ(shown->pictures.back(), FingerprintOf(L"PNGGLOBAL:star2"));
    // An index past the icons changes nothing; stopping shows the new still icon.
    icon->SetIconIndex(3);
    icon->StopAnimation();
    // Index 2, the last index accepted, is the still icon that Stop shows.
    EXPECT_EQ(shown->pictures.back(), FingerprintOf(L"PNGGLOBAL:star2"));
    EXPECT_EQ(trays.icons.size(), 1u) << "the same icon, changed";
}

TEST_F(TrayIconTest, TheIconIsAddedOnceTheTrayComesBack) {
    trays.available = false;
    SShellNotifyIcon* icon = AddIcon();
    ASSERT_NE(icon, nullptr);
    // The icon was made while there was no tray, so it never showed.
    EXPECT_EQ(trays.Shown(), nullptr);

    trays.available = true;
    // The control checks for the tray while events run, so the wait ends once it has made and
    // shown a new icon.
    ASSERT_TRUE(ProcessUntil([&] { return trays.Shown() != nullptr; }));
    EXPECT_EQ(trays.Shown()->tip, L"Fernhollow");
    EXPECT_EQ(trays.Shown()->owner, icon->GetNotifyHwnd());

    // Right where it is, it is not added again.
    const size_t made = trays.icons.size();
    // A predicate that never holds just pumps events, here for longer than one watch period.
    ProcessUntil([] { return false; }, kTrayWatchMs + 200);
    EXPECT_EQ(trays.icons.size(), made);
}

}  // namespace
}  // namespace mainuitest
