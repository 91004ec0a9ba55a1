// The caption and bottom bars in a reduced main window over the Qt backend
// on the offscreen platform, with the program's resources, English packs and
// global definitions: input goes through the window system and the kit's
// hit test, links go to a recording link service.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/uidefs/program_translation.h"
#include "app/uidefs/ui_def_loader.h"
#include "app/uidefs/ui_tables.h"
#include "extlibs/orvan/user_export.h"
#include "kit/app/application.h"
#include "kit/app/style_pool_mgr.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/menu/smenu_ex_popup.h"
#include "kit/qt/qt_backend.h"
#include "kit/skin/skin_pool.h"
#include "kit/svc/svc_doubles.h"
#include "mainui/bars/part_bottom.h"
#include "mainui/bars/part_caption.h"
#include "mainui/bars/update_prompt.h"
#include "mainui/bars/window_buttons.h"
#include "platform/utf.h"
#include "tests/kit/qt/qt_test_support.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/image/simage_wnd_ex.h"
#include "uiext/part/register_part.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);
KIT_DECLARE_EMBEDDED_FILES(MainuiBarsTestResources);

namespace {

using namespace kit;
using namespace kittest::qt;
using namespace mainui;

// The main window as far as the bars see it: it attaches them the way the
// program does, runs the size buttons from its event map, keeps them in step
// at WM_SIZE and records the commands and close requests that reach it.
class BarsHost : public SDlgBaseWnd {
public:
    BarsHost() : SDlgBaseWnd(L"LAYOUT:XML_BARS_HOST") {}

    void Attach(const CaptionValues& captionValues, const BottomValues& bottomValues) {
        m_captionPart = FindChildByName2<SCtrlPart>(L"part_caption");
        m_bottomPart = FindChildByName2<SCtrlPart>(L"part_bottom");
        ASSERT_NE(m_captionPart, nullptr);
        ASSERT_NE(m_bottomPart, nullptr);
        AddPart(m_captionPart);
        AddPart(m_bottomPart);
        caption = std::make_unique<SPartCaptionOvs>(this, m_captionPart);
        bottom = std::make_unique<SPartBottomOvs>(this, m_bottomPart);
        m_captionPart->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_caption_ovs, FALSE);
        m_bottomPart->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_bottom_ovs, FALSE);
        caption->SetMenuResource(UiRes().SMENUEX.menu_caption_ovs);
        caption->SetValues(captionValues);
        caption->SetUpdateCheck([this](bool tellLatest) {
            updateChecks.push_back(tellLatest);
            return updaterStarts;
        });
        bottom->SetValues(bottomValues);
        m_captionPart->SetPartHandler(caption.get());
        m_bottomPart->SetPartHandler(bottom.get());
    }
    void Detach() {
        if (m_captionPart) m_captionPart->SetPartHandler(nullptr);
        if (m_bottomPart) m_bottomPart->SetPartHandler(nullptr);
        caption.reset();
        bottom.reset();
    }

    std::unique_ptr<SPartCaptionOvs> caption;
    std::unique_ptr<SPartBottomOvs> bottom;
    std::vector<UINT> commands;      // WM_COMMAND ids after the parts had them
    std::vector<bool> updateChecks;  // tellLatest of each update check
    bool updaterStarts = false;
    int closeRequests = 0;

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_min", OnMin)
        EVENT_NAME_COMMAND(L"btn_max", OnMax)
        EVENT_NAME_COMMAND(L"btn_restore", OnRestore)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(BarsHost)
        MSG_WM_SIZE(OnSize)
        MSG_WM_CLOSE(OnClose)
        CHAIN_MSG_MAP(SDlgBaseWnd)
        MESSAGE_HANDLER_EX(WM_COMMAND, OnCommand)
    END_MSG_MAP()
    // clang-format on

private:
    void OnMin() { RunSizeButton(*this, L"btn_min"); }
    void OnMax() { RunSizeButton(*this, L"btn_max"); }
    void OnRestore() { RunSizeButton(*this, L"btn_restore"); }
    void OnSize(UINT kind, CSize) {
        SyncSizeButtons(m_captionPart, kind);
        SetMsgHandled(FALSE);
    }
    void OnClose() { ++closeRequests; }
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM) {
        commands.push_back(LOWORD(wParam));
        return 0;
    }

    SCtrlPart* m_captionPart = nullptr;
    SCtrlPart* m_bottomPart = nullptr;
};

// What the service would say about versions.
class VersionInfo : public orvan::IUserProductInfo, public orvan::IUserLocalInfo {
public:
    virtual ~VersionInfo() = default;
    std::wstring latest;
    std::wstring forceUpdate;

    std::wstring GetLatestVersionCode() override { return latest; }
    bool IsAccountEnabled() override { return false; }
    std::wstring GetWebPageUrl() override { return {}; }
    void SetWebPageUrl(const wchar_t*) override {}
    bool IsAdEnabled() override { return false; }
    std::wstring GetLogSwitch() override { return {}; }
    std::wstring GetServerValue(const wchar_t* key) override {
        return std::wstring(key) == L"ForceUpdate" ? forceUpdate : std::wstring();
    }
    bool ConfirmStart(uintptr_t) override { return true; }
    std::wstring GetVersionCode() override { return L"267"; }
    std::wstring GetVersionInfo() override { return L"v2.6.7"; }
    std::wstring GetMachineCode() override { return L"m"; }
};

