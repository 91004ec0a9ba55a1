// The main window with the bars and the settings dialogs the program gives
// it (MakeMainWindowSeams), driven through the real hit test: "All
// settings" and the caption menu's preferences run the real dialogs, the
// caption's window buttons and the bottom bar sit on the main window, and
// the bars open the service's addresses, else the installed ones.

#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "extlibs/orvan/user_export.h"
#include "kit/combo/sdropdown_wnd.h"
#include "kit/combo/slist_box.h"
#include "kit/ctrl/sslider_bar.h"
#include "kit/ctrl/stab_ctrl.h"
#include "kit/menu/smenu_ex_popup.h"
#include "mainui/main/main_bars.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;

// The installed addresses the bars fall back on.
ServiceConfig InstalledConfig() {
    // The installed addresses that the offline case expects to open. The product page is for
    // btn_web, the support page for btn_customer, and the help page for the caption menu's row 0.
    ServiceConfig config;
    config.apiBase = "https://api.fh.example/";
    config.helpPage = "https://fh.example/help/";
    config.productPage = "https://fh.example/product/";
    config.supportPage = "https://fh.example/support/";
    return config;
}

// What a running product service says.
class ServiceValues : public orvan::IUserProductInfo, public orvan::IUserLocalInfo {
public:
    // The service's version code is 267 and `latest` is 268. The tests expect the update button to
    // be shown whenever this object is wired in.
    virtual ~ServiceValues() = default;
    std::wstring latest = L"268";

    std::wstring GetLatestVersionCode() override { return latest; }
    bool IsAccountEnabled() override { return false; }
    std::wstring GetWebPageUrl() override { return L"https://svc.example/product"; }
    void SetWebPageUrl(const wchar_t*) override {}
    bool IsAdEnabled() override { return false; }
    std::wstring GetLogSwitch() override { return {}; }
    // Only the keys jcurl and kfurl have values, and any other key gives an empty string. The
    // online case expects jcurl for the guide row and kfurl for btn_customer. The product address
    // comes from GetWebPageUrl instead.
    std::wstring GetServerValue(const wchar_t* key) override {
        const std::wstring name = key;
        if (name == L"jcurl") return L"https://svc.example/guide";
        if (name == L"kfurl") return L"https://svc.example/support";
        return {};
    }
    bool ConfirmStart(uintptr_t) override { return true; }
    std::wstring GetConfigFailure() override { return {}; }
    std::wstring GetVersionCode() override { return L"267"; }
    std::wstring GetVersionInfo() override { return L"v2.6.7"; }
    std::wstring GetMachineCode() override { return L"m"; }
};

// Opens the program's main window with the program's own seams. It collects what the window sends
// outward: the shell's opened targets and the updater's start paths. PickMenuRow drives the
// caption menu and any dialog a row opens.
class MainWiringTest : public MainWindowFixture {
protected:
    // The program's main window, offline unless `service` is given.
    std::unique_ptr<TestMainDlg> OpenWired(const std::function<void(OutParamManager&)>& before = {},
                                           ServiceValues* service = nullptr) {
        // ServiceValues implements both interfaces, so one object serves as product and local
        // info. A null `service` leaves both null, which is the offline window.
        MainServices services;
        services.config = InstalledConfig();
        services.product = service;
        services.local = service;
        // Records the path instead of starting anything and reports 0. The arguments are ignored.
        services.updaterLauncher = [this](const std::string& path,
                                          const std::vector<std::string>&) {
            updaterStarts.push_back(path);
            return 0;
        };
        return OpenMain(before, MakeMainWindowSeams(services));
    }

    // Keeps the order of the shell's calls so a test can compare the exact sequence of clicks.
    std::vector<std::wstring> OpenedUrls() const {
        std::vector<std::wstring> urls;
        for (const auto& call : shell.calls) urls.push_back(call.target);
        return urls;
    }

    // The dialog on top, for a script.
    static SHostWnd* TopDialog() {
        // The host of the owner window that CMgrDlgRecall holds. It can be null, which callers
        // check.
        return SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
    }

