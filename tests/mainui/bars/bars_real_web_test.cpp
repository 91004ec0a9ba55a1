// The program's main window with its bars over the real account service
// library and the real web engine (libnode.so on Qt WebEngine), on the
// offscreen platform, against a loopback service: a login page whose
// script talks to the program through the bridge completes a login, and
// an unreachable service leaves the login button with the web dialog's
// error view. One process for all cases: the engine starts once.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "kit/qt/qt_backend.h"
#include "platform/utf.h"
#include "tests/base/net/http_test_server.h"
#include "tests/mainui/bars/bars_online_fixture.h"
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

// The engine of this run, on a profile folder of its own.
class RealWebEngine : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fh-bars-web-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        kit::qt::QtBackend::PrepareWebEngine();
        started = webengine::WkeInitialize(FH_NODE_LIBRARY, m_root + "/webprofile");
    }
    void TearDown() override {
        webengine::WkeShutdown();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    bool started = false;

private:
    std::string m_root;
};

RealWebEngine* g_engine =
    static_cast<RealWebEngine*>(::testing::AddGlobalTestEnvironment(new RealWebEngine));

// The service's login page: it signs the session of its address in at the
// service (with what the program tells it about the system), then waits
// for the service's word before it tells the program it is done.
const char kLoginPage[] = R"(<!doctype html><html><body style="margin:0">
<div style="width:380px;height:460px">Sign in</div>
<script>
var sid = new URLSearchParams(window.location.search).get('sid');
function waitForService() {
  fetch('/page/proceed').then(function (r) { return r.text(); }).then(function (t) {
    if (t === 'yes') jsLoginDlgNotify(1, ''); else setTimeout(waitForService, 50);
  });
}
window.addEventListener('load', function () {
  fetch('/page/signin?sid=' + encodeURIComponent(sid), {method: 'POST', body: jsGetSystemInfo()})
    .then(waitForService);
});
</script></body></html>)";

constexpr char kLoginPath[] = "/Index/UserLogin/DoMergeLogin";

ScriptedReply Html(const std::string& body) {
    ScriptedReply reply{200, body};
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

class BarsRealWeb : public barsonline::OnlineMainFixture {
protected:
    void SetUp() override { ASSERT_TRUE(g_engine->started) << webengine::WkeLastError(); }

    // Clicks the login button and runs `script` in the dialog it opens.
    void ClickLogin(TestMainDlg& main, const std::function<void()>& script) {
        SWindow* sign = main.FindChildByName(L"btn_sign");
        ASSERT_NE(sign, nullptr);
        const ModalOutcome outcome = RunModal(
            [&] {
                Click(main.GetHwnd(), CentreOf(sign));
                return 0;
            },
            script, 90000);
        EXPECT_TRUE(outcome.scriptRan);
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
    }
    // A click on the named window inside `parent` of the dialog.
    static void ClickIn(SDlgWke& dlg, const wchar_t* parent, const wchar_t* name) {
        SWindow* box = dlg.FindChildByName(parent);
        SWindow* target = box ? box->FindChildByName(name) : nullptr;
        ASSERT_NE(target, nullptr);
        Click(dlg.GetHwnd(), target->GetWindowRect().CenterPoint());
    }
};

TEST_F(BarsRealWeb, TheLoginPageSignsInAndTheCaptionShowsTheUsersName) {
    ServiceTestServer server;
    server.On("GET", "/api/v1/client/config", ScriptedReply{200, Config("267")});
    server.On("GET", kLoginPath, Html(kLoginPage));
    // The service: a session the page signed in is done at the next poll.
    std::mutex mutex;
    std::string signedIn;
    std::atomic<bool> proceed{false};
    server.On("POST", "/page/signin", [&](const ServiceRequest& request) {
        std::lock_guard lock(mutex);
        signedIn = request.Param("sid");
        return ScriptedReply{200, "{}"};
    });
    server.On("GET", "/api/v1/login/poll", [&](const ServiceRequest& request) {
        std::lock_guard lock(mutex);
        if (signedIn.empty() || request.Param("sid") != signedIn) {
            return ScriptedReply{200, R"({"status":"pending"})"};
        }
        return ScriptedReply{200, R"({"status":"done","token":"t-1","user":{"uid":"u42",)"
                                  R"("name":"Ann \"Example\"","avatar":""}})"};
    });
    server.On("GET", "/page/proceed", [&](const ServiceRequest&) {
        return ScriptedReply{200, proceed ? "yes" : "no", "text/plain"};
    });

    MainServices services = ServiceAt(server.Base());
    std::unique_ptr<TestMainDlg> main = OpenMain({}, MakeMainWindowSeams(services));
    ASSERT_TRUE(main->IsWindowVisible());
    SWindow* sign = main->FindChildByName(L"btn_sign");
    ASSERT_NE(sign, nullptr);
    ASSERT_EQ(sign->GetWindowText(), L"Login");

    int mode = 0;
    std::wstring page;
    bool loaded = false;
    bool openWhenNamed = false;
    ClickLogin(*main, [&] {
        SDlgWke* dlg = WebDialogInFront();
        ASSERT_NE(dlg, nullptr);
        mode = dlg->GetMode();
        page = dlg->GetPageUrl();
        // The page loads, signs in; the service's word reaches the caption
        // while the dialog is open. The page's script may sign in before the
        // engine reports the load as finished: both are waited for.
        ASSERT_TRUE(ProcessUntil(
            [&] { return sign->GetWindowText() != L"Login" && !dlg->IsLoadingViewShown(); },
            60000));
        loaded = !dlg->IsLoadingViewShown() && !dlg->IsErrorViewShown();
        openWhenNamed = WebDialogInFront() == dlg;
        // Now the page says it is done.
        proceed = true;
    });
    EXPECT_EQ(mode, WkeDlgMode_LoginOvs);
    EXPECT_EQ(page.rfind(Utf8ToWide(server.Base()) + L"Index/UserLogin/DoMergeLogin?", 0), 0u)
        << WideToUtf8(page);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(openWhenNamed) << "a completed login does not end a page's own login dialog";
    EXPECT_EQ(WebDialogInFront(), nullptr) << "the page ended its dialog";
    EXPECT_EQ(sign->GetWindowText(), L"Ann \"Example\"");
    EXPECT_EQ(sign->GetToolTipText(), L"Ann \"Example\"");

    // The page had the session of its address and the program's system
    // facts from the synchronous function.
    const std::vector<ServiceRequest> signins = server.RequestsTo("/page/signin");
    ASSERT_EQ(signins.size(), 1u);
    EXPECT_NE(WideToUtf8(page).find("sid=" + signins[0].Param("sid")), std::string::npos);
    EXPECT_NE(signins[0].body.find("\"os\""), std::string::npos) << signins[0].body;
}