// The texts of the tip dialog's lines.
std::vector<std::wstring> TipLines(const SHostWnd& dlg) {
    std::vector<std::wstring> lines;
    const SWindow* box = dlg.FindChildByName(L"wnd_tip");
    std::function<void(const SWindow*)> walk = [&](const SWindow* w) {
        for (; w; w = w->GetNextSibling()) {
            if (!w->GetWindowText().empty()) lines.push_back(w->GetWindowText());
            walk(w->GetFirstChild());
        }
    };
    if (box) walk(box->GetFirstChild());
    return lines;
}

class BarsQt : public ::testing::Test {
protected:
    BarsQt()
        : m_previousUnit(SLayoutSize::GetDefaultUnit()),
          m_screens(
              {ScreenInfo{L"one", CRect(0, 0, 1920, 1080), CRect(0, 0, 1920, 1040), 96, true}}) {
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        SSkinPoolMgr::Instance().Reset();
        SStylePoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &FhResources(), L"MainClsFHVIDEOCOMPRESSOR");
        RegisterPartControls(*app);
        app->RegisterWindowClass<SImageWndEx>();
        app->InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), TRUE);
        m_program = CreateResProvider(RES_PE);
        m_program->Init(reinterpret_cast<WPARAM>(&FhResources()), 0);
        app->AddResProvider(m_program, UiRes().UIDEF.XML_INIT);
        m_translation = std::make_unique<ProgramTranslation>(&FhResources());
        LoadGlobalUiDefs(m_defs, app->GetInstance(), L"default");
        m_test = CreateResProvider(RES_PE);
        m_test->Init(reinterpret_cast<WPARAM>(&MainuiBarsTestResources()), 0);
        app->AddResProvider(m_test, nullptr);
    }
    ~BarsQt() override {
        if (host) {
            host->Detach();
            host->DestroyWindow();
            host.reset();
        }
        CMgrDlgRecall& registry = CMgrDlgRecall::Instance();
        const std::vector<HWND> windows = registry.GetWindows();
        for (const HWND window : windows) registry.RemoveWindow(window);
        ProcessPending();
        UnloadGlobalUiDefs(m_defs);
        m_translation.reset();
        app.reset();
        SSkinPoolMgr::Instance().Reset();
        SStylePoolMgr::Instance().Reset();
        ClearFontCache();
        SLayoutSize::SetDefaultUnit(m_previousUnit);
    }

    BarsHost& Open(const CaptionValues& captionValues = {}, const BottomValues& bottomValues = {}) {
        host = std::make_unique<BarsHost>();
        EXPECT_NE(host->Create(nullptr, 100, 100, 870, 200), nullptr);
        host->Attach(captionValues, bottomValues);
        host->ShowWindow(SW_SHOW);
        ProcessPending();
        return *host;
    }
    CPoint Centre(const wchar_t* name) const {
        const SWindow* w = host->FindChildByName(name);
        return w ? w->GetWindowRect().CenterPoint() : CPoint(-1, -1);
    }
    bool Visible(const wchar_t* name) const {
        const SWindow* w = host->FindChildByName(name);
        return w && w->IsVisible(TRUE);
    }
    std::vector<std::wstring> OpenedUrls() const {
        std::vector<std::wstring> urls;
        for (const SRecordingShell::Call& call : shell.calls) {
            if (call.kind == SRecordingShell::Call::Kind::Url) urls.push_back(call.target);
        }
        return urls;
    }

    std::unique_ptr<SApplication> app;
    std::unique_ptr<BarsHost> host;
    SRecordingShell shell;
    SScopedPlatformServices services{{.shell = &shell}};

private:
    LayoutUnit m_previousUnit;
    FixedScreens m_screens;
    SAutoRefPtr<IResProvider> m_program;
    SAutoRefPtr<IResProvider> m_test;
    std::unique_ptr<ProgramTranslation> m_translation;
    GlobalUiDefs m_defs;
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
    for (const Step& s : kSteps) {
        SCOPED_TRACE(platform::WideToUtf8(s.button));
        ASSERT_TRUE(Visible(s.button));
        Click(hwnd, Centre(s.button));
        EXPECT_TRUE(ProcessUntil([&] {
            return (main.IsZoomed() != FALSE) == s.zoomed && (main.IsIconic() != FALSE) == s.iconic;
        }));
        EXPECT_EQ(Visible(L"btn_max"), s.maxShown);
        EXPECT_EQ(Visible(L"btn_restore"), !s.maxShown);
    }
    EXPECT_TRUE(main.commands.empty()) << "the size buttons send no commands";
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
                Click(popup, view->GetItemRect(c.row).CenterPoint());
            });
        ASSERT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_TRUE(ProcessUntil([&] {
            return !main.commands.empty() || !shell.calls.empty() || !main.updateChecks.empty();
        }));
        ProcessPending();

        const CRect button = host->FindChildByName(L"btn_menu")->GetWindowRect();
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
    };
    const std::wstring kAsk =
        L"A new version is detected, Do you want to close the software and update it?";
    const std::wstring kLatest = L"It is currently the latest version!";
    const Case kCases[] = {
        {"nothing known", L"", L"", L"btn_ok", kLatest, false, false},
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
        STipUpdatePrompt prompt;
        std::vector<std::string> launches;
        UpdateCheckEnv env;
        env.product = &versions;
        env.local = &versions;
        env.prompt = &prompt;
        env.exePath = "/opt/fh/FHVideoCompressor";
        env.launcher = [&](const std::string& path, const std::vector<std::string>&) {
            launches.push_back(path);
            return 0;
        };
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
    main.bottom->SetUpdateCheckEnabled(false);
    EXPECT_FALSE(Visible(L"btn_update")) << "switched off";
    main.bottom->SetUpdateCheckEnabled(true);

    // A click asks the main window for the update check, which the caption runs.
    ASSERT_TRUE(Visible(L"btn_update"));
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
