/*
 * Hosts the caption and bottom bar handlers in a small dialog built by a real application over the
 * Qt backend, so tests can drive them with clicks and messages. BarsQt's constructor sets the
 * global layout unit, pools, font cache, screen and resource providers, and its destructor undoes
 * them in reverse. Open then creates a BarsHost, whose Attach finds the two part controls, builds
 * the handlers and loads their layouts and values before hooking them in. The host and the
 * recording shell keep what reaches the main window and the link service: command ids, update
 * checks, close requests and URLs.
 */
#pragma once

// The caption and bottom bars in a reduced main window over the Qt backend
// on the offscreen platform, with the program's resources, English packs and
// global definitions: input goes through the window system and the kit's
// hit test, links go to a recording link service.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
#include "mainui/uidefs/program_translation.h"
#include "mainui/uidefs/ui_def_loader.h"
#include "mainui/uidefs/ui_tables.h"
#include "mainui/web/advertise_ui.h"
#include "platform/utf.h"
#include "tests/kit/qt/qt_test_support.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/image/simage_wnd_ex.h"
#include "uiext/part/register_part.h"
#include "uiext/web/swke_webkit.h"

// Declares the two embedded file sets the fixture's constructor hands to the two RES_PE providers:
// the program's own set and the test's extra set.
KIT_DECLARE_EMBEDDED_FILES(FhResources);
KIT_DECLARE_EMBEDDED_FILES(MainuiBarsTestResources);

namespace barstest {

using namespace kit;
using namespace kittest::qt;
using namespace mainui;

// How the bars are attached beyond their plain values.
struct BarsOptions {
    std::shared_ptr<IAccountFront> account;   // null: offline
    IStartupProgress* progress = nullptr;     // null: the program's pipe
    bool baseVariants = false;                // SPartCaption and SPartBottom, not the Ovs ones
    std::unique_ptr<CBLLAdvertiseUI> bridge;  // null: the library at its place
    const wchar_t* bottomLayout = nullptr;    // null: the Ovs bottom layout
    std::function<void()> startupTip;         // the caption's, once the window is up
};

// The main window as far as the bars see it: it attaches them the way the
// program does, runs the size buttons from its event map, keeps them in step
// at WM_SIZE and records the commands and close requests that reach it.
class BarsHost : public SDlgBaseWnd {
public:
    // The host's layout is looked up by resource name and must contain controls named part_caption
    // and part_bottom, which Attach needs.
    BarsHost() : SDlgBaseWnd(L"LAYOUT:XML_BARS_HOST") {}

    // The handlers are built and given their layouts, account, menu and values first, and only the
    // last two lines install them on the parts, so events from the freshly loaded layouts reach
    // handlers whose values are already set.
    void Attach(const CaptionValues& captionValues, const BottomValues& bottomValues,
                BarsOptions options = {}) {
        m_captionPart = FindChildByName2<SCtrlPart>(L"part_caption");
        m_bottomPart = FindChildByName2<SCtrlPart>(L"part_bottom");
        // In a void function the gtest macro returns on failure, so nothing below runs and caption
        // and bottom stay empty.
        ASSERT_NE(m_captionPart, nullptr);
        ASSERT_NE(m_bottomPart, nullptr);
        AddPart(m_captionPart);
        AddPart(m_bottomPart);
        // Either branch moves the bridge out of options, so from here on it belongs to the bottom
        // handler and options.bridge is null.
        if (options.baseVariants) {
            caption = std::make_unique<SPartCaption>(this, m_captionPart);
            bottom = std::make_unique<SPartBottom>(this, m_bottomPart, std::move(options.bridge));
        } else {
            caption = std::make_unique<SPartCaptionOvs>(this, m_captionPart);
            bottom =
                std::make_unique<SPartBottomOvs>(this, m_bottomPart, std::move(options.bridge));
        }
        // Both branches load the Ovs layouts, the base variants too; only the bottom can be given
        // a test-chosen layout instead.
        m_captionPart->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_caption_ovs, FALSE);
        m_bottomPart->SetAttribute(
            L"src",
            options.bottomLayout ? options.bottomLayout : UiRes().LAYOUTGLOBAL.part_main_bottom_ovs,
            FALSE);
        // Progress and the startup tip are passed only when the test supplied them, leaving the
        // caption's own defaults otherwise; the account goes to both handlers even when null.
        caption->SetAccount(options.account);
        bottom->SetAccount(options.account);
        if (options.progress) caption->SetStartupProgress(options.progress);
        if (options.startupTip) caption->SetStartupTip(std::move(options.startupTip));
        caption->SetMenuResource(UiRes().SMENUEX.menu_caption_ovs);
        caption->SetValues(captionValues);
        // The real update check is replaced by a recorder: each call appends its tellLatest flag
        // and returns updaterStarts, and tests set that to true to act as a started updater, after
        // which the caption asks the window to close.
        caption->SetUpdateCheck([this](bool tellLatest) {
            updateChecks.push_back(tellLatest);
            return updaterStarts;
        });
        bottom->SetValues(bottomValues);
        m_captionPart->SetPartHandler(caption.get());
        m_bottomPart->SetPartHandler(bottom.get());
    }
    // Unhooks the handlers from the parts before destroying them, so the part controls, which live
    // on with the window, keep no pointer to a freed handler and later clicks reach nobody. Called
    // a second time it only resets empty pointers.
    void Detach() {
        if (m_captionPart) m_captionPart->SetPartHandler(nullptr);
        if (m_bottomPart) m_bottomPart->SetPartHandler(nullptr);
        caption.reset();
        bottom.reset();
    }

