// The caption and bottom bars in a reduced main window over the Qt backend
// on the offscreen platform, with the program's resources, English packs and
// global definitions: input goes through the window system and the kit's
// hit test, links go to a recording link service. The offline side.

#include "app/lang/tr.h"
#include "tests/mainui/bars/bars_fixture.h"
#include "uiext/tip/dlg_tip_china.h"

namespace {

using namespace barstest;

// What the service would say about versions.
class VersionInfo : public orvan::IUserProductInfo, public orvan::IUserLocalInfo {
public:
    // One object answers as both product and local info, and the cases set its public fields. The
    // running version is fixed at 267 and compared against latest.
    virtual ~VersionInfo() = default;
    std::wstring latest;
    std::wstring forceUpdate;
    std::wstring configFailure;  // empty: the service answered

    std::wstring GetLatestVersionCode() override { return latest; }
    bool IsAccountEnabled() override { return false; }
    std::wstring GetWebPageUrl() override { return {}; }
    void SetWebPageUrl(const wchar_t*) override {}
    bool IsAdEnabled() override { return false; }
    std::wstring GetLogSwitch() override { return {}; }
    // Only the ForceUpdate key has a value; every other key reads empty.
    std::wstring GetServerValue(const wchar_t* key) override {
        return std::wstring(key) == L"ForceUpdate" ? forceUpdate : std::wstring();
    }
    bool ConfirmStart(uintptr_t) override { return true; }
    std::wstring GetConfigFailure() override { return configFailure; }
    std::wstring GetVersionCode() override { return L"267"; }
    std::wstring GetVersionInfo() override { return L"v2.6.7"; }
    std::wstring GetMachineCode() override { return L"m"; }
};

TEST_F(BarsQt, CaptionShowsTheTitleAndTheLoggedOutStateAndRegistersTheMainWindow) {
    struct Case {
        const char* name;
        bool accountEnabled;
        bool signVisible;
    };
    const Case kCases[] = {
        {"account service off: no login", false, false},
        {"account service on, nobody logged in", true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CaptionValues values;
        values.accountEnabled = c.accountEnabled;
        // No account service is passed, so the sign button's visibility follows accountEnabled in
        // the values alone.
        BarsHost& main = Open(values);
        EXPECT_EQ(host->FindChildByName(L"text_title")->GetWindowText(),
                  L"Fernhollow Video Compressor");
        EXPECT_EQ(main.GetWindowText(), L"Fernhollow Video Compressor");
        EXPECT_EQ(Visible(L"btn_sign"), c.signVisible);
        EXPECT_FALSE(Visible(L"img_head")) << "no avatar without a user";
        if (c.signVisible) {
            EXPECT_EQ(host->FindChildByName(L"btn_sign")->GetWindowText(), L"Login");
            EXPECT_EQ(host->FindChildByName(L"btn_sign")->GetToolTipText(), L"Click here to login");
        }
        const std::vector<HWND> windows = CMgrDlgRecall::Instance().GetWindows();
        // The main window registers itself, and it is the window that dialogs disable while they
        // are up.
        EXPECT_EQ(windows, std::vector<HWND>{main.GetHwnd()}) << "dialogs disable the main window";

        // A login click offline changes nothing and reaches no one.
        if (c.signVisible) Click(main.GetHwnd(), Centre(L"btn_sign"));
        ProcessPending();
        EXPECT_TRUE(shell.calls.empty());
        EXPECT_TRUE(main.commands.empty());

        // The registration goes with the handler, whether or not the window
        // went first.
        if (c.accountEnabled) {
            main.DestroyWindow();
            main.caption.reset();
            main.bottom.reset();
        } else {
            main.Detach();
            main.DestroyWindow();
        }
        EXPECT_TRUE(CMgrDlgRecall::Instance().GetWindows().empty());
        host.reset();
    }
}

TEST_F(BarsQt, WindowButtonsChangeTheSizeStateAndSwapMaximiseAndRestore) {
    BarsHost& main = Open();
    const HWND hwnd = main.GetHwnd();
    EXPECT_TRUE(Visible(L"btn_max"));
    EXPECT_FALSE(Visible(L"btn_restore"));

    struct Step {
        const wchar_t* button;
        bool zoomed;
        bool iconic;
        bool maxShown;
    };
    const Step kSteps[] = {
        {L"btn_max", true, false, false}, {L"btn_restore", false, false, true},
        {L"btn_max", true, false, false}, {L"btn_restore", false, false, true},
        {L"btn_min", false, true, true},  // minimised keeps what it showed
    };
    // Maximise and restore alternate twice, then minimise; while minimised the restore button
    // stays hidden as before.
    for (const Step& s : kSteps) {
        SCOPED_TRACE(platform::WideToUtf8(s.button));
        ASSERT_TRUE(Visible(s.button));
        Click(hwnd, Centre(s.button));
        // Waits for the window system to apply the new state; != FALSE turns the BOOL results into
        // bool.
        EXPECT_TRUE(ProcessUntil([&] {
            return (main.IsZoomed() != FALSE) == s.zoomed && (main.IsIconic() != FALSE) == s.iconic;
        }));
        EXPECT_EQ(Visible(L"btn_max"), s.maxShown);
        EXPECT_EQ(Visible(L"btn_restore"), !s.maxShown);
    }
    EXPECT_TRUE(main.commands.empty()) << "the size buttons send no commands";
    EXPECT_EQ(main.closeRequests, 0);
}

// A double click on the caption's free space maximises the window and the
// next one restores it, with the size buttons in step.
TEST_F(BarsQt, TipButtonsAreAsWideAsTheirTranslatedTexts) {
    struct Case {
        const char* what;
        const wchar_t* okText;
        const wchar_t* noText;  // empty: no such button
    };
    const Case kCases[] = {
        {"account error", L"重新登录", L"取消"},
        {"disk space", L"更换到推荐目录", L"继续处理"},
        {"update", L"更新", L"取消"},
        {"notice", L"确定", L""},
    };
    // 192 dpi gives a scale of 192 * 100 / 96 = 200, 96 dpi gives 100; each dpi gets its own large
    // screen for the inner loop.
    for (const int dpi : {96, 192}) {
        const FixedScreens screens(
            {ScreenInfo{L"one", CRect(0, 0, 3840, 2160), CRect(0, 0, 3840, 2120), dpi, true}});
        const int scale = dpi * 100 / 96;
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << scale << " %");
            // An empty noText leaves the cancel button out, and the loop below skips it as hidden.
            SDlgTipChina tip(Tr(L"提示"), Tr(c.okText), *c.noText ? Tr(c.noText) : L"");
            tip.AddLine(Tr(L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至"));
            ASSERT_TRUE(tip.CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
            // The bare tip gets its init message by hand, then is shown and ProcessPending lets
            // its layout run before measuring.
            tip.SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(tip.GetHwnd()));
            tip.ShowWindow(SW_SHOWNORMAL);
            ProcessPending();
            ASSERT_EQ(tip.GetScale(), scale);
            // The window's size at the origin, to compare with button rectangles in the tip's own
            // coordinates.
            const CRect client(CPoint(0, 0), tip.GetWindowRect().Size());
            CRect previous;
            // The cancel button is checked before OK; previous starts empty, so the first overlap
            // check always passes, and a skipped hidden button leaves previous as it was.
            for (const wchar_t* name : {L"btn_no", L"btn_ok"}) {
                SWindow* button = tip.FindChildByName(name);
                ASSERT_NE(button, nullptr);
                if (!button->IsVisible(TRUE)) continue;
                const CRect rect = button->GetWindowRect();
                // The text and the button's padding, measured in its font.
                EXPECT_LE(button->GetDesiredSize(-1, -1).cx, rect.Width())
                    << platform::WideToUtf8(button->GetWindowText());
                // The layout's 76 scaled: 76 at 100 % and 152 at 200 %.
                EXPECT_GE(rect.Width(), 76 * scale / 100) << "never narrower than the layout's";
                EXPECT_EQ(rect & client, rect) << "inside the window";
                EXPECT_TRUE((rect & previous).IsRectEmpty()) << "the buttons do not overlap";
                previous = rect;
            }
            tip.DestroyWindow();
        }
    }
}

TEST_F(BarsQt, DoubleClickOnTheCaptionMaximisesAndRestores) {
    BarsHost& main = Open();
    const HWND hwnd = main.GetHwnd();
    // Half the client width at 20 down is taken as caption space with no control under it.
    const CPoint freeSpace(main.GetClientRect().Width() / 2, 20);
    for (const bool zoomed : {true, false}) {
        SCOPED_TRACE(zoomed ? "maximise" : "restore");
        DoubleClick(hwnd, freeSpace);
        EXPECT_TRUE(ProcessUntil([&] { return (main.IsZoomed() != FALSE) == zoomed; }));
        EXPECT_EQ(Visible(L"btn_max"), !zoomed);
        EXPECT_EQ(Visible(L"btn_restore"), zoomed);
    }
    EXPECT_EQ(main.closeRequests, 0);
}

TEST_F(BarsQt, MenuOpensBelowItsButtonAndEachItemReachesItsHandler) {
    CaptionValues values;
    values.helpUrl = L"https://svc.example/guide";
    values.defaultHelpUrl = L"https://fh.example/help";
    BarsHost& main = Open(values);
    const HWND hwnd = main.GetHwnd();

    struct Case {
        const char* name;
        int row;
        UINT id;
        std::vector<std::wstring> urls;
        std::vector<bool> updateChecks;
    };
    // Rows 0, 1 and 2 carry ids 1, 4 and 7: the guide opens the service's helpUrl over the
    // default, the update check runs with tellLatest true, and only id 7 goes on to the main
    // window.
    const Case kCases[] = {
        {"Software Guide", 0, 1, {L"https://svc.example/guide"}, {}},
        {"Check for Updates", 1, 4, {}, {true}},
        {"Preferences: the main window's", 2, 7, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        shell.calls.clear();
        main.commands.clear();
        main.updateChecks.clear();
        std::vector<std::wstring> texts;
        CRect menuRect;
        const ModalOutcome outcome = RunModal(
            [&] {
                Click(hwnd, Centre(L"btn_menu"));
                return 0;
            },
            [&] {
                ASSERT_EQ(GetOpenMenuWindows().size(), 1u);
                const HWND popup = GetOpenMenuWindows()[0];
                SMenuExView* view = GetMenuView(popup);
                ASSERT_NE(view, nullptr);
                menuRect = SHostWnd::FromHwnd(popup)->GetWindowRect();
                // The item's rectangle is in the popup's coordinates, so the click goes to the
                // popup window.
                Click(popup, view->GetItemRect(c.row).CenterPoint());
            });
        ASSERT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        // Waits for any of the three effects, since each row leaves a different one.
        EXPECT_TRUE(ProcessUntil([&] {
            return !main.commands.empty() || !shell.calls.empty() || !main.updateChecks.empty();
        }));
        ProcessPending();

        const CRect button = host->FindChildByName(L"btn_menu")->GetWindowRect();
        // At scale 100 the popup opens 10 below the button's lower left corner, in screen
        // coordinates.
        EXPECT_EQ(menuRect.TopLeft(), main.ClientToScreen(CPoint(button.left, button.bottom + 10)));
        EXPECT_EQ(OpenedUrls(), c.urls);
        EXPECT_EQ(main.updateChecks, c.updateChecks);
        // The caption keeps its own commands; the rest goes on to the main window.
        EXPECT_EQ(main.commands, c.id == 7 ? std::vector<UINT>{7} : std::vector<UINT>{});
        EXPECT_EQ(main.closeRequests, 0);
    }

    // The drop below the button grows with the window's scale; Esc sends nothing.
    main.SetScale(200);
    ProcessPending();
    main.commands.clear();
    CRect menuRect;
    const ModalOutcome outcome = RunModal(
        [&] {
            Click(hwnd, Centre(L"btn_menu"));
            return 0;
        },
        [&] {
            ASSERT_EQ(GetOpenMenuWindows().size(), 1u);
            menuRect = SHostWnd::FromHwnd(GetOpenMenuWindows()[0])->GetWindowRect();
            // Esc goes to the main window and closes the menu with no command.
            KeyClick(hwnd, Qt::Key_Escape);
        });
    ASSERT_TRUE(outcome.scriptRan);
    ProcessPending();
    const CRect button = host->FindChildByName(L"btn_menu")->GetWindowRect();
    EXPECT_EQ(menuRect.TopLeft(), main.ClientToScreen(CPoint(button.left, button.bottom + 20)));
    EXPECT_TRUE(main.commands.empty());
}

TEST_F(BarsQt, CaptionCommandsOpenTheGuideOrCheckForUpdates) {
    struct Case {
        const char* name;
        std::wstring helpUrl;
        std::wstring defaultHelpUrl;
        WPARAM wParam;
        bool updaterStarts;
        std::vector<std::wstring> urls;
        int updateChecks;
        int closeRequests;
    };
    // wParam 1 opens the guide and 4 runs the update check; MAKEWPARAM(1, 1) sets the high word to
    // 1, which marks the command as not from a menu, so it is ignored.
    const Case kCases[] = {
        {"guide from the service",
         L"https://svc.example/g",
         L"https://fh.example/h",
         1,
         false,
         {L"https://svc.example/g"},
         0,
         0},
        {"no service value: the configured guide",
         L"",
         L"https://fh.example/h",
         1,
         false,
         {L"https://fh.example/h"},
         0,
         0},
        {"no address at all: nothing opens", L"", L"", 1, false, {}, 0, 0},
        {"not a web address: refused",
         L"file:///etc/passwd",
         L"https://fh.example/h",
         1,
         false,
         {L"file:///etc/passwd"},
         0,
         0},
        {"not from a menu: ignored",
         L"https://svc.example/g",
         L"",
         MAKEWPARAM(1, 1),
         false,
         {},
         0,
         0},
        {"update check, nothing newer", L"", L"", 4, false, {}, 1, 0},
        {"update check started the updater: the window closes", L"", L"", 4, true, {}, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CaptionValues values;
        values.helpUrl = c.helpUrl;
        values.defaultHelpUrl = c.defaultHelpUrl;
        BarsHost& main = Open(values);
        main.updaterStarts = c.updaterStarts;
        shell.calls.clear();
        main.SendMessage(WM_COMMAND, c.wParam, 0);
        ProcessPending();
        EXPECT_EQ(OpenedUrls(), c.urls);
        if (!c.urls.empty()) {
            EXPECT_EQ(shell.calls.back().accepted, c.urls.front().rfind(L"https://", 0) == 0);
        }
        EXPECT_EQ(static_cast<int>(main.updateChecks.size()), c.updateChecks);
        EXPECT_EQ(main.closeRequests, c.closeRequests);
        main.Detach();
        main.DestroyWindow();
        host.reset();
    }
}

TEST_F(BarsQt, UpdateCheckFromTheMenuAsksInTipDialogsAndClosesForTheUpdater) {
    struct Case {
        const char* name;
        std::wstring latest;
        std::wstring force;
        const wchar_t* answer;  // the button clicked; "btn_close" is the close box
        std::wstring line;
        bool cancelShown;
        bool launched;
        std::wstring configFailure = {};
    };
    const std::wstring kAsk =
        L"A new version is detected, Do you want to close the software and update it?";
    const std::wstring kLatest = L"It is currently the latest version!";
    // Cases cover a missing version, a failed service with an older or newer cached version,
    // numeric rather than text comparison, declining and accepting, and a forced update where even
    // the close box updates.
    const Case kCases[] = {
        // Without the service's word there is no "latest".
        {"the service named no version", L"", L"", L"btn_ok",
         L"Could not check for updates: the service named no current version", false, false},
        {"no answer, an older cached version", L"267", L"", L"btn_ok",
         L"Could not check for updates: Could not connect to server", false, false,
         L"Could not connect to server"},
        {"no answer, a newer cached version", L"268", L"", L"btn_no", kAsk, true, false,
         L"Could not connect to server"},
        {"older as a number", L"3", L"", L"btn_ok", kLatest, false, false},
        {"newer, declined", L"268", L"", L"btn_no", kAsk, true, false},
        {"newer, accepted", L"2600", L"", L"btn_ok", kAsk, true, true},
        {"forced: closing the box still updates", L"268", L"1", L"btn_close", kAsk, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BarsHost& main = Open();
        VersionInfo versions;
        versions.latest = c.latest;
        versions.forceUpdate = c.force;
        versions.configFailure = c.configFailure;
        STipUpdatePrompt prompt;
        std::vector<std::string> launches;
        UpdateCheckEnv env;
        env.product = &versions;
        env.local = &versions;
        env.prompt = &prompt;
        // The launcher is expected to receive the updater next to this path:
        // /opt/fh/FHVideoCompressor gives /opt/fh/VoUp.
        env.exePath = "/opt/fh/FHVideoCompressor";
        env.launcher = [&](const std::string& path, const std::vector<std::string>&) {
            launches.push_back(path);
            return 0;
        };
        // Replaces the host's recorder with the real check, so the real tip prompt and launcher
        // run.
        main.caption->SetUpdateCheck(MakeUpdateCheck(env, L"https://api.example/"));

        std::wstring title;
        std::vector<std::wstring> lines;
        bool cancelShown = false;
        bool mainDisabled = false;
        const ModalOutcome outcome = RunModal(
            [&] {
                main.SendMessage(WM_COMMAND, kBarCmdCheckUpdate, 0);
                return 0;
            },
            [&] {
                const HWND dlg = CMgrDlgRecall::Instance().GetOwnerWindow();
                const SHostWnd* tip = SHostWnd::FromHwnd(dlg);
                ASSERT_NE(tip, nullptr);
                ASSERT_NE(dlg, main.GetHwnd());
                title = tip->FindChildByName(L"title_name")->GetWindowText();
                lines = TipLines(*tip);
                cancelShown = tip->FindChildByName(L"btn_no")->IsVisible(TRUE);
                // Read while the tip is up: the main window must be disabled until the answer
                // comes.
                mainDisabled = !HostWidget(main.GetHwnd())->isEnabled();
                Click(dlg, tip->FindChildByName(c.answer)->GetWindowRect().CenterPoint());
            });
        ASSERT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
        EXPECT_EQ(title, L"Tips");
        EXPECT_EQ(lines, std::vector<std::wstring>{c.line});
        EXPECT_EQ(cancelShown, c.cancelShown);
        EXPECT_TRUE(mainDisabled) << "the main window waits for the answer";
        EXPECT_EQ(launches, c.launched ? std::vector<std::string>{"/opt/fh/VoUp"}
                                       : std::vector<std::string>{});
        // A launch is followed by one close request and no launch by none.
        EXPECT_EQ(main.closeRequests, c.launched ? 1 : 0) << "the updater needs the program gone";
        main.Detach();
        main.DestroyWindow();
        host.reset();
    }
}

TEST_F(BarsQt, BottomShowsTheVersionAndTheUpdateButtonOnlyForANewerNumber) {
    BarsHost& main = Open();
    EXPECT_EQ(host->FindChildByName(L"version")->GetWindowText(), L"Version: v2.6.7");
    EXPECT_FALSE(Visible(L"btn_update"));
    EXPECT_FALSE(Visible(L"ui_ad")) << "no advertisement in this variant";

    struct Case {
        const wchar_t* latest;
        bool shown;
    };
    // Only a plain number greater than 267 shows the button: text order, signs, letters, an empty
    // value and over-long codes do not count.
    const Case kCases[] = {
        {L"268", true},
        {L"267", false},
        {L"266", false},
        {L"3", false},    // sorts after "267" as text, smaller as a number
        {L"2600", true},  // sorts before "267" as text, larger as a number
        {L"1000", true},
        {L"", false},
        {L"26a", false},
        {L"-300", false},
        {L"99999999999999999999", false},  // too long to be a version code
        {L"300", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(platform::WideToUtf8(c.latest));
        BottomValues values;
        values.latestVersionCode = c.latest;
        main.bottom->SetValues(values);
        EXPECT_EQ(Visible(L"btn_update"), c.shown);
    }
    // Switching the check off hides the button even though the last value, 300, is newer.
    main.bottom->SetUpdateCheckEnabled(false);
    EXPECT_FALSE(Visible(L"btn_update")) << "switched off";
    main.bottom->SetUpdateCheckEnabled(true);

    // A click asks the main window for the update check, which the caption runs.
    ASSERT_TRUE(Visible(L"btn_update"));
    // The click ends in one update check with tellLatest true and sends the main window no
    // command.
    Click(main.GetHwnd(), Centre(L"btn_update"));
    EXPECT_TRUE(ProcessUntil([&] { return !main.updateChecks.empty(); }));
    EXPECT_EQ(main.updateChecks, std::vector<bool>{true});
    EXPECT_TRUE(main.commands.empty()) << "the caption took it";
}

TEST_F(BarsQt, BottomLinksOpenTheServicePagesOrTheConfiguredOnes) {
    struct Case {
        const char* name;
        const wchar_t* button;
        BottomValues values;
        std::vector<std::wstring> urls;
    };
    // A page the service gave wins over the configured one, the configured one is used without it,
    // and with neither nothing opens.
    const Case kCases[] = {
        {"web site from the service",
         L"btn_web",
         {.webPageUrl = L"https://svc.example/p", .defaultWebPageUrl = L"https://fh.example/"},
         {L"https://svc.example/p"}},
        {"web site configured",
         L"btn_web",
         {.defaultWebPageUrl = L"https://fh.example/"},
         {L"https://fh.example/"}},
        {"customer service from the service",
         L"btn_customer",
         {.customerServiceUrl = L"https://svc.example/kf",
          .defaultCustomerServiceUrl = L"https://fh.example/support"},
         {L"https://svc.example/kf"}},
        {"customer service configured",
         L"btn_customer",
         {.defaultCustomerServiceUrl = L"https://fh.example/support"},
         {L"https://fh.example/support"}},
        {"no address: nothing opens", L"btn_customer", {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BarsHost& main = Open({}, c.values);
        shell.calls.clear();
        Click(main.GetHwnd(), Centre(c.button));
        ProcessPending();
        EXPECT_EQ(OpenedUrls(), c.urls);
        EXPECT_TRUE(main.commands.empty());
        EXPECT_EQ(main.closeRequests, 0);
        main.Detach();
        main.DestroyWindow();
        host.reset();
    }
    // The failure list's link calls the same.
    BottomValues values;
    values.defaultCustomerServiceUrl = L"https://fh.example/support";
    BarsHost& main = Open({}, values);
    shell.calls.clear();
    // Called directly, it takes the same configured address as the button.
    main.bottom->ContactCustomerService();
    EXPECT_EQ(OpenedUrls(), std::vector<std::wstring>{L"https://fh.example/support"});

    // The buttons outlive their handler: a click then reaches nobody.
    main.Detach();
    shell.calls.clear();
    Click(main.GetHwnd(), Centre(L"btn_customer"));
    Click(main.GetHwnd(), Centre(L"btn_menu"));
    ProcessPending();
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(GetOpenMenuWindows().empty());
}

}  // namespace
