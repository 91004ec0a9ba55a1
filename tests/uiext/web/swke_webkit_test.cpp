// The web view control on the fake engine and the fake host backend: load
// results and the load watch on a manual clock, reloading on "url", the view
// kept on the control, and which page calls get through.

#include "uiext/web/swke_webkit.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/host/shost_wnd.h"
#include "platform/utf.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/dialog/dlg_fixture.h"
#include "tests/uiext/web/manual_load_timer.h"
#include "webengine/fake/fake_web_engine.h"
#include "webengine/node_loader.h"

namespace {

using namespace kit;
using webengine::FakeWebView;

// A host of the web dialog's layout that keeps what its web view posts.
class RecordingHost : public SHostWnd {
public:
    // Builds the web dialog's layout, whose "wke_test" control every test here looks up.
    RecordingHost() : SHostWnd(L"LAYOUTGLOBAL:XML_WKEDLG") {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId) override {
        // Only WM_WKE_LOADED is taken here and kept from the base class; every other message goes
        // on to SHostWnd unchanged.
        if (msg == WM_WKE_LOADED) {
            // Going through intptr_t keeps the sign, so a posted -9999 is recorded as -9999 and
            // compares with the tables below.
            loaded.push_back(static_cast<int>(static_cast<intptr_t>(wParam)));
            return TRUE;
        }
        return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, result, mapId);
    }
    std::vector<int> loaded;
};

// Member order matters: the fake engine and the manual clock are built before the host and outlive
// it, so the host is destroyed while both are still installed. The destructor body puts the
// previous engine back before the members are destroyed.
class WebView : public dlgtest::DlgFixture {
protected:
    WebView() {
        // Runs in the constructor, before any Open builds a host from the layout that holds the
        // web control.
        RegisterWebControls(*app);
        previousEngine = webengine::SetWebEngine(&engine);
    }
    ~WebView() override { webengine::SetWebEngine(previousEngine); }

    // Creates the host; the control's notify codes are kept.
    SWkeWebkit* Open() {
        host.Create(nullptr, 100, 100, 600, 500);
        SWkeWebkit* web = host.FindChildByName2<SWkeWebkit>(L"wke_test");
        if (web) {
            // Every EventWkeNotify code the control raises from here on is appended in order;
            // Notified only asks whether a code appears.
            web->subscribeEvent(EventWkeNotify::EventID, [this](EventArgs* e) {
                notified.push_back(static_cast<EventWkeNotify*>(e)->code);
                return true;
            });
        }
        return web;
    }
    FakeWebView* View(SWkeWebkit* web) const {
        // Assumes the installed engine is the fake one; a control without a view gives null.
        return static_cast<FakeWebView*>(web->GetWebView());
    }
    // Lets the posted messages arrive.
    void Pump() {
        // The predicate is never true, so the loop always runs its full 30 and every message
        // posted so far is delivered.
        kittest::RunUntil([] { return false; }, 30);
    }
    bool Notified(int code) const {
        return std::find(notified.begin(), notified.end(), code) != notified.end();
    }

    webengine::FakeWebEngine engine;
    webengine::IWebEngine* previousEngine = nullptr;
    webtest::ManualLoadTimer clock;
    RecordingHost host;
    std::vector<int> notified;
};

// Each step either ends the fake load or moves the manual clock; Wait30999 then Wait1 bring it to
// exactly 31000 ms.
enum class Step { Succeed, Fail, Wait30999, Wait1, Wait60000 };

struct LoadCase {
    const char* what;
    std::wstring url;
    bool timeoutEnabled;
    std::vector<Step> steps;
    // Compared with the host's whole list, so a second result for one load fails the case.
    std::vector<int> posted;    // WM_WKE_LOADED wParams, in order
    std::vector<int> notifies;  // notify codes that must have fired
    int stops;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.what;
}