    // A click on a visible control of the dialog.
    void ClickIn(SHostWnd& dlg, const wchar_t* name) {
        const SWindow* window = dlg.FindChildByName(name);
        // The message narrows the wide name one character at a time, which reads correctly only
        // for ASCII control names.
        ASSERT_NE(window, nullptr) << std::string(name, name + wcslen(name));
        Click(dlg.GetHwnd(), CentreOf(window));
    }

    // Picks menu row `row` of the caption's menu; `dialog` plays the user
    // in the dialog the command opens. Whether it ran.
    bool PickMenuRow(CMainDlg& main, int row, const std::function<void(SHostWnd&)>& dialog = {}) {
        // The dialog a menu row opens runs its own modal loop, so the script cannot wait for Click
        // to return. A 1 ms timer polls CMgrDlgRecall instead and hands the first dialog it finds
        // to `dialog`. It stops itself first so the handler runs once. If no dialog ever appears,
        // dialogRan stays false.
        bool dialogRan = false;
        QTimer waitForDialog;
        waitForDialog.setInterval(1);
        QObject::connect(&waitForDialog, &QTimer::timeout, [&] {
            SHostWnd* dlg = CMgrDlgRecall::Instance().IsEmpty() ? nullptr : TopDialog();
            if (!dlg) return;
            waitForDialog.stop();
            dialogRan = true;
            dialog(*dlg);
        });
        // The first step opens the menu popup. The second runs inside that popup's loop, expects
        // exactly one menu window and clicks row `row` by the view's item rectangle.
        const ModalOutcome outcome = RunModal(
            [&] {
                Click(main.GetHwnd(), CentreOf(main.FindChildByName(L"btn_menu")));
                ProcessPending();
                return 0;
            },
            [&] {
                ASSERT_EQ(GetOpenMenuWindows().size(), 1u);
                const HWND popup = GetOpenMenuWindows()[0];
                SMenuExView* view = GetMenuView(popup);
                ASSERT_NE(view, nullptr);
                // The timer is started only when a handler was given, because its slot calls
                // `dialog` without checking whether it is empty.
                if (dialog) waitForDialog.start();
                Click(popup, view->GetItemRect(row).CenterPoint());
            });
        EXPECT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        return dialogRan;
    }

    // Paths passed to the updater launcher, in order. The update test clears it for each case,
    // since its loop iterations share one fixture.
    std::vector<std::string> updaterStarts;
};

// A click on the slider's rail where its value is `value`.
void ClickSliderAt(SHostWnd& dlg, int value) {
    // Scans the rail's vertical centre from 8 px left of the rail to 8 px right of it. It clicks
    // the first x whose ValueFromPoint equals `value`. The margin lets the scan reach values at
    // the rail's ends, and a value no point gives fails the test.
    auto* tab = dlg.FindChildByName2<STabCtrl>(L"tab_compress");
    ASSERT_NE(tab, nullptr);
    auto* slider = tab->GetCurPage()->FindChildByName2<SSliderBar>(L"compresdlg_slider");
    ASSERT_NE(slider, nullptr);
    const CRect rail = slider->GetRailRect();
    const int y = rail.CenterPoint().y;
    for (int x = rail.left - 8; x <= rail.right + 8; ++x) {
        if (slider->ValueFromPoint(CPoint(x, y)) == value) {
            Click(dlg.GetHwnd(), CPoint(x, y));
            return;
        }
    }
    ADD_FAILURE() << "no point of the rail gives " << value;
}