    // Public so tests call handler methods such as SetValues directly; the pointers are typed as
    // the base classes but hold the Ovs variants unless baseVariants was set.
    std::unique_ptr<SPartCaption> caption;
    std::unique_ptr<SPartBottom> bottom;
    std::vector<UINT> commands;      // WM_COMMAND ids after the parts had them
    std::vector<bool> updateChecks;  // tellLatest of each update check
    // What the recorded update check returns; true plays an updater that was started.
    bool updaterStarts = false;
    // Counted by OnClose, which does not pass the message on, so the window survives a close
    // request and the test can still look at it.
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
    // Each size button is routed by its name to RunSizeButton, which acts on the whole host
    // window.
    void OnMin() { RunSizeButton(*this, L"btn_min"); }
    void OnMax() { RunSizeButton(*this, L"btn_max"); }
    void OnRestore() { RunSizeButton(*this, L"btn_restore"); }
    // SyncSizeButtons swaps the maximise and restore buttons by the size kind;
    // SetMsgHandled(FALSE) lets WM_SIZE go on through the map to the base window's own handling.
    void OnSize(UINT kind, CSize) {
        SyncSizeButtons(m_captionPart, kind);
        SetMsgHandled(FALSE);
    }
    void OnClose() { ++closeRequests; }
    // Only the low word of wParam, the command id, is kept; the notification code in the high word
    // is dropped.
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM) {
        commands.push_back(LOWORD(wParam));
        return 0;
    }

    // Not owned: both controls belong to the window tree and go with the window.
    SCtrlPart* m_captionPart = nullptr;
    SCtrlPart* m_bottomPart = nullptr;
};

// The texts of the tip dialog's lines.
inline std::vector<std::wstring> TipLines(const SHostWnd& dlg) {
    std::vector<std::wstring> lines;
    const SWindow* box = dlg.FindChildByName(L"wnd_tip");
    // Depth-first walk over wnd_tip's children and their siblings in tree order, collecting each
    // non-empty text; a std::function lets the lambda call itself, and a missing wnd_tip gives an
    // empty list.
    std::function<void(const SWindow*)> walk = [&](const SWindow* w) {
        for (; w; w = w->GetNextSibling()) {
            if (!w->GetWindowText().empty()) lines.push_back(w->GetWindowText());
            walk(w->GetFirstChild());
        }
    };
    if (box) walk(box->GetFirstChild());
    return lines;
}

// Gives each test a fresh application over process-wide state that the destructor puts back, so
// tests do not depend on each other's order.
class BarsQt : public ::testing::Test {
protected:
    // The previous unit is saved before dp is set, and m_screens installs a single 1920 by 1080
    // screen at 96 dpi for the fixture's lifetime. Control classes and named ids are registered
    // before the providers load layouts that use them, the program's provider is added with its
    // init definition, and the test's provider comes last with none.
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
        RegisterWebControls(*app);
        app->InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), TRUE);
        m_program = CreateResProvider(RES_PE);
        // RES_PE providers receive their embedded file set as a pointer carried in WPARAM.
        m_program->Init(reinterpret_cast<WPARAM>(&FhResources()), 0);
        app->AddResProvider(m_program, UiRes().UIDEF.XML_INIT);
        m_translation = std::make_unique<ProgramTranslation>(&FhResources());
        LoadGlobalUiDefs(m_defs, app->GetInstance(), L"default");
        m_test = CreateResProvider(RES_PE);
        m_test->Init(reinterpret_cast<WPARAM>(&MainuiBarsTestResources()), 0);
        app->AddResProvider(m_test, nullptr);
    }
    // The handlers are detached before the host window is destroyed, then any window still
    // registered with CMgrDlgRecall is removed so the singleton carries nothing into the next
    // test. ProcessPending runs queued work while the application still exists, and the pools,
    // font cache and unit are reset only after the application is gone.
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

    BarsHost& Open(const CaptionValues& captionValues = {}, const BottomValues& bottomValues = {},
                   BarsOptions options = {}) {
        host = std::make_unique<BarsHost>();
        EXPECT_NE(host->Create(nullptr, 100, 100, 870, 200), nullptr);
        // Read before options is moved into Attach, where the account pointer leaves options.
        const bool showsItself = options.account != nullptr;
        host->Attach(captionValues, bottomValues, std::move(options));
        // With an account service the caption shows the window.
        if (!showsItself) host->ShowWindow(SW_SHOW);
        ProcessPending();
        return *host;
    }
    // In the host's client coordinates, as Click takes them; a missing control gives (-1, -1),
    // which lies outside the window.
    CPoint Centre(const wchar_t* name) const {
        const SWindow* w = host->FindChildByName(name);
        return w ? w->GetWindowRect().CenterPoint() : CPoint(-1, -1);
    }
    bool Visible(const wchar_t* name) const {
        const SWindow* w = host->FindChildByName(name);
        return w && w->IsVisible(TRUE);
    }
    // Keeps only URL calls, in call order, including those the shell refused, since accepted is
    // not checked here.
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
    // Declared after shell, so it is built after the recorder and destroyed before it while it
    // points at it.
    SScopedPlatformServices services{{.shell = &shell}};

private:
    LayoutUnit m_previousUnit;
    FixedScreens m_screens;
    SAutoRefPtr<IResProvider> m_program;
    SAutoRefPtr<IResProvider> m_test;
    // Reset in the destructor before the application, while the global definitions have already
    // been unloaded.
    std::unique_ptr<ProgramTranslation> m_translation;
    GlobalUiDefs m_defs;
};

}  // namespace barstest
