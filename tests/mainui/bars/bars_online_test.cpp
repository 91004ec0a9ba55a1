// The program's main window with its bars wired as the program wires them
// (MakeMainWindowSeams) over the real account service library, talking to a
// scripted loopback server; service pages run in the fake web engine, where
// the test plays the page. Start-up with and without the service, a login
// through the login page, and the jobs' usage events.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/batch_result.h"
#include "kit/host/shost_wnd.h"
#include "mainui/bars/bar_commands.h"
#include "mainui/main/main_bars.h"
#include "mainui/web/sdlg_wke.h"
#include "online/service_test_server.h"
#include "online/user_mgr.h"
#include "platform/utf.h"
#include "tests/mainui/bars/bars_online_fixture.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/web/swke_webkit.h"
#include "webengine/fake/fake_web_engine.h"
#include "webengine/node_loader.h"

namespace {

using namespace kit;
using namespace kittest::qt;
using barsonline::Config;
using fhtest::ScriptedReply;
using fhtest::ServiceRequest;
using fhtest::ServiceTestServer;
using mainuitest::TestMainDlg;
using platform::Utf8ToWide;
using platform::WideToUtf8;

// Registers the web controls on top of the base fixture's application and swaps in the fake web
// engine for the test's lifetime, so service pages load into views the test can play.
class BarsOnline : public barsonline::OnlineMainFixture {
protected:
    BarsOnline() {
        RegisterWebControls(*app);
        // SetWebEngine returns the engine it replaced, which the destructor puts back.
        m_previousEngine = webengine::SetWebEngine(&engine);
    }
    // The service singleton is released while the fake engine is still installed, before the base
    // fixture's destructor runs.
    ~BarsOnline() override {
        CBLLUserMgr::ReleaseInstance();
        webengine::SetWebEngine(m_previousEngine);
    }

    // As a member it is destroyed after the destructor body, so the loopback server outlives the
    // released service library.
    ServiceTestServer server;
    webengine::FakeWebEngine engine;

private:
    webengine::IWebEngine* m_previousEngine = nullptr;
};

TEST_F(BarsOnline, StartUpShowsTheWindowWithOrWithoutTheServiceAndOffersANewerVersion) {
    struct Case {
        const char* name;
        bool reachable;
        std::string latest;
        bool offered;
    };
    // Each case fixes whether the service answers, the latest version it names against this
    // build's 267, and whether a newer version is offered.
    const Case kCases[] = {
        {"the service knows a newer version", true, "268", true},
        {"this is the latest", true, "267", false},
        {"the service cannot be reached", false, "", false},
    };
    const std::wstring kAsk =
        L"A new version is detected, Do you want to close the software and update it?";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Registered again on each pass so the reply carries this case's latest version.
        server.On("GET", "/api/v1/client/config", ScriptedReply{200, Config(c.latest)});
        // Port 1 on the loopback address is used as an address where nothing answers, so the
        // configuration request fails. ServiceAt also gives each case a new data folder, so no
        // configuration cached by an earlier case carries over.
        MainServices services = ServiceAt(c.reachable ? server.Base() : "http://127.0.0.1:1/");
        std::unique_ptr<TestMainDlg> main;
        std::vector<std::wstring> asked;
        // The first function opens the main window, which may block in a modal tip; the second
        // runs while a modal is up and answers it, so asked stays empty when no tip appears.
        const ModalOutcome outcome = RunModal(
            [&] {
                main = OpenMain({}, MakeMainWindowSeams(services));
                return 0;
            },
            [&] {
                SHostWnd* tip = SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
                ASSERT_NE(tip, nullptr);
                asked.push_back(tip->FindChildByName(L"title_name")->GetWindowText());
                // Not now.
                Click(tip->GetHwnd(),
                      tip->FindChildByName(L"btn_no")->GetWindowRect().CenterPoint());
            });
        EXPECT_FALSE(outcome.timedOut);
        ASSERT_NE(main, nullptr);
        ProcessPending();
        EXPECT_TRUE(main->IsWindowVisible()) << "the window shows, online or not";
        EXPECT_EQ(asked,
                  c.offered ? std::vector<std::wstring>{L"Tips"} : std::vector<std::wstring>{});
        EXPECT_EQ(Visible(*main, L"btn_update"), c.offered);
        EXPECT_EQ(Visible(*main, L"btn_sign"), c.reachable) << "the service switches logins on";
        EXPECT_FALSE(Visible(*main, L"ui_ad")) << "no advertisements in this variant";
        EXPECT_TRUE(updaterStarts.empty());
        main.reset();
        // Releasing the singleton makes the next case's ServiceAt build a new instance with its
        // own options and folder.
        CBLLUserMgr::ReleaseInstance();
    }
    // Only the two reachable cases reach the server, one request each.
    EXPECT_EQ(server.RequestsTo("/api/v1/client/config").size(), 2u);
}