// Each case starts the video session at cmode 0 and level 30, then picks Quality and slider value
// 45. Only OK stores the result: cmode 2, level 55 and the label "Quality Priority 55%". Cancel
// and the close button leave 0, 30 and "Speed Priority 30%".
TEST_F(MainWiringTest, AllSettingsRunsTheCompressionDialogAndOkChangesTheSession) {
    struct Case {
        const char* what;
        const wchar_t* button;
        int32_t cmode;
        int32_t level;
        std::wstring label;
    };
    for (const Case& c : std::vector<Case>{
             {"OK", L"btn_certain", 2, 55, L"Quality Priority 55%"},
             {"cancel", L"btn_no", 0, 30, L"Speed Priority 30%"},
             {"close", L"btn_outset_close", 0, 30, L"Speed Priority 30%"},
         }) {
        SCOPED_TRACE(c.what);
        auto main = OpenWired([](OutParamManager& s) {
            s.sessions[kSessionVideo].cmode = 0;
            s.sessions[kSessionVideo].compresslevel = 30;
        });
        bool batchPage = false;
        // The settings dialog is modal, so the script runs inside its loop and ends it with the
        // case's button.
        const ModalOutcome outcome = RunModal(
            [&] {
                ClickNamed(*main, L"btn_allset");
                return 0;
            },
            [&] {
                SHostWnd* dlg = TopDialog();
                ASSERT_NE(dlg, nullptr);
                // Batch mode: the session's page, without a bit rate.
                batchPage = dlg->FindChildByName2<STabCtrl>(L"tab_compress")->GetCurSel() == 1;
                EXPECT_TRUE(dlg->FindChildByName(L"radio_quick")->IsChecked());
                ClickIn(*dlg, L"radio_quality");
                ClickSliderAt(*dlg, 45);
                ClickIn(*dlg, c.button);
            });
        ASSERT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_TRUE(batchPage);
        // After the dialog returns, both the held settings and the page's label must agree with
        // the case.
        EXPECT_EQ(main->Settings().sessions[kSessionVideo].cmode, c.cmode);
        EXPECT_EQ(main->Settings().sessions[kSessionVideo].compresslevel, c.level);
        EXPECT_EQ(InPage(*main, L"txt_showparam")->GetWindowText(), c.label);
    }
}

TEST_F(MainWiringTest, PreferencesFromTheCaptionMenuAreWrittenAndLimitTheJobs) {
    // A real folder under the test home serves as the output folder, so the output combo's tip can
    // be checked against it.
    std::filesystem::create_directories(home.path() / "out");
    const std::wstring out = (home.path() / "out").wstring();
    // Each pass opens a fresh window. The config file is removed at the end of a pass so values
    // written by the cancel pass don't carry into the accept pass.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        auto main = OpenWired([&](OutParamManager& s) {
            s.output = out;
            s.missionnum = 3;
            s.createdir = false;
            s.HwEncoderFlag = false;
        });
        EXPECT_EQ(main->GetMissionLimit(), 3);
        bool hwDisabled = false;
        // Row 2 of the caption menu opens the preferences. The handler checks the jobs combo shows
        // 3, picks the drop-down's first row and toggles check_createdir once. It then leaves by
        // OK or Cancel.
        ASSERT_TRUE(PickMenuRow(*main, 2, [&](SHostWnd& dlg) {
            hwDisabled = dlg.FindChildByName(L"check_openhw")->IsDisabled(TRUE) != FALSE;
            auto* jobs = dlg.FindChildByName2<SComboBoxEx>(L"cbx_missionnum");
            ASSERT_NE(jobs, nullptr);
            EXPECT_EQ(jobs->GetWindowText(), L"3");
            Click(dlg.GetHwnd(), CentreOf(jobs));
            ASSERT_NE(jobs->GetDropDownWnd(), nullptr);
            Click(jobs->GetDropDownWnd()->GetHwnd(),
                  jobs->GetListBox()->GetItemRect(0).CenterPoint());
            ProcessPending();
            ClickIn(dlg, L"check_createdir");
            ClickIn(dlg, accept ? L"btn_ok" : L"btn_cancel");
        }));
        // The hardware-encoder box is expected disabled because no encoder is found here.
        EXPECT_TRUE(hwDisabled) << "no hardware encoder was found";
        // [COMMONSET] is in the file at once, before any shut-down.
        const OutParamManager onDisk(ConfigPath());
        // The file is read straight after the dialog closes. Accepted, it holds 1 job. Cancelled,
        // it still holds 2, not the 3 set before opening, while the window's own limit stays 3.
        EXPECT_EQ(onDisk.missionnum, accept ? 1 : 2);
        EXPECT_EQ(onDisk.createdir, accept);
        EXPECT_EQ(main->GetMissionLimit(), accept ? 1 : 3);
        auto* combo = static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"));
        // With createdir on, the output combo's tip is the folder plus "/Fernhollow Video
        // Compressor". With it off, the tip is the bare folder.
        EXPECT_EQ(combo->GetToolTipText(), out + (accept ? L"/Fernhollow Video Compressor" : L""));
        // The window is destroyed before its config file is removed.
        main.reset();
        std::filesystem::remove(ConfigPath());
    }
}