class WebViewLoads : public WebView, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(WebViewLoads, PostOneResultPerLoad) {
    const LoadCase& c = GetParam();
    SWkeWebkit* web = Open();
    ASSERT_NE(web, nullptr);
    // Set before SetUrl, the call that starts the load in every case.
    web->EnableLoadTimeout(c.timeoutEnabled);
    web->SetUrl(c.url);
    FakeWebView* view = View(web);
    ASSERT_NE(view, nullptr);
    // The fake view logs each load it is asked for: exactly one here, for the case's url.
    ASSERT_EQ(view->loads, std::vector<std::wstring>{c.url});
    for (Step step : c.steps) {
        switch (step) {
            case Step::Succeed:
                view->FinishLoad(true);
                break;
            case Step::Fail:
                view->FinishLoad(false);
                break;
            case Step::Wait30999:
                clock.Advance(30999);
                break;
            case Step::Wait1:
                clock.Advance(1);
                break;
            case Step::Wait60000:
                clock.Advance(60000);
                break;
        }
        // Pumping after every step delivers what that step posted before the next one runs: in
        // "timed out" the -9998 arrives after Wait1, before the Fail that follows.
        Pump();
    }
    EXPECT_EQ(host.loaded, c.posted);
    for (int code : c.notifies) EXPECT_TRUE(Notified(code)) << "notify " << code;
    EXPECT_EQ(view->stops, c.stops);
    // Whatever the ending (success, failure, time-out, a file page or the watch switched off), no
    // watch is left running.
    EXPECT_FALSE(web->IsWatchingLoad());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebViewLoads,
    ::testing::Values(
        LoadCase{"loaded",
                 L"https://svc.test/p",
                 true,
                 {Step::Succeed, Step::Wait60000},
                 {0},
                 {3, 1},
                 0},
        LoadCase{
            "failed", L"https://svc.test/p", true, {Step::Fail, Step::Wait60000}, {-9999}, {2}, 0},
        // A load that ends without success is a failure, never silence.
        LoadCase{
            "ended without success", L"http://127.0.0.1:9/p", true, {Step::Fail}, {-9999}, {2}, 0},
        // 31 s of the clock, not a frame count; the end that stopping
        // brings is swallowed.
        LoadCase{"timed out",
                 L"https://svc.test/p",
                 true,
                 {Step::Wait30999, Step::Wait1, Step::Fail, Step::Wait60000},
                 {-9998},
                 {7},
                 1},
        LoadCase{"file pages are not watched",
                 L"FILE:///tmp/page.html",
                 true,
                 {Step::Wait60000},
                 {},
                 {},
                 0},
        LoadCase{"time-out switched off",
                 L"https://svc.test/p",
                 false,
                 {Step::Wait60000, Step::Succeed},
                 {0},
                 {1},
                 0}));

// Worked through: the first load is due at 31000; the second SetUrl at 30999 re-arms the same
// owner for 61999, replacing the first deadline, so nothing is posted at 61998 and a single result
// at 61999.
TEST_F(WebView, NotWatchingAfterThirtyOneSecondsMinusOne) {
    SWkeWebkit* web = Open();
    web->SetUrl(L"https://svc.test/p");
    clock.Advance(30999);
    Pump();
    EXPECT_TRUE(web->IsWatchingLoad());
    EXPECT_TRUE(host.loaded.empty());
    // A new load starts the 31 s again.
    web->SetUrl(L"https://svc.test/q");
    clock.Advance(30999);
    Pump();
    EXPECT_TRUE(host.loaded.empty());
    clock.Advance(1);
    Pump();
    EXPECT_EQ(host.loaded, std::vector<int>{-9998});
}

TEST_F(WebView, UrlChangeLoadSkipsTheSameUrl) {
    struct Case {
        const wchar_t* changeLoad;
        std::vector<std::wstring> urls;
        size_t loads;
    };
    // "1" skips a repeat of the same url, "0" loads every time, and the case of the path counts:
    // "x" and "X" give two loads.
    for (const Case& c : {Case{L"1", {L"https://a/x", L"https://a/x"}, 1},
                          Case{L"0", {L"https://a/x", L"https://a/x"}, 2},
                          Case{L"1", {L"https://a/x", L"https://a/X"}, 2}}) {
        // A fresh host per case, destroyed at its end, so the load counts never mix.
        RecordingHost h;
        h.Create(nullptr, 0, 0, 400, 400);
        SWkeWebkit* web = h.FindChildByName2<SWkeWebkit>(L"wke_test");
        ASSERT_NE(web, nullptr);
        // Set before the urls so that both assignments see it.
        web->SetAttribute(L"url_changeLoad", c.changeLoad, FALSE);
        for (const auto& url : c.urls) web->SetAttribute(L"url", url, FALSE);
        EXPECT_EQ(View(web)->loads.size(), c.loads);
        h.DestroyWindow();
    }
}

TEST_F(WebView, ViewFollowsTheControlAndLeavesWithIt) {
    SWkeWebkit* web = Open();
    FakeWebView* view = View(web);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->host, host.GetHwnd());
    EXPECT_EQ(SWkeWebkit::FromWebView(view), web);

    // A rectangle from 10,20 to 310,220 gives the view position 10,20 and size 300 by 200.
    web->Move(CRect(10, 20, 310, 220));
    EXPECT_EQ(view->x, 10);
    EXPECT_EQ(view->y, 20);
    EXPECT_EQ(view->width, 300);
    EXPECT_EQ(view->height, 200);
    EXPECT_EQ(view->visible, web->IsVisible(TRUE) != FALSE);
    web->SetVisible(FALSE, TRUE);
    EXPECT_FALSE(view->visible);
    // Shown without room: the engine still lays the page out.
    web->SetVisible(TRUE, TRUE);
    // An empty rectangle leaves the view visible with width 0.
    web->Move(CRect(10, 20, 10, 20));
    EXPECT_TRUE(view->visible);
    EXPECT_EQ(view->width, 0);

    // A size the page reports comes back both as the content size and as the desired size when
    // neither side is fixed.
    view->SetContentSize(640, 480);
    EXPECT_EQ(web->GetContentSize(), CSize(640, 480));
    EXPECT_EQ(web->GetDesiredSize(-1, -1), CSize(640, 480));

    // Destroying the host removes every view from the engine and unlinks the stale pointer, which
    // is only compared from here on.
    host.DestroyWindow();
    EXPECT_TRUE(engine.Views().empty());
    EXPECT_EQ(SWkeWebkit::FromWebView(view), nullptr);
}

