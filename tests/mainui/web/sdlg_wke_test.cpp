// The web dialog on the fake engine: what each notify code of each mode's
// page does, failures and time-outs, the empty address, refresh sizes and
// DPI changes.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/kit/kit_test_support.h"
#include "tests/mainui/web/wke_dlg_fixture.h"
#include "tests/uiext/dialog/dlg_test_windows.h"

namespace {

using namespace kit;
using namespace webtest;

// Adds m_current so that steps built before a dialog exists, such as those in a list of cases, can
// reach it once a case sets it.
class WebDialog : public WkeDlgFixture {
protected:
    // The dialog of the case under way, for steps made before it.
    SDlgWke* CurrentDialog() const { return m_current; }
    // Set only while a case of the close-button test is running, and reset to null afterwards so
    // it never points to a destroyed dialog.
    SDlgWke* m_current = nullptr;
};

// One script call the page makes: the function's name and its arguments.
struct Call {
    std::wstring name;
    std::vector<webengine::WebValue> args;
};

// One run: the mode the dialog starts in, the page calls, the DoModal result, the addresses loaded
// in order, and the mode expected at the end.
struct NotifyCase {
    const char* what;
    int mode;
    std::vector<Call> calls;  // each after the page that loads next
    INT_PTR result;
    std::vector<std::wstring> loads;
    int modeAfter;
};
// gtest uses this to name each parameter in its output, printing only the description.
void PrintTo(const NotifyCase& c, std::ostream* os) {
    *os << c.what;
}

// The expected load lists are compared exactly, so these must match what the dialog requests;
// kCentreUrl and kAboutUrl repeat the fixed addresses of FakeWkeServices.
const std::wstring kRegisterUrl = L"https://svc.test/Index/UserLogin/DoRegister?p=1";
const std::wstring kCentreUrl = L"https://svc.test/Index/UserLogin/UserCenterNew?p=1";
const std::wstring kAboutUrl = L"https://svc.test/Index/UserLogin/About?p=1";

class WebDialogNotify : public WebDialog, public ::testing::WithParamInterface<NotifyCase> {};

// For each call, the test first waits for the next page load to finish and then makes the call. In
// "login 12 opens the register page", the second call waits for the register page that code 12
// started loading.
TEST_P(WebDialogNotify, CodesEndOrReload) {
    const NotifyCase& c = GetParam();
    auto dlg = MakeDialog(c.mode);
    std::vector<std::function<bool()>> steps;
    for (const Call& call : c.calls) {
        steps.push_back(PageLoads());
        steps.push_back(PageCalls(call.name, call.args));
    }
    // Whatever the calls left open closes now: result 2.
    steps.push_back(Close(*dlg));
    // allSteps is false because a code that ends the dialog stops the script before Close, or a
    // later call, has run.
    EXPECT_EQ(RunDialog(*dlg, steps, false), c.result);
    EXPECT_EQ(engine.loads, c.loads);
    EXPECT_EQ(dlg->GetMode(), c.modeAfter);
    // No notify code, handled or ignored, may be reported as a page failure.
    EXPECT_TRUE(record.pageFails.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebDialogNotify,
    ::testing::Values(
        NotifyCase{"login 1 ends with 1",
                   1,
                   {{L"jsLoginDlgNotify", {Num(1), Text(L"")}}},
                   1,
                   {kLoginUrl},
                   1},
        NotifyCase{"login -1 ends with 8",
                   1,
                   {{L"jsLoginDlgNotify", {Num(-1), Text(L"")}}},
                   8,
                   {kLoginUrl},
                   1},
        NotifyCase{"login 0 ends with 0",
                   7,
                   {{L"jsLoginDlgNotify", {Num(0), Text(L"")}}},
                   0,
                   {kLoginUrl},
                   7},
        NotifyCase{"login -2 ends with -2",
                   1,
                   {{L"jsLoginDlgNotify", {Num(-2), Text(L"")}}},
                   -2,
                   {kLoginUrl},
                   1},
        NotifyCase{"login -3 ends with 1",
                   1,
                   {{L"jsLoginDlgNotify", {Text(L"-3"), Text(L"")}}},
                   1,
                   {kLoginUrl},
                   1},
        NotifyCase{"login 5 is ignored",
                   1,
                   {{L"jsLoginDlgNotify", {Num(5), Text(L"")}}},
                   2,
                   {kLoginUrl},
                   1},
        NotifyCase{"login 12 opens the register page",
                   1,
                   {{L"jsLoginDlgNotify", {Num(12), Text(L"")}},
                    {L"jsLoginDlgNotify", {Num(1), Text(L"")}}},
                   1,
                   {kLoginUrl, kRegisterUrl},
                   8},
        NotifyCase{"login 12 with a path sets the register path",
                   1,
                   {{L"jsLoginDlgNotify", {Num(12), Text(L"Index/UserLogin/RegisterNew")}}},
                   2,
                   {kLoginUrl, L"https://svc.test/Index/UserLogin/RegisterNew?p=1"},
                   8},
        NotifyCase{"register 14 goes back to login",
                   8,
                   {{L"jsLoginDlgNotify", {Num(14), Text(L"")}}},
                   2,
                   {kRegisterUrl, kLoginUrl},
                   7},
        NotifyCase{"user centre -2 ends with -2",
                   4,
                   {{L"UserinfoDlgNotify", {Num(-2)}}},
                   -2,
                   {kCentreUrl},
                   4},
        NotifyCase{
            "user centre 0 ends with 0", 9, {{L"UserinfoDlgNotify", {Num(0)}}}, 0, {kCentreUrl}, 9},
        NotifyCase{"about 1 is ignored",
                   5,
                   {{L"jsAboutDlgNotify", {Num(1), Text(L"")}}},
                   2,
                   {kAboutUrl},
                   5},
        NotifyCase{"about -1 ends with 8",
                   5,
                   {{L"jsAboutDlgNotify", {Num(-1), Text(L"")}}},
                   8,
                   {kAboutUrl},
                   5},
        // A function of another mode is not there for the page.
        NotifyCase{"about page cannot call the login function",
                   5,
                   {{L"jsLoginDlgNotify", {Num(1), Text(L"")}}},
                   2,
                   {kAboutUrl},
                   5},
        NotifyCase{
            "common tip closes", 4, {{L"jsCommonTipDlg", {Text(L"")}}}, 2, {kCentreUrl}, 4}));

TEST_F(WebDialog, LoadedPageSizesTheWindow) {
    auto dlg = MakeDialog(WkeDlgMode_LoginOvs);
    CRect rect;
    bool loadingShown = false;
    // Starts as true so that the check below fails if the third step never ran.
    bool errorShown = true;
    // All four steps must run. The first step reads the loading view before any load ends, and the
    // third returns false until the loading view is gone.
    EXPECT_EQ(RunDialog(*dlg, {[&] {
                                   loadingShown = dlg->IsLoadingViewShown();
                                   return true;
                               },
                               PageLoads(380, 460),
                               [&] {
                                   if (dlg->IsLoadingViewShown()) return false;
                                   rect = dlg->GetWindowRect();
                                   errorShown = dlg->IsErrorViewShown();
                                   return true;
                               },
                               Close(*dlg)}),
              IDCANCEL);
    // With the numbers: 380 + 7 + 7 = 394 wide, and 460 + 41 + 7 + 7 = 515 high.
    EXPECT_TRUE(loadingShown);
    // The page, the caption strip of 41 above it and the root's padding of
    // 7 on each side.
    EXPECT_EQ(rect.Size(), CSize(394, 515));
    EXPECT_FALSE(errorShown);
}

// The views end with the window; the dialog object lives on with its owner,
// which may still ask it.
TEST_F(WebDialog, AClosedDialogAnswersWithoutItsViews) {
    auto dlg = MakeDialog(WkeDlgMode_Login);
    // Waits for the error view after the failure, then closes, so the views existed and ended with
    // the window.
    EXPECT_EQ(RunDialog(*dlg, {PageFails(), [&] { return dlg->IsErrorViewShown(); }, Close(*dlg)}),
              IDCANCEL);
    EXPECT_FALSE(dlg->IsErrorViewShown());
    EXPECT_FALSE(dlg->IsLoadingViewShown());
    EXPECT_EQ(dlg->GetWebView(), nullptr);
    // This call has no expectation; the case passes as long as it returns once the web view is
    // gone.
    dlg->RunScript(L"1");
}

// The engine may report a load before the page has a size: the window keeps
// the size it had while loading, then takes the page's once it comes.
TEST_F(WebDialog, APageWithoutASizeYetKeepsTheWindowUntilItHasOne) {
    auto dlg = MakeDialog(WkeDlgMode_LoginOvs);
    CRect whileLoading;
    CRect unsized;
    CRect sized;
    EXPECT_EQ(RunDialog(*dlg, {[&] {
                                   whileLoading = dlg->GetWindowRect();
                                   return true;
                               },
                               PageLoads(0, 0),
                               [&] {
                                   if (dlg->IsLoadingViewShown()) return false;
                                   unsized = dlg->GetWindowRect();
                                   // Setting the size on the view directly, without a new load,
                                   // must be enough for the next step to see the new window size.
                                   View()->SetContentSize(380, 460);
                                   return true;
                               },
                               [&] {
                                   sized = dlg->GetWindowRect();
                                   return true;
                               },
                               Close(*dlg)}),
              IDCANCEL);
    // The unsized page must leave the window at the size it had while loading.
    EXPECT_EQ(unsized.Size(), whileLoading.Size());
    EXPECT_EQ(sized.Size(), CSize(394, 515));
}

// A page that never closes itself still leaves the caption's close button:
// above the page (not under the page's own window), clicked through the
// host, it ends the dialog.
TEST_F(WebDialog, CloseButtonEndsTheDialogWhateverThePageDoes) {
    struct Case {
        const char* what;
        int mode;
        std::vector<std::function<bool()>> before;
    };
    const std::vector<Case> cases = {
        {"loading", WkeDlgMode_Login, {}},
        {"loaded", WkeDlgMode_UserCenter, {PageLoads(460, 560)}},
        {"loaded, round corners", WkeDlgMode_LoginOvs, {PageLoads(380, 460)}},
        {"refreshed page that never ends",
         WkeDlgMode_About,
         {PageFails(),
          [&] {
              // Reports not-ready until the error view shows, then clicks the refresh button;
              // nothing finishes the load that the click starts.
              return CurrentDialog()->IsErrorViewShown() &&
                     backend.Click(CurrentDialog()->GetHwnd(),
                                   dlgtest::CentreOf(*CurrentDialog(), L"btn_flush"));
          }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a new dialog and a new view whose loads count from zero.
        m_finished = 0;
        auto dlg = MakeDialog(c.mode);
        m_current = dlg.get();
        bool clear = false;
        // A copy of the case's steps, followed by the step that clicks the close button.
        std::vector<std::function<bool()>> steps = c.before;
        steps.push_back([&] {
            SWindow* caption = dlg->FindChildByName(L"caption_wke");
            SWindow* close = caption ? caption->FindChildByName(L"btn_close") : nullptr;
            SWindow* web = dlg->FindChildByName(L"wke_test");
            // Waits until the caption's close button and the web control both exist and the button
            // is visible.
            if (!close || !web || !close->IsVisible(TRUE)) return false;
            const CRect button = close->GetWindowRect();
            CRect overlap;
            // The button is clear when it is non-empty, its centre lies in the client area, and it
            // does not intersect the web control's window rect.
            clear = !button.IsRectEmpty() && dlg->GetClientRect().PtInRect(button.CenterPoint()) &&
                    !overlap.IntersectRect(button, web->GetWindowRect());
            return backend.Click(dlg->GetHwnd(), button.CenterPoint());
        });
        // The close button ends the dialog with IDCANCEL in every case, whether the page is
        // loading, loaded or failed.
        EXPECT_EQ(RunDialog(*dlg, steps), IDCANCEL);
        EXPECT_TRUE(clear);
    }
    m_current = nullptr;
}

// Fails: the load ends with failure. TimesOut: the clock passes the load time-out before the load
// ends.
enum class Outcome { Fails, TimesOut };

class WebDialogFailure : public WebDialog, public ::testing::WithParamInterface<Outcome> {};

TEST_P(WebDialogFailure, ShowsTheErrorViewAndReportsOnce) {
    auto dlg = MakeDialog(WkeDlgMode_Login);
    CRect rect;
    EXPECT_EQ(RunDialog(*dlg, {[&] {
                                   // Waits until the view has started its first load.
                                   if (!View() || View()->loads.empty()) return false;
                                   if (GetParam() == Outcome::Fails) {
                                       View()->FinishLoad(false);
                                   } else {
                                       // On the manual clock, 31000 passes the time-out, as the
                                       // single stop checked at the end shows.
                                       clock.Advance(31000);
                                       // The end the stop brings counts for nothing.
                                       View()->FinishLoad(false);
                                   }
                                   return true;
                               },
                               [&] {
                                   if (!dlg->IsErrorViewShown()) return false;
                                   rect = dlg->GetWindowRect();
                                   return true;
                               },
                               Close(*dlg)}),
              IDCANCEL);
    // In both outcomes there is exactly one report, naming the login address, so the failure after
    // the time-out adds none.
    EXPECT_EQ(record.pageFails, std::vector<std::wstring>{kLoginUrl});
    EXPECT_EQ(rect.Size(), CSize(160, 160));
    // Only the time-out stops the engine; a plain failure makes no stop.
    EXPECT_EQ(engine.stops, GetParam() == Outcome::TimesOut ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebDialogFailure,
                         ::testing::Values(Outcome::Fails, Outcome::TimesOut));

TEST_F(WebDialog, EmptyAddressShowsTheErrorViewWithoutAnEvent) {
    // With an empty login address, no load may start and nothing is reported, yet the error view
    // shows from the start.
    auto dlg = MakeDialog(WkeDlgMode_Login, L"");
    bool error = false;
    EXPECT_EQ(RunDialog(*dlg, {[&] {
                                   error = dlg->IsErrorViewShown() && !dlg->IsLoadingViewShown();
                                   return true;
                               },
                               Close(*dlg)}),
              IDCANCEL);
    EXPECT_TRUE(error);
    EXPECT_TRUE(record.pageFails.empty());
    EXPECT_TRUE(engine.loads.empty());
}

TEST_F(WebDialog, WithoutAnEngineShowsTheErrorView) {
    // The fixture's destructor puts the previous engine back, so clearing it here does not affect
    // later tests.
    webengine::SetWebEngine(nullptr);
    auto dlg = MakeDialog(WkeDlgMode_Login);
    bool error = false;
    EXPECT_EQ(RunDialog(*dlg, {[&] {
                                   error = dlg->IsErrorViewShown();
                                   return true;
                               },
                               Close(*dlg)}),
              IDCANCEL);
    EXPECT_TRUE(error);
    EXPECT_TRUE(record.pageFails.empty());
}

TEST_F(WebDialog, DpiChangeWhileLoadingReportsNothing) {
    auto dlg = MakeDialog(WkeDlgMode_Login);
    CRect rect;
    bool loading = false;
    // Starts as true so that the check below fails if the second step never ran.
    bool error = true;
    bool errorAfter = false;
    EXPECT_EQ(RunDialog(*dlg, {[&] {
                                   RECT suggested{0, 0, 300, 300};
                                   // 192 is twice the base DPI of 96. The suggested 300 x 300 rect
                                   // does not decide the size, as the expected 308 x 390 shows.
                                   SendMessage(dlg->GetHwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192),
                                               reinterpret_cast<LPARAM>(&suggested));
                                   return true;
                               },
                               [&] {
                                   loading = dlg->IsLoadingViewShown();
                                   error = dlg->IsErrorViewShown();
                                   rect = dlg->GetWindowRect();
                                   return true;
                               },
                               PageFails(),
                               [&] {
                                   // After the failure, a change back to 96 must keep the error
                                   // view without a second report.
                                   if (!dlg->IsErrorViewShown()) return false;
                                   RECT suggested{0, 0, 300, 300};
                                   SendMessage(dlg->GetHwnd(), WM_DPICHANGED, MAKEWPARAM(96, 96),
                                               reinterpret_cast<LPARAM>(&suggested));
                                   errorAfter = dlg->IsErrorViewShown();
                                   return true;
                               },
                               Close(*dlg)}),
              IDCANCEL);
    EXPECT_TRUE(loading);
    // The width is (140 + 7 + 7) x 2 = 308 and the height is (140 + 41 + 7 + 7) x 2 = 390.
    EXPECT_FALSE(error);
    // The loading view at 200 %: 140, the caption strip of 41 and the
    // padding, all scaled.
    EXPECT_EQ(rect.Size(), CSize(308, 390));
    // One failure, one event: the later DPI change only shows the view again.
    EXPECT_EQ(record.pageFails.size(), 1u);
    EXPECT_TRUE(errorAfter);
}

TEST_F(WebDialog, RefreshSizesByModeAndReloadsWithoutTimeOut) {
    struct Case {
        int mode;
        CSize size;
    };
    // Expected windows: LoginOvs 400 x 400 gives 414 x 455, and About 750 x 470 gives 764 x 525.
    for (const Case& c :
         {Case{WkeDlgMode_LoginOvs, CSize(400, 400)}, Case{WkeDlgMode_About, CSize(750, 470)}}) {
        // Each case starts with a new view and must count only its own loads.
        m_finished = 0;
        engine.loads.clear();
        auto dlg = MakeDialog(c.mode);
        CRect rect;
        size_t loadsBefore = 0;
        EXPECT_EQ(RunDialog(*dlg, {PageFails(),
                                   [&] {
                                       if (!dlg->IsErrorViewShown()) return false;
                                       // Loads are counted just before the click, so the check
                                       // below sees only the loads the refresh starts.
                                       loadsBefore = engine.loads.size();
                                       return backend.Click(dlg->GetHwnd(),
                                                            dlgtest::CentreOf(*dlg, L"btn_flush"));
                                   },
                                   [&] {
                                       rect = dlg->GetWindowRect();
                                       // 60000 is far past the 31000 that triggers the time-out in
                                       // the failure test, yet it must not bring a second report.
                                       clock.Advance(60000);
                                       return true;
                                   },
                                   Close(*dlg)}),
                  IDCANCEL);
        // The page's size for the mode under the caption strip.
        EXPECT_EQ(rect.Size(), CSize(c.size.cx + 14, c.size.cy + 41 + 14));
        // The click starts exactly one new load.
        EXPECT_EQ(engine.loads.size(), loadsBefore + 1);
        // The reload is not watched: no second failure.
        EXPECT_EQ(record.pageFails.size(), 1u);
        // Cleared so that the next case's count covers only its own failure.
        record.pageFails.clear();
    }
}

TEST_F(WebDialog, CustomerServiceLinkAsksTheService) {
    // The empty address shows the error view at once, so its customer-service link can be clicked
    // without a load.
    auto dlg = MakeDialog(WkeDlgMode_Login, L"");
    EXPECT_EQ(RunDialog(*dlg, {[&] {
                                   return backend.Click(
                                       dlg->GetHwnd(),
                                       dlgtest::CentreOf(*dlg, L"btn_fail_cutomer"));
                               },
                               Close(*dlg)}),
              IDCANCEL);
    // The click asks for the customer service once, with the tag "pc_button".
    EXPECT_EQ(record.customerService, std::vector<std::wstring>{L"pc_button"});
}

}  // namespace