TEST_F(MainWiringTest, TheBarsSitOnTheMainWindow) {
    // Offline window: the texts must be laid out, the login and update buttons hidden, and the
    // window buttons working.
    auto main = OpenWired();
    ProcessPending();
    // The texts the bars set are laid out too, not only held.
    for (const auto& [name, text] : std::vector<std::pair<const wchar_t*, std::wstring>>{
             {L"text_title", L"Fernhollow Video Compressor"}, {L"version", L"Version: v2.6.7"}}) {
        const SWindow* label = main->FindChildByName(name);
        EXPECT_EQ(label->GetWindowText(), text);
        EXPECT_TRUE(label->IsVisible(TRUE));
        // A width over 80 shows the label got room in the layout, not just its text.
        EXPECT_GT(label->GetWindowRect().Width(), 80) << std::string(name, name + wcslen(name));
    }
    // Offline: no update button, no login.
    EXPECT_FALSE(main->FindChildByName(L"btn_update")->IsVisible(TRUE));
    EXPECT_FALSE(main->FindChildByName(L"btn_sign")->IsVisible(TRUE));

    SWindow* maximize = main->FindChildByName(L"btn_max");
    SWindow* restore = main->FindChildByName(L"btn_restore");
    ASSERT_TRUE(maximize->IsVisible(TRUE));
    Click(main->GetHwnd(), CentreOf(maximize));
    // Zooming is waited for, since the state changes after the click's messages are handled.
    // Maximize and restore then swap visibility.
    ASSERT_TRUE(ProcessUntil([&] { return main->IsZoomed() != FALSE; }));
    ProcessPending();
    EXPECT_FALSE(maximize->IsVisible(TRUE));
    ASSERT_TRUE(restore->IsVisible(TRUE));
    // The bars span the window inside its 1-pixel border.
    for (const wchar_t* bar : {L"part_caption", L"part_bottom"}) {
        EXPECT_EQ(main->FindChildByName(bar)->GetWindowRect().Width(),
                  main->GetClientRect().Width() - 2);
    }
    Click(main->GetHwnd(), CentreOf(restore));
    ASSERT_TRUE(ProcessUntil([&] { return main->IsZoomed() == FALSE; }));
    ProcessPending();
    EXPECT_TRUE(maximize->IsVisible(TRUE));

    // Minimizes by the caption button, then restores with ShowWindow so the close button can be
    // clicked.
    Click(main->GetHwnd(), CentreOf(main->FindChildByName(L"btn_min")));
    EXPECT_TRUE(ProcessUntil([&] { return main->IsIconic() != FALSE; }));
    main->ShowWindow(SW_RESTORE);
    ProcessPending();

    // Clicking close must raise the one-line exit question. AnswerTip receives false as the
    // answer.
    const std::optional<TipSeen> tip = AnswerTip(
        [&] { Click(main->GetHwnd(), CentreOf(main->FindChildByName(L"btn_close"))); }, false);
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->lines, std::vector<std::wstring>{L"Do you want to exit the program?"});
}

