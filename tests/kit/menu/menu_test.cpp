// Menus on the fake backend: items from XML resources, changes by code,
// tracking in a nested loop answered by scripted input (clicks on items,
// keys to the owner, presses outside), the sub-menu delay on a manual clock,
// and placement at the edges of the work area.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/app/translator.h"
#include "kit/menu/smenu.h"
#include "kit/menu/smenu_ex.h"
#include "kit/menu/smenu_ex_popup.h"
#include "kit/registry/register_menu.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/kit/kit_test_support.h"
#include "tests/kit/manual_timers.h"

// Declares the embedded resource set that the fixture's provider serves, so names such as
// "SMENUEX:menu_test" used by the tests resolve to files in it.
KIT_DECLARE_EMBEDDED_FILES(KitMenuTestResources);

namespace {

using namespace kit;

// A private message that the owner answers by setting its marker flag; PostedCommands posts it
// behind any pending WM_COMMAND, so its arrival shows those were handled first.
constexpr UINT kMarker = WM_USER + 77;

// The owner of the menus: records WM_COMMAND and the command events of its
// buttons.
class OwnerHost : public SHostWnd {
public:
    // Built from the XML_HOST layout, whose button at (40, 20) in client coordinates is the target
    // of the press-outside case.
    OwnerHost() : SHostWnd(L"LAYOUT:XML_HOST") {}

    // Every WM_COMMAND the owner receives, in arrival order, as (wParam, lParam); tests clear it
    // before each case because the owner lives for the whole fixture.
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    // Counts EVT_CMD events from the layout's controls; the dismiss cases expect a press that
    // closes a menu to leave it at zero.
    int buttonClicks = 0;
    bool marker = false;

    // Answers FALSE after counting, so counting does not stop the event from going on.
    BOOL HandleEvent(EventArgs* evt) override {
        if (evt->GetID() == EVT_CMD) ++buttonClicks;
        return FALSE;
    }

    // clang-format off
    BEGIN_MSG_MAP_EX(OwnerHost)
        MESSAGE_HANDLER_EX(WM_COMMAND, OnCommand)
        MESSAGE_HANDLER_EX(kMarker, OnMarker)
        CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
    // clang-format on

private:
    // Only records the pair; with no TPM flags a chosen item should arrive here as (command id,
    // 0).
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM lParam) {
        commands.emplace_back(wParam, lParam);
        return 0;
    }
    // Set when kMarker arrives; PostedCommands clears it before posting the next marker, so each
    // wait sees a fresh arrival.
    LRESULT OnMarker(UINT, WPARAM, LPARAM) {
        marker = true;
        return 0;
    }
};

class MenuTest : public kittest::HostFixture {
protected:
    // Saves the process-wide default layout unit so the destructor can restore it and later tests
    // do not inherit dp.
    MenuTest() : m_previousUnit(SLayoutSize::GetDefaultUnit()) {
        // As the program runs: unit-less sizes are dp.
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        // Menu control classes must be registered before any menu resource or menuview XML is
        // parsed, since the preview test builds a menuview from markup.
        RegisterMenuControls(*app);
        // Resource provider over the embedded files; once added to the app, LoadMenu can find the
        // SMENUEX names the tests use.
        menus = CreateResProvider(RES_PE);
        menus->Init(reinterpret_cast<WPARAM>(&KitMenuTestResources()), 0);
        app->AddResProvider(menus, nullptr);
        // The owner window is created and shown before any test runs, because every TrackPopupMenu
        // call takes its handle.
        owner.Create(nullptr, 100, 100);
        owner.ShowWindow(SW_SHOW);
    }
    // Puts back the unit saved by the constructor.
    ~MenuTest() override { SLayoutSize::SetDefaultUnit(m_previousUnit); }

    // The open menu window at depth i (0 the root, 1 its sub-menu), or nullptr when fewer are
    // open, so helpers stay callable after a menu has closed.
    HWND Level(size_t i) const {
        const std::vector<HWND> open = GetOpenMenuWindows();
        return i < open.size() ? open[i] : nullptr;
    }
    size_t Levels() const { return GetOpenMenuWindows().size(); }
    SMenuExView* View(size_t level) const { return GetMenuView(Level(level)); }
    // Centre of the item's rectangle in its menu window's coordinates; (-1, -1) when that level
    // has no view, so a late step aims outside every item.
    CPoint ItemPoint(size_t level, int index) const {
        SMenuExView* view = View(level);
        return view ? view->GetItemRect(index).CenterPoint() : CPoint(-1, -1);
    }
    // -2 means no view at that level, distinct from -1, which a view reports when nothing is lit.
    int Highlight(size_t level) const {
        SMenuExView* view = View(level);
        return view ? view->GetHighlight() : -2;
    }
    // An empty rectangle when the level has no native window; the placement test asserts against
    // that.
    CRect LevelRect(size_t level) const {
        SFakeHostNative* native = backend.Native(Level(level));
        return native ? native->GetRect() : CRect();
    }
    // Moves the pointer to the item's centre in that level's own window; the bool is the step's
    // answer to the script.
    bool Hover(size_t level, int index) {
        return backend.MouseMove(Level(level), ItemPoint(level, index));
    }
    bool ClickItem(size_t level, int index) {
        return backend.Click(Level(level), ItemPoint(level, index));
    }
    // Keys go to the owner window, not the menu; the tests expect the tracking menu to act on
    // them.
    bool Key(UINT vk) { return backend.Key(owner.GetHwnd(), vk); }