// "Check for Updates" from the menu says "latest" only after the service
// answered with a version that is not newer; without an answer it says that
// nothing could be checked, and why.
TEST_F(BarsOnline, CheckForUpdatesTellsWhetherTheServiceAnswered) {
    struct Case {
        const char* name;
        bool reachable;
        std::wstring linePrefix;
    };
    const Case kCases[] = {
        {"the service answered with this version", true, L"It is currently the latest version!"},
        {"the service cannot be reached", false, L"Could not check for updates: "},
    };
    // One reply for both cases: version 267 is this build's own, so nothing newer exists and a
    // reachable service makes the tip say it is the latest.
    server.On("GET", "/api/v1/client/config", ScriptedReply{200, Config("267")});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MainServices services = ServiceAt(c.reachable ? server.Base() : "http://127.0.0.1:1/");
        std::unique_ptr<TestMainDlg> main = OpenMain({}, MakeMainWindowSeams(services));
        ASSERT_TRUE(main->IsWindowVisible());
        std::wstring line;
        const ModalOutcome outcome = RunModal(
            [&] {
                // The menu's command id is sent directly, with a high word of zero as from a menu.
                main->SendMessage(WM_COMMAND, mainui::kBarCmdCheckUpdate, 0);
                return 0;
            },
            [&] {
                SHostWnd* tip = SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
                ASSERT_NE(tip, nullptr);
                // The tip must be its own dialog in front of the main window, not the main window
                // itself.
                ASSERT_NE(tip, static_cast<SHostWnd*>(main.get()));
                // The tip's one line of text.
                std::function<void(const SWindow*)> walk = [&](const SWindow* w) {
                    for (; w; w = w->GetNextSibling()) {
                        // Keeps the first non-empty text in tree order; later texts are walked
                        // over but ignored once one is kept.
                        if (line.empty()) line = w->GetWindowText();
                        walk(w->GetFirstChild());
                    }
                };
                walk(tip->FindChildByName(L"wnd_tip")->GetFirstChild());
                Click(tip->GetHwnd(),
                      tip->FindChildByName(L"btn_ok")->GetWindowRect().CenterPoint());
            });
        ASSERT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        // rfind with position 0 only matches at the start, so this checks a prefix.
        EXPECT_EQ(line.rfind(c.linePrefix, 0), 0u) << WideToUtf8(line);
        if (!c.reachable) {
            // After the prefix comes the failure reason, so the line is longer than the prefix.
            EXPECT_GT(line.size(), c.linePrefix.size()) << "a reason follows";
        }
        EXPECT_TRUE(updaterStarts.empty());
        main.reset();
        CBLLUserMgr::ReleaseInstance();
    }
}