// Links open the service's address while it runs, else the installed one;
// the update check exists only with the service.
TEST_F(MainWiringTest, TheBarsOpenTheServicesAddressesElseTheInstalledOnes) {
    // The shell's log is cleared after opening, so only the three clicks below are counted, in
    // their order.
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online);
        ServiceValues service;
        auto main = OpenWired({}, online ? &service : nullptr);
        ProcessPending();
        shell.calls.clear();
        ClickNamed(*main, L"btn_web");
        ClickNamed(*main, L"btn_customer");
        // Row 0 of the caption menu opens the guide address. No dialog handler is passed.
        PickMenuRow(*main, 0);  // the guide
        ProcessPending();
        EXPECT_EQ(OpenedUrls(), online ? (std::vector<std::wstring>{L"https://svc.example/product",
                                                                    L"https://svc.example/support",
                                                                    L"https://svc.example/guide"})
                                       : (std::vector<std::wstring>{L"https://fh.example/product/",
                                                                    L"https://fh.example/support/",
                                                                    L"https://fh.example/help/"}));
        // The update button is visible only when the service is wired in.
        EXPECT_EQ(main->FindChildByName(L"btn_update")->IsVisible(TRUE) != FALSE, online);
        if (!online) {
            // "Check for Updates" does nothing visible: no dialog opens.
            EXPECT_FALSE(PickMenuRow(*main, 1, [](SHostWnd&) {}));
            EXPECT_EQ(shell.calls.size(), 3u);
            EXPECT_TRUE(main->IsWindowVisible());
        }
    }
}

// The update button asks; accepted, the updater starts and the window
// closes without the exit question; declined, or while jobs run, nothing
// happens.
TEST_F(MainWiringTest, AnAcceptedUpdateClosesWithoutTheExitQuestion) {
    // busy marks jobs running. answer is the button that ends the question; if it is null, no
    // question is expected. updaterStarts is the expected launch count.
    struct Case {
        const char* what;
        bool busy;
        const wchar_t* answer;  // the question's button; none: no question
        size_t updaterStarts;
        int loopResult;  // 0: the window ended the loop; 7: the test did
    };
    for (const Case& c : std::vector<Case>{
             {"accepted", false, L"btn_ok", 1, 0},
             {"declined", false, L"btn_no", 0, 7},
             {"jobs running", true, nullptr, 0, 7},
         }) {
        SCOPED_TRACE(c.what);
        ServiceValues service;
        // Cleared per case, since launches from earlier cases stay in the shared fixture.
        updaterStarts.clear();
        auto main = OpenWired({}, &service);
        main->busy = c.busy;
        std::vector<std::wstring> question;
        // Without a question dialog, as when busy, the script never runs and scriptRan stays
        // false.
        const ModalOutcome asked = RunModal(
            [&] {
                ClickNamed(*main, L"btn_update");
                ProcessPending();
                return 0;
            },
            [&] {
                SHostWnd* tip = TopDialog();
                ASSERT_NE(tip, nullptr);
                // Gathers the non-empty texts under wnd_tip as the question's lines.
                if (SWindow* line = tip->FindChildByName(L"wnd_tip")) {
                    for (SWindow* w = line->GetFirstChild(); w; w = w->GetNextSibling()) {
                        if (!w->GetWindowText().empty()) question.push_back(w->GetWindowText());
                    }
                }
                // btn_no is only a fallback. In the case with no answer the script isn't expected
                // to run at all.
                ClickIn(*tip, c.answer ? c.answer : L"btn_no");
            });
        EXPECT_EQ(asked.scriptRan, c.answer != nullptr);
        if (c.answer) {
            EXPECT_FALSE(asked.timedOut);
            ASSERT_FALSE(question.empty());
        }
        EXPECT_EQ(updaterStarts.size(), c.updaterStarts);
        // Runs the application loop. If the accepted update closed the window, the loop ends by
        // itself with 0. Otherwise the script quits it with 7, so the result tells which happened.
        const ModalOutcome loop = RunModal([&] { return app->GetMsgLoop()->Run(); },
                                           [&] {
                                               ProcessPending();
                                               app->GetMsgLoop()->Quit(7);
                                           });
        EXPECT_EQ(loop.result, c.loopResult);
    }
}

}  // namespace
}  // namespace mainuitest