    // Tracks the menu at `at` while the steps play the user.
    UINT Track(SMenuEx& menu, UINT flags, std::vector<std::function<bool()>> steps,
               CPoint at = CPoint(300, 300)) {
        // The script is started before TrackPopupMenu because that call blocks in a nested loop;
        // the steps run from inside that loop and play the user.
        kittest::ModalScript script;
        for (auto& step : steps) script.Then(std::move(step));
        script.Start();
        const UINT result = menu.TrackPopupMenu(flags, at.x, at.y, owner.GetHwnd());
        // After the call returns, every step must have run, tracking must be over and no menu
        // window may remain, whatever way the menu ended.
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(SMenuEx::IsTracking());
        EXPECT_EQ(Levels(), 0u);
        return result;
    }

    // The commands posted to the owner so far (a marker posted after them
    // arrives after them).
    std::vector<std::pair<WPARAM, LPARAM>> PostedCommands() {
        // Round trip through the queue: posts the marker behind any WM_COMMAND posted by the menu,
        // then waits until it is handled, with 2000 as the RunUntil limit.
        owner.marker = false;
        PostMessage(owner.GetHwnd(), kMarker, 0, 0);
        EXPECT_TRUE(kittest::RunUntil([&] { return owner.marker; }, 2000));
        return owner.commands;
    }

    // Provider of the embedded menu resources, kept for the fixture's lifetime.
    SAutoRefPtr<IResProvider> menus;
    // Manual clock for the sub-menu delay; tests move it with Advance and read Running, so nothing
    // depends on real time.
    kittest::ManualTimers timers;
    OwnerHost owner;

private:
    // Default layout unit in effect before the fixture set dp.
    LayoutUnit m_previousUnit;
};

// --- loading and changing ---

TEST_F(MenuTest, ItemsComeFromTheResource) {
    // menu_test has seven top-level items; the table lists, by position, the id, text and state
    // each must report.
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    ASSERT_EQ(menu.GetMenuItemCount(), 7);
    struct Row {
        UINT id;
        std::wstring text;
        UINT state;
    };
    // A separator reports id 0 and empty text; the popup item reports id -1 as a UINT with
    // MF_POPUP; the grayed and checked items report exactly one flag each.
    const Row rows[] = {
        {7, L"通用设置", 0},         {1, L"软件教程", 0},
        {0, L"", MF_SEPARATOR},      {4, L"检查更新", MF_CHECKED},
        {3, L"问题反馈", MF_GRAYED}, {static_cast<UINT>(-1), L"More", MF_POPUP},
        {IDCANCEL, L"Cancel", 0},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        EXPECT_EQ(menu.GetMenuItemID(i), row.id);
        EXPECT_EQ(menu.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION), row.text);
        EXPECT_EQ(menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION), row.state);
    }
    // Position 5 is the popup item, whose sub-menu holds two items.
    SMenuEx* sub = menu.GetSubMenu(5);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->GetMenuItemCount(), 2);
    EXPECT_EQ(sub->GetMenuItemID(1), 22u);
    // A radio item that is checked reports both MF_CHECKED and MFT_RADIOCHECK in its state.
    EXPECT_EQ(sub->GetMenuState(1, MF_BYPOSITION), MF_CHECKED | MFT_RADIOCHECK);
    // By command the search goes into sub-menus; the sub-menu's own
    // attributes come after its parent's.
    EXPECT_EQ(menu.GetMenuString(21, MF_BYCOMMAND), L"Sub one");
    const AttrList attrs = sub->GetEffectiveAttributes();
    ASSERT_FALSE(attrs.empty());
    // The last effective attribute is the sub-menu's own itemHeight of 24, showing its own
    // attributes are appended after those inherited from the parent.
    EXPECT_EQ(attrs.back(), (std::pair<std::wstring, std::wstring>{L"itemHeight", L"24"}));
    EXPECT_EQ(sub->GetTrCtx(), L"menu_test");
    // A plain item such as position 0 has no sub-menu and yields nullptr.
    EXPECT_EQ(menu.GetSubMenu(0), nullptr);
}