TEST_F(BarsOnline, LoginThroughTheLoginPageShowsTheUsersName) {
    server.On("GET", "/api/v1/client/config", ScriptedReply{200, Config("267")});
    // The service completes the login of the session the login page showed,
    // once that page is there.
    std::atomic<bool> pageShown{false};
    std::string pageSession;
    std::mutex sessionMutex;
    // Runs on the server's thread, hence the mutex and the atomic: the reply stays pending until
    // the page is shown and the request names that page's session.
    server.On("GET", "/api/v1/login/poll", [&](const ServiceRequest& request) {
        std::lock_guard lock(sessionMutex);
        if (!pageShown || request.Param("sid") != pageSession) {
            return ScriptedReply{200, R"({"status":"pending"})"};
        }
        // The escaped quotes in the name check that the value reaches the caption unescaped as Ann
        // "Example".
        return ScriptedReply{200, R"({"status":"done","token":"t-1","user":{"uid":"u42",)"
                                  R"("name":"Ann \"Example\"","avatar":""}})"};
    });
    MainServices services = ServiceAt(server.Base());
    std::unique_ptr<TestMainDlg> main = OpenMain({}, MakeMainWindowSeams(services));
    ASSERT_TRUE(main->IsWindowVisible());
    SWindow* sign = main->FindChildByName(L"btn_sign");
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->GetWindowText(), L"Login");

    std::wstring page;
    int mode = 0;
    std::wstring nameWhileOpen;
    const ModalOutcome outcome = RunModal(
        [&] {
            Click(main->GetHwnd(), CentreOf(sign));
            return 0;
        },
        [&] {
            SDlgWke* dlg = WebDialogInFront();
            ASSERT_NE(dlg, nullptr);
            mode = dlg->GetMode();
            // The view the fake engine created last is the login page's; its loads list holds the
            // URLs it was told to load.
            webengine::FakeWebView* view = engine.LastView();
            ASSERT_NE(view, nullptr);
            ASSERT_FALSE(view->loads.empty());
            page = view->loads.back();
            const std::string url = WideToUtf8(page);
            const size_t sid = url.find("sid=");
            ASSERT_NE(sid, std::string::npos);
            {
                std::lock_guard lock(sessionMutex);
                // Takes the text between "sid=" and the next '&'. For "...?sid=abc&x=1" with
                // "sid=" at k the length is (k + 7) - k - 4 = 3, giving "abc"; with no '&' the
                // length wraps around and substr stops at the end.
                pageSession = url.substr(sid + 4, url.find('&', sid) - sid - 4);
            }
            // Gives the page a size and reports a successful load, as a real engine would once the
            // page is up.
            view->SetContentSize(380, 460);
            view->FinishLoad(true);
            // Set only after pageSession is stored, so the poll handler never sees the flag with
            // an old session.
            pageShown = true;
            // The service's message reaches the caption while the page is open.
            ProcessUntil([&] { return sign->GetWindowText() != L"Login"; }, 4000);
            nameWhileOpen = sign->GetWindowText();
            // The page says it is done.
            view->Call(L"jsLoginDlgNotify", {webengine::WebValue{L"", true, 1}},
                       Utf8ToWide(server.Base().substr(0, server.Base().size() - 1)));
        });
    ASSERT_TRUE(outcome.scriptRan);
    EXPECT_FALSE(outcome.timedOut);
    ProcessPending();
    EXPECT_EQ(mode, WkeDlgMode_LoginOvs);
    EXPECT_EQ(page.rfind(Utf8ToWide(server.Base()) + L"Index/UserLogin/DoMergeLogin?", 0), 0u)
        << WideToUtf8(page);
    EXPECT_EQ(nameWhileOpen, L"Ann \"Example\"");
    EXPECT_EQ(sign->GetWindowText(), L"Ann \"Example\"");
    EXPECT_EQ(sign->GetToolTipText(), L"Ann \"Example\"");
    EXPECT_EQ(WebDialogInFront(), nullptr) << "the page ended its dialog";
    EXPECT_FALSE(server.RequestsTo("/api/v1/login/poll").empty());
}

TEST_F(BarsOnline, EndedJobsSendTheirUsageEventOnlyWhileTheLogSwitchIsOn) {
    // Each pass has its own events server, so the request counts of one switch value do not mix
    // with the other.
    for (const std::string logSwitch : {"1", "0"}) {
        SCOPED_TRACE("switch " + logSwitch);
        ServiceTestServer events;
        events.On("GET", "/api/v1/client/config", ScriptedReply{200, Config("267", logSwitch)});
        events.On("POST", "/api/v1/log/event", ScriptedReply{200, "{}"});
        MainServices services = ServiceAt(events.Base());
        std::unique_ptr<TestMainDlg> main =
            OpenMain([](OutParamManager& settings) { settings.sessiontype = kSessionGif; },
                     MakeMainWindowSeams(services));
        BatchResult record;
        record.exportFormat = L"gif";
        record.resultFlag = true;
        // As the job manager calls it, from a pool worker.
        std::thread worker([&] { main->ReportJobResult(record); });
        worker.join();
        main.reset();
        // Leaving flushes what the logger holds.
        CBLLUserMgr::ReleaseInstance();
        const std::vector<ServiceRequest> sent = events.RequestsTo("/api/v1/log/event");
        // One event with the switch on, none with it off.
        ASSERT_EQ(sent.size(), logSwitch == "1" ? 1u : 0u);
        if (!sent.empty()) {
            EXPECT_NE(sent[0].body.find(R"("function_module":"gif_compression")"),
                      std::string::npos)
                << sent[0].body;
            EXPECT_NE(sent[0].body.find(R"("type":"1")"), std::string::npos) << sent[0].body;
        }
    }
}

}  // namespace