TEST_F(BarsRealWeb, WithTheServiceUnreachableTheLoginButtonShowsTheErrorView) {
    // An earlier run met the service: its configuration (logins on, usage
    // logging on) is what this start knows.
    const std::string data = NewDataFolder();
    {
        ServiceTestServer server;
        server.On("GET", "/api/v1/client/config", ScriptedReply{200, Config("267", "1")});
        MainServices services = ServiceAt(server.Base(), data);
        std::unique_ptr<TestMainDlg> main = OpenMain({}, MakeMainWindowSeams(services));
        ASSERT_TRUE(main->IsWindowVisible());
        main.reset();
        CBLLUserMgr::ReleaseInstance();
        ASSERT_EQ(server.RequestsTo("/api/v1/client/config").size(), 1u);
    }

    const std::string dead = "http://127.0.0.1:" + std::to_string(fhtest::ClosedPort()) + "/";
    MainServices services = ServiceAt(dead, data);
    std::unique_ptr<TestMainDlg> main = OpenMain({}, MakeMainWindowSeams(services));
    ASSERT_TRUE(main->IsWindowVisible()) << "the window shows offline";
    ASSERT_TRUE(Visible(*main, L"btn_sign"));

    std::wstring page;
    ClickLogin(*main, [&] {
        SDlgWke* dlg = WebDialogInFront();
        ASSERT_NE(dlg, nullptr);
        page = dlg->GetPageUrl();
        ASSERT_TRUE(ProcessUntil([&] { return dlg->IsErrorViewShown(); }, 60000));
        ClickIn(*dlg, L"wnd_error", L"btn_close");
    });
    EXPECT_EQ(page.rfind(Utf8ToWide(dead) + L"Index/UserLogin/DoMergeLogin?", 0), 0u)
        << WideToUtf8(page);
    EXPECT_EQ(WebDialogInFront(), nullptr) << "the error view's close button ends the dialog";
    EXPECT_TRUE(main->IsWindowVisible());
    EXPECT_EQ(main->FindChildByName(L"btn_sign")->GetWindowText(), L"Login");
}

}  // namespace