// The classic SMenu reads the same resource kind; its translation context is "menu", not the
// "menu_test" an SMenuEx root reports.
TEST_F(MenuTest, ClassicRootsLoadAndOtherDocumentsDoNot) {
    SMenu classic;
    ASSERT_TRUE(classic.LoadMenu(L"SMENUEX:menu_classic"));
    ASSERT_EQ(classic.GetMenuItemCount(), 3);
    EXPECT_EQ(classic.GetMenuItemID(0), 10u);
    EXPECT_EQ(classic.GetMenuState(1, MF_BYPOSITION), MF_SEPARATOR);
    ASSERT_NE(classic.GetSubMenu(2), nullptr);
    EXPECT_EQ(classic.GetSubMenu(2)->GetMenuItemID(1), 12u);
    EXPECT_EQ(classic.GetTrCtx(), L"menu");

    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    // not_a_menu exists but has no menu root, while missing does not exist at all; both loads
    // fail.
    EXPECT_FALSE(menu.LoadMenu(L"SMENUEX:not_a_menu"));
    EXPECT_FALSE(menu.LoadMenu(L"SMENUEX:missing"));
    EXPECT_EQ(menu.GetMenuItemCount(), 7);  // a failed load keeps what was there
}

// Each case starts from items 1, 2, 3 and inserts id 9; ids lists the order afterwards.
TEST_F(MenuTest, InsertByPositionAndByCommand) {
    struct Case {
        const char* what;
        UINT position;
        UINT flags;
        bool ok;
        std::vector<UINT> ids;  // afterwards
    };
    // Position -1 and any position past the end both append; MF_BYCOMMAND inserts before the item
    // with that id; an unknown id inserts nothing and answers FALSE.
    const Case cases[] = {
        {"front", 0, MF_BYPOSITION, true, {9, 1, 2, 3}},
        {"middle", 2, MF_BYPOSITION, true, {1, 2, 9, 3}},
        {"append", static_cast<UINT>(-1), MF_BYPOSITION, true, {1, 2, 3, 9}},
        {"past the end", 17, MF_BYPOSITION, true, {1, 2, 3, 9}},
        {"before command 3", 3, MF_BYCOMMAND, true, {1, 2, 9, 3}},
        {"unknown command", 44, MF_BYCOMMAND, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SMenuEx menu;
        // A fresh menu per case, so earlier inserts do not leak into later ones.
        for (UINT id : {1u, 2u, 3u}) menu.AppendMenu(MF_STRING, id, L"x");
        EXPECT_EQ(menu.InsertMenu(c.position, c.flags | MF_STRING, 9, L"new") != FALSE, c.ok);
        std::vector<UINT> ids;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) ids.push_back(menu.GetMenuItemID(i));
        EXPECT_EQ(ids, c.ids);
    }
}