TEST_F(WebView, CaptionHeightFollowsTheScale) {
    SWkeWebkit* web = Open();
    FakeWebView* view = View(web);
    // 40 at the default scale, doubled to 80 when the host goes to 200 percent.
    EXPECT_EQ(view->captionHeight, 40);
    host.SetScale(200);
    EXPECT_EQ(view->captionHeight, 80);
    EXPECT_EQ(view->scalePercent, 200);
}

TEST_F(WebView, WithoutAnEngineStaysEmpty) {
    // Set before Open so the control is built with no engine at all; the fixture's destructor
    // still restores the previous one.
    webengine::SetWebEngine(nullptr);
    SWkeWebkit* web = Open();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->GetWebView(), nullptr);
    web->SetUrl(L"https://svc.test/p");
    clock.Advance(60000);
    Pump();
    EXPECT_TRUE(host.loaded.empty());
    EXPECT_EQ(web->GetContentSize(), CSize(0, 0));
}

TEST_F(WebView, PageCallsOnlyFromTheBoundOriginAndNames) {
    SWkeWebkit* web = Open();
    std::vector<std::wstring> calls;
    webengine::WebBindings bindings;
    bindings.origin = L"https://svc.test";
    bindings.functions = {L"allowed"};
    web->SetBindings(bindings,
                     [&](SWkeWebkit&, const std::wstring& name,
                         const std::vector<webengine::WebValue>&) { calls.push_back(name); });
    FakeWebView* view = View(web);
    // The engine refuses foreign origins too; here the control's own check.
    view->checksOrigin = false;
    view->Call(L"allowed", {}, L"https://svc.test");
    view->Call(L"allowed", {}, L"https://evil.test");
    view->Call(L"allowed", {}, L"http://svc.test");
    // Empty bindings and a null callback stop every call, even from the origin allowed before.
    web->SetBindings(webengine::WebBindings{}, nullptr);
    view->Call(L"allowed", {}, L"https://svc.test");
    EXPECT_EQ(calls, std::vector<std::wstring>{L"allowed"});
}

// The fake engine refuses as the real one does: only the bound origin's
// page reaches the client.
TEST_F(WebView, FakeEngineDeliversOnlyFromTheBoundOrigin) {
    SWkeWebkit* web = Open();
    webengine::WebBindings bindings;
    bindings.origin = L"https://svc.test";
    bindings.functions = {L"allowed"};
    int delivered = 0;
    web->SetBindings(bindings, [&](SWkeWebkit&, const std::wstring&,
                                   const std::vector<webengine::WebValue>&) { ++delivered; });
    FakeWebView* view = View(web);
    const struct {
        const wchar_t* origin;
        bool delivered;
    } cases[] = {{L"https://svc.test", true},
                 {L"https://evil.test", false},
                 {L"http://svc.test", false},
                 {L"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.origin));
        const int before = delivered;
        // Call's result tells whether the page call was delivered, and the counter must move by
        // exactly that much.
        EXPECT_EQ(view->Call(L"allowed", {}, c.origin), c.delivered);
        EXPECT_EQ(delivered - before, c.delivered ? 1 : 0);
    }
}

TEST(WebValues, OriginsAndIntegers) {
    struct Case {
        std::wstring url;
        std::wstring origin;
    };
    // Scheme and host are lowered, the default port 443 for https and 80 for http is dropped while
    // 8080 stays, and an origin with user info, a file or javascript url, or nothing gives an
    // empty string.
    for (const Case& c :
         {Case{L"https://Svc.Test/Index?x=1", L"https://svc.test"},
          Case{L"https://svc.test:443/", L"https://svc.test"},
          Case{L"http://127.0.0.1:8080/a", L"http://127.0.0.1:8080"},
          Case{L"http://svc.test:80", L"http://svc.test"}, Case{L"https://user@svc.test/", L""},
          Case{L"file:///etc/passwd", L""}, Case{L"javascript:alert(1)", L""}, Case{L"", L""}}) {
        // Copies each wide character into a char, enough for these ASCII urls in the failure
        // message.
        EXPECT_EQ(webengine::OriginOf(c.url), c.origin) << std::string(c.url.begin(), c.url.end());
    }
    // Leading spaces and a sign are taken and digits read up to the first other character, so "
    // -12abc" gives -12 and "x" gives 0.
    EXPECT_EQ((webengine::WebValue{L" -12abc"}).Int(), -12);
    EXPECT_EQ((webengine::WebValue{L"x"}).Int(), 0);
    EXPECT_EQ((webengine::WebValue{L"", true, 14}).Text(), L"14");
}

}  // namespace