// menu_tray is a root with no items, filled by code as a tray menu would be.
TEST_F(MenuTest, TrayStyleItemsAppendedToAnEmptyRoot) {
    SMenuEx menu;
    // Loads an empty root; the count check below confirms it starts with no items.
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_tray"));
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    const UINT append = static_cast<UINT>(-1);
    menu.InsertMenu(append, MF_BYPOSITION, 42, L"打开主界面");
    menu.InsertMenu(append, MF_BYPOSITION, 44, L"显示悬浮球");
    // A separator is appended with id 0 and no text, and reads back as MF_SEPARATOR at position 2.
    menu.InsertMenu(append, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    menu.InsertMenu(append, MF_BYPOSITION, 43, L"退出程序");
    EXPECT_EQ(menu.GetMenuItemID(0), 42u);
    EXPECT_EQ(menu.GetMenuItemID(1), 44u);
    EXPECT_EQ(menu.GetMenuState(2, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(menu.GetMenuString(3, MF_BYPOSITION), L"退出程序");

    // State changes answer the state before.
    EXPECT_EQ(menu.CheckMenuItem(44, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(menu.CheckMenuItem(44, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    // EnableMenuItem answers the previous state too: position 0 was enabled, and id 42 (the same
    // item) was then grayed.
    EXPECT_EQ(menu.EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(menu.EnableMenuItem(42, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    // An id not in the menu makes both calls answer -1 and changes nothing.
    EXPECT_EQ(menu.CheckMenuItem(99, MF_BYCOMMAND), static_cast<DWORD>(-1));
    EXPECT_EQ(menu.EnableMenuItem(99, MF_BYCOMMAND), -1);
    // After deleting id 44 the items are 42, separator, 43, so position 1 is the separator;
    // position 5 is past the end and fails, leaving 42 and 43.
    EXPECT_TRUE(menu.DeleteMenu(44, MF_BYCOMMAND));
    EXPECT_TRUE(menu.DeleteMenu(1, MF_BYPOSITION));  // the separator
    EXPECT_FALSE(menu.DeleteMenu(5, MF_BYPOSITION));
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_EQ(menu.GetMenuItemID(1), 43u);
}

// --- tracking ---

TEST_F(MenuTest, ChosenItemIsReturnedOrSentToTheOwner) {
    // Position 3 of menu_test is the checked item with id 4.
    struct Case {
        UINT flags;
        UINT result;
        std::vector<std::pair<WPARAM, LPARAM>> commands;
    };
    // With TPM_RETURNCMD the id is returned and nothing posted; with no flags TRUE is returned and
    // WM_COMMAND(4, 0) posted; TPM_NONOTIFY returns TRUE and posts nothing.
    const Case cases[] = {
        {TPM_RETURNCMD, 4, {}},
        {0, TRUE, {{4, 0}}},
        {TPM_NONOTIFY, TRUE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The owner outlives the cases, so its command log is emptied first.
        owner.commands.clear();
        SMenuEx menu;
        ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
        const UINT result = Track(menu, c.flags, {[&] { return ClickItem(0, 3); }});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(PostedCommands(), c.commands);
    }
}

TEST_F(MenuTest, DisabledItemsAndSeparatorsChooseNothing) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    // Clicks on the grayed item and the separator must leave the menu open; the last step checks
    // one level is still up before choosing position 0, id 7.
    const UINT result = Track(menu, TPM_RETURNCMD,
                              {[&] { return ClickItem(0, 4); },  // disabled
                               [&] { return ClickItem(0, 2); },  // separator
                               [&] { return Levels() == 1 && ClickItem(0, 0); }});
    EXPECT_EQ(result, 7u);
}

TEST_F(MenuTest, DismissedMenusReturnZeroAndSendNothing) {
    struct Case {
        const char* what;
        std::function<bool()> dismiss;
    };
    // Each way of dismissing the menu must end tracking with 0, post no command and reach no
    // control of the owner.
    const Case cases[] = {
        {"Esc", [&] { return Key(VK_ESCAPE); }},
        {"Alt", [&] { return Key(VK_MENU); }},
        // On a button of the owner: the press closes the menu and goes no
        // further, so the button does not click.
        {"press outside", [&] { return backend.Click(owner.GetHwnd(), CPoint(40, 20)); }},
        {"application deactivated",
         [&] {
             // WM_ACTIVATEAPP with wParam 0 tells the menu window its application was deactivated;
             // it is sent straight to the root level.
             SendMessage(Level(0), WM_ACTIVATEAPP, 0, 0);
             return true;
         }},
        {"EndMenu", [&] { return SMenuEx::EndMenu() != FALSE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.commands.clear();
        owner.buttonClicks = 0;
        SMenuEx menu;
        ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
        // Hovering first lights an item, so a dismissal has something it could have chosen and
        // still returns 0 with no flags set.
        EXPECT_EQ(Track(menu, 0, {[&] { return Hover(0, 0); }, c.dismiss}), 0u);
        EXPECT_TRUE(PostedCommands().empty());
        EXPECT_EQ(owner.buttonClicks, 0);
    }
    // With the menu gone the owner's button works again.
    EXPECT_TRUE(backend.Click(owner.GetHwnd(), CPoint(40, 20)));
    EXPECT_EQ(owner.buttonClicks, 1);
}

TEST_F(MenuTest, QuitRequestEndsTheMenuAndGoesOn) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    EXPECT_EQ(Track(menu, TPM_RETURNCMD, {[&] {
                        // Exit code 5 is what the outer loop below must return, so the menu ends
                        // without swallowing the quit request.
                        PostQuitMessage(5);
                        return true;
                    }}),
              0u);
    // The loop around the menu gets the request.
    SMessageLoop outer;
    EXPECT_EQ(outer.Run(), 5);
}

TEST_F(MenuTest, MenuEndsWhenItsOwnerGoes) {
    // A separate host owns this menu, so destroying it leaves the fixture's owner in place.
    SHostWnd other(L"LAYOUT:XML_HOST");
    other.Create(nullptr, 600, 100);
    other.ShowWindow(SW_SHOW);
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    kittest::ModalScript script;
    script.Then([&] {
        other.DestroyWindow();
        return true;
    });
    script.Start();
    // Tracked near the other host and owned by it; its destruction in the step must end tracking
    // with 0 and close every level.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 620, 120, other.GetHwnd()), 0u);
    EXPECT_TRUE(script.Finished());  // ended by the next message, not the watchdog
    EXPECT_EQ(Levels(), 0u);
}

TEST_F(MenuTest, ViewPreviewsAMenuResourceInALayout) {
    // The menu attribute names the resource, highlight sets the lit row before any pointer moves,
    // and pos places the view in the owner.
    SWindow* child = owner.GetRoot()->CreateChildrenFromXml(
        L"<menuview name='preview' menu='SMENUEX:menu_nav' highlight='3' pos='10,50'/>");
    ASSERT_NE(child, nullptr);
    // The static_cast is checked right after with IsClass, so the assertions below run on a real
    // menuview.
    auto* view = static_cast<SMenuExView*>(child);
    ASSERT_TRUE(view->IsClass(L"menuview"));
    EXPECT_EQ(view->GetMenu()->GetMenuItemCount(), 6);
    EXPECT_EQ(view->GetHighlight(), 3);
    owner.UpdateLayout();
    // menu_nav has six items, five rows of 30 and one separator of 10, plus 5 at each end: 150 +
    // 10 + 10 = 170, the same as the 100 scale case of SizesFollowTheScale.
    EXPECT_EQ(view->GetWindowRect().Height(), 5 * 30 + 10 + 2 * 5);
    // The pointer lights selectable rows only.
    EXPECT_TRUE(backend.MouseMove(owner.GetHwnd(), view->GetItemRect(0).CenterPoint()));
    EXPECT_EQ(view->GetHighlight(), 0);
    // Row 2 of menu_nav is the disabled item, so the pointer over it clears the highlight to -1
    // rather than keeping 0.
    EXPECT_TRUE(backend.MouseMove(owner.GetHwnd(), view->GetItemRect(2).CenterPoint()));
    EXPECT_EQ(view->GetHighlight(), -1);
}

TEST_F(MenuTest, KeysMoveOverSeparatorsAndDisabledItems) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_nav"));
    // 0 First, 1 sep, 2 Off, 3 Third, 4 Sub, 5 Last.
    std::vector<int> seen;
    // Makes a step that presses a key and records the highlight of the deepest open level after
    // it.
    auto press = [&](UINT vk) {
        return [&, vk] {
            if (!Key(vk)) return false;
            seen.push_back(Highlight(Levels() - 1));
            return true;
        };
    };
    const UINT result = Track(menu, TPM_RETURNCMD,
                              {press(VK_DOWN), press(VK_DOWN), press(VK_DOWN), press(VK_DOWN),
                               press(VK_DOWN), press(VK_UP), press(VK_HOME), press(VK_END),
                               press(VK_UP), press(VK_UP), [&] { return Key(VK_RETURN); }});
    // Starting from nothing lit: Down 0; Down skips separator 1 and disabled 2 to 3; Down 4; Down
    // 5; Down wraps to 0; Up wraps to 5; Home 0; End 5; Up 4; Up 3; Return chooses item 3, id 103.
    EXPECT_EQ(seen, (std::vector<int>{0, 3, 4, 5, 0, 5, 0, 5, 4, 3}));
    EXPECT_EQ(result, 103u);
}

TEST_F(MenuTest, LettersJumpToItemsAndChooseTheOnlyOne) {
    SMenuEx menu;
    // Two items start with A in different case, and two start with B, one of which is grayed
    // below.
    for (const auto& [id, text] : {std::pair{1, L"Alpha"}, std::pair{2, L"apple"},
                                   std::pair{3, L"Beta"}, std::pair{4, L"Bravo"}}) {
        menu.AppendMenu(MF_STRING, static_cast<UINT>(id), text);
    }
    // With Bravo grayed, Beta becomes the only enabled item starting with B.
    menu.EnableMenuItem(4, MF_BYCOMMAND | MF_GRAYED);
    std::vector<int> seen;
    auto type = [&](UINT vk) {
        return [&, vk] {
            if (!Key(vk)) return false;
            // Recorded only while the root is the sole level, so the final B, which ends the menu,
            // leaves no entry.
            if (Levels() == 1) seen.push_back(Highlight(0));
            return true;
        };
    };
    const UINT result =
        Track(menu, TPM_RETURNCMD,
              {type('A'), type('A'), type('A'), type('Z'), [&] { return Key('B'); }});
    // A lights 0, A again moves to 1 (case is ignored), A wraps to 0, Z matches nothing and keeps
    // 0; B has one enabled match and chooses it at once.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(result, 3u);  // the only enabled item with a B

    SMenuEx nav;
    ASSERT_TRUE(nav.LoadMenu(L"SMENUEX:menu_nav"));
    EXPECT_EQ(Track(nav, TPM_RETURNCMD,
                    {[&] { return Key('S'); },
                     [&] {
                         EXPECT_EQ(Levels(), 2u);  // the only S opens its sub-menu
                         EXPECT_EQ(Highlight(1), 0);
                         return Key('I');  // two enabled there: the next one
                     },
                     [&] {
                         EXPECT_EQ(Highlight(1), 2);
                         return Key('I');  // and round again
                     },
                     [&] {
                         EXPECT_EQ(Highlight(1), 0);
                         return Key(VK_RETURN);
                     }}),
              201u);
}

TEST_F(MenuTest, SkinsIconsAndStyleClassesDrawTheRows) {
    SMenuEx menu;
    // Root attributes set the style class, item skin, icon skin and panel skin; only the first
    // item names an icon.
    ASSERT_TRUE(menu.LoadMenuFromXml(
        L"<menuRoot class='cls_hot' itemSkin='sk_color' iconSkin='sk_states' skin='sk_frame'>"
        L"<menuItem id='1' text='One' icon='2'/><menuItem id='2' text='Two'/></menuRoot>"));
    std::vector<SDrawOp> ops;
    CRect rows[2];
    // Hovering row 1 leaves row 0 in its normal state, so the two rows show two different states
    // of the same skin.
    Track(menu, 0,
          {[&] { return Hover(0, 1); },
           [&] {
               backend.PaintAll();
               ops = backend.Native(Level(0))->Buffer().Ops();
               rows[0] = View(0)->GetItemRect(0);
               rows[1] = View(0)->GetItemRect(1);
               return Key(VK_ESCAPE);
           }});
    // Colour of the first fill op covering exactly the given rectangle, or 0 when none does.
    auto filled = [&](const CRect& rect) {
        for (const SDrawOp& op : ops) {
            const bool fill =
                op.kind == SDrawOp::Kind::FillRect || op.kind == SDrawOp::Kind::FillRoundRect;
            if (fill && op.rect == rect) return op.color;
        }
        return COLORREF{0};
    };
    // Colour of the first text op drawing exactly that string, or 0.
    auto textColor = [&](const std::wstring& text) {
        for (const SDrawOp& op : ops) {
            if (op.kind == SDrawOp::Kind::Text && op.text == text) return op.color;
        }
        return COLORREF{0};
    };
    // The item skin by state, the class's text colours by state.
    EXPECT_EQ(filled(rows[0]), RGBOPAQUE(0xFF, 0, 0));
    EXPECT_EQ(filled(rows[1]), RGBOPAQUE(0, 0xFF, 0));
    EXPECT_EQ(textColor(L"One"), RGBOPAQUE(0xFF, 0, 0));
    EXPECT_EQ(textColor(L"Two"), RGBOPAQUE(0, 0xFF, 0));
    // Icon 2 of the four-state strip, in the first row.
    bool icon = false;
    bool panelSkin = false;
    for (const SDrawOp& op : ops) {
        if (op.kind != SDrawOp::Kind::Bitmap) continue;
        // With cells 10 wide, icon 2 of the strip starts at x 20; the op must also land inside row
        // 0, where the item naming icon 2 sits.
        if (op.src == CRect(20, 0, 30, 10) && rows[0].PtInRect(op.rect.CenterPoint())) icon = true;
        // A bitmap drawn from the window's origin is taken as the panel skin.
        if (op.rect.left == 0 && op.rect.top == 0) panelSkin = true;
    }
    EXPECT_TRUE(icon);
    EXPECT_TRUE(panelSkin);
}

TEST_F(MenuTest, SubMenuOpensOnHoverAfterTheDelay) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_nav"));
    // Position 4 of menu_nav is the sub-menu item; hovering it only starts the delay timer.
    const UINT result =
        Track(menu, TPM_RETURNCMD,
              {[&] { return Hover(0, 4); },
               [&] {
                   EXPECT_EQ(Highlight(0), 4);
                   EXPECT_EQ(timers.Running(), 1u);
                   // One millisecond short of the delay nothing opens; the last millisecond fires
                   // the timer and adds level 1.
                   timers.Advance(kMenuSubMenuDelayMs - 1);
                   EXPECT_EQ(Levels(), 1u);
                   timers.Advance(1);
                   EXPECT_EQ(Levels(), 2u);
                   EXPECT_EQ(Highlight(1), -1);  // opened by the pointer: nothing lit yet
                   return true;
               },
               // Passing over another item of the first level on the way does not
               // close the sub-menu once the pointer arrives there.
               [&] { return Hover(0, 5); }, [&] { return Hover(1, 0); },
               [&] {
                   // Moving across row 5 to the sub-menu within the delay leaves it open even
                   // after twice the delay, and the parent's highlight returns to 4.
                   timers.Advance(kMenuSubMenuDelayMs * 2);
                   EXPECT_EQ(Levels(), 2u);
                   EXPECT_EQ(Highlight(0), 4);
                   return true;
               },
               // Resting on another item of the first level closes it.
               [&] { return Hover(0, 3); },
               [&] {
                   // Resting on row 3 for the full delay closes the sub-menu.
                   timers.Advance(kMenuSubMenuDelayMs);
                   EXPECT_EQ(Levels(), 1u);
                   return true;
               },
               // A click opens it at once; an item there chooses.
               [&] { return ClickItem(0, 4); }, [&] { return Levels() == 2u && ClickItem(1, 2); }});
    // The click opens level 1 without waiting; its position 2 is id 203.
    EXPECT_EQ(result, 203u);
}

TEST_F(MenuTest, SubMenuKeysRightLeftEsc) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_nav"));
    // End lights 5, Up lights 4, the sub-menu item, and Right opens it.
    const UINT result = Track(menu, TPM_RETURNCMD,
                              {[&] { return Key(VK_END) && Key(VK_UP) && Key(VK_RIGHT); },
                               [&] {
                                   EXPECT_EQ(Levels(), 2u);
                                   EXPECT_EQ(Highlight(1), 0);  // opened by keys: first lit
                                   return Key(VK_DOWN);
                               },
                               [&] {
                                   EXPECT_EQ(Highlight(1), 2);  // "Inner off" skipped
                                   return Key(VK_LEFT);
                               },
                               [&] {
                                   EXPECT_EQ(Levels(), 1u);
                                   EXPECT_EQ(Highlight(0), 4);
                                   return Key(VK_RETURN);  // opens it again
                               },
                               [&] {
                                   EXPECT_EQ(Levels(), 2u);
                                   return Key(VK_ESCAPE);  // closes only the sub-menu
                               },
                               [&] {
                                   EXPECT_EQ(Levels(), 1u);
                                   // Right opens the sub-menu again with its first row lit, so
                                   // Return chooses id 201.
                                   return Key(VK_RIGHT) && Key(VK_RETURN);
                               }});
    EXPECT_EQ(result, 201u);
}

TEST_F(MenuTest, PlacedInsideTheWorkAreaOfThePointsScreen) {
    // Two screens side by side; each work area leaves a bottom panel.
    ScreenInfo left;
    // Screen rectangles and work areas differ at the bottom: the left work area ends at 1040, the
    // right at 1000.
    left.rect = CRect(0, 0, 1920, 1080);
    left.workArea = CRect(0, 0, 1920, 1040);
    left.primary = true;
    ScreenInfo right;
    right.rect = CRect(1920, 0, 3840, 1080);
    right.workArea = CRect(1920, 0, 3840, 1000);
    SFakeScreens two({left, right});
    // Swaps in the two fake screens; the previous service is restored at the end of the test.
    IScreenService* previous = SetScreenService(&two);

    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    struct Case {
        const char* what;
        CPoint at;
        UINT flags;
        // Which corner of the menu is at the point.
        bool rightEdge;
        bool bottomEdge;
    };
    // Near the right or bottom edge the menu flips so that corner sits on the point;
    // TPM_RIGHTALIGN and TPM_BOTTOMALIGN with no room on that side flip back to the top-left
    // corner.
    const Case cases[] = {
        {"room everywhere", {100, 100}, 0, false, false},
        {"right edge", {1900, 100}, 0, true, false},
        {"bottom edge", {100, 1030}, 0, false, true},
        {"corner", {1900, 1030}, 0, true, true},
        {"right aligned at the left edge", {5, 500}, TPM_RIGHTALIGN, false, false},
        {"bottom aligned at the top", {500, 5}, TPM_BOTTOMALIGN, false, false},
        {"second screen's corner", {3830, 990}, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRect placed;
        Track(menu, 0, {[&] {
                  placed = LevelRect(0);
                  return Key(VK_ESCAPE);
              }},
              c.at);
        ASSERT_FALSE(placed.IsRectEmpty());
        // The flag chooses which edge must sit exactly on the point's coordinate.
        EXPECT_EQ(c.rightEdge ? placed.right : placed.left, c.at.x);
        EXPECT_EQ(c.bottomEdge ? placed.bottom : placed.top, c.at.y);
        ScreenInfo screen;
        // The rectangle must lie wholly inside the work area of the screen nearest the point: its
        // intersection with the work area is itself.
        ASSERT_TRUE(NearestScreen(two.GetScreens(), CRect(c.at, CSize(1, 1)), screen));
        EXPECT_EQ(placed & screen.workArea, placed);
    }

    // A sub-menu without room on the right opens on the left of its parent.
    CRect parent;
    CRect sub;
    // At 1700 the root ends near the left screen's right edge, so its sub-menu at position 5 has
    // no room on the right.
    Track(menu, 0,
          {[&] { return ClickItem(0, 5); },
           [&] {
               if (Levels() < 2) return false;
               parent = LevelRect(0);
               sub = LevelRect(1);
               // The first Escape closes only the sub-menu, the second the root.
               return Key(VK_ESCAPE) && Key(VK_ESCAPE);
           }},
          CPoint(1700, 200));
    EXPECT_LT(sub.left, parent.left);
    // The sub-menu ends at most 2 past the parent's left edge, allowing a small overlap, and stays
    // on the left screen.
    EXPECT_LE(sub.right, parent.left + 2);
    EXPECT_LE(sub.right, 1920);
    SetScreenService(previous);
}

TEST_F(MenuTest, TextsAreTranslatedInTheMenusContext) {
    SXmlDoc doc;
    // The context name menu_test matches the translation context the menu reports, so only that
    // context's entries apply.
    ASSERT_TRUE(doc.LoadString(
        L"<language name='en' guid='menu-test'><context name='menu_test'>"
        L"<message><source>通用设置</source><translation>Preferences</translation></message>"
        L"</context></language>"));
    SAutoRefPtr<ITranslatorMgr> mgr = CreateTranslatorMgr();
    SAutoRefPtr<ITranslator> pack = mgr->CreateTranslator();
    ASSERT_TRUE(pack->Load(doc.RootElement()));
    mgr->InstallTranslator(pack);
    // Installed for the app, so the menu's texts are looked up while it paints.
    app->SetTranslator(mgr);

    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    std::vector<std::wstring> texts;
    Track(menu, 0, {[&] {
              backend.PaintAll();
              // Texts in drawing order; the first two are rows 0 and 1.
              texts = backend.Native(Level(0))->Buffer().Texts();
              return Key(VK_ESCAPE);
          }});
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], L"Preferences");
    EXPECT_EQ(texts[1], L"软件教程");  // no entry: as written
    // Removed again so later tests draw untranslated texts.
    app->SetTranslator(nullptr);
}

TEST_F(MenuTest, HighlightAndDisabledLook) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    std::vector<SDrawOp> ops;
    CRect row;
    // Hovering row 1 lights it; the paint then holds both lit and normal rows.
    Track(menu, 0,
          {[&] { return Hover(0, 1); },
           [&] {
               backend.PaintAll();
               ops = backend.Native(Level(0))->Buffer().Ops();
               row = View(0)->GetItemRect(1);
               return Key(VK_ESCAPE);
           }});
    bool lit = false;
    COLORREF disabledColor = 0;
    COLORREF normalColor = 0;
    for (const SDrawOp& op : ops) {
        // The lit row is drawn as a round-rect fill covering exactly its rectangle.
        if (op.kind == SDrawOp::Kind::FillRoundRect && op.rect == row) lit = true;
        // Row 4 is the grayed item; its text colour is compared with the enabled Cancel row.
        if (op.kind == SDrawOp::Kind::Text && op.text == L"问题反馈") disabledColor = op.color;
        if (op.kind == SDrawOp::Kind::Text && op.text == L"Cancel") normalColor = op.color;
    }
    EXPECT_TRUE(lit);
    EXPECT_NE(disabledColor, 0u);
    // A grayed item's text must be drawn, and in a colour other than the normal one.
    EXPECT_NE(disabledColor, normalColor);
}

TEST_F(MenuTest, SizesFollowTheScale) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_nav"));
    CSize sizes[2];
    const int scales[] = {100, 200};
    for (int i = 0; i < 2; ++i) {
        kittest::ModalScript script;
        script.Then([&, i] {
            sizes[i] = LevelRect(0).Size();
            return Key(VK_ESCAPE);
        });
        script.Start();
        // The fifth argument is the scale: 100 first, then 200.
        menu.TrackPopupMenu(0, 10, 10, owner.GetHwnd(), scales[i]);
        ASSERT_TRUE(script.Finished());
    }
    // Five rows of 30 and one separator of 10, plus the panel's border and
    // inset (1 + 4 at each end).
    EXPECT_EQ(sizes[0].cy, 5 * 30 + 10 + 2 * 5);
    // At 200 rows are 60 and the separator 20, but each end grows only from 5 to 9: 300 + 20 + 18
    // = 338.
    EXPECT_EQ(sizes[1].cy, 5 * 60 + 20 + 2 * 9);
}

}  // namespace
