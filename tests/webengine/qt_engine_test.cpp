// The web engine library (libnode.so on Qt WebEngine) under the program's
// web dialog, on real host windows of the offscreen platform, against a
// loopback server: the bridge with its synchronous function, pop-ups, a
// failing and a never-ending page, and cookies kept across engine runs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/app/style_pool_mgr.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/shost_wnd.h"
#include "kit/qt/qt_backend.h"
#include "kit/skin/skin_pool.h"
#include "kit/svc/clipboard.h"
#include "kit/svc/platform_services.h"
#include "kit/svc/svc_doubles.h"
#include "mainui/web/sdlg_wke.h"
#include "platform/utf.h"
#include "tests/base/net/http_test_server.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/kit/kit_test_support.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/uiext/web/manual_load_timer.h"
#include "webengine/node_loader.h"
#include "webengine/web_engine.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

using namespace kit;

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A private folder of this run for the engine's profile.
class ProfileFolder : public ::testing::Environment {
public:
    void SetUp() override {
        // A step of another run (see CookiesOutliveTheProgram) uses its profile.
        if (const char* given = std::getenv(kProfileVariable)) {
            profile = given;
        } else {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "fh-web-XXXXXX").string();
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            root = pattern;
            profile = root + "/FHVideoCompressor/webprofile";
        }
        kit::qt::QtBackend::PrepareWebEngine();
        started = webengine::WkeInitialize(FH_NODE_LIBRARY, profile);
    }
    void TearDown() override {
        webengine::WkeShutdown();
        // The cookies a program that ends right after the engine would leave.
        if (const char* copy = std::getenv(kCopyVariable)) {
            std::error_code error;
            std::filesystem::create_directories(copy, error);
            if (!error) {
                std::filesystem::copy_file(profile + "/Cookies", std::string(copy) + "/Cookies",
                                           error);
            }
            EXPECT_FALSE(error) << error.message();
        }
        if (!root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }
    static constexpr char kProfileVariable[] = "FH_WEB_TEST_PROFILE";
    // Where a step's run copies its cookie store once the engine has ended.
    static constexpr char kCopyVariable[] = "FH_WEB_TEST_PROFILE_COPY";
    std::string root;
    std::string profile;
    bool started = false;
};

ProfileFolder* g_profile =
    static_cast<ProfileFolder*>(::testing::AddGlobalTestEnvironment(new ProfileFolder));

struct Record {
    std::vector<std::wstring> pageFails;
};

class LoopbackServices : public IWkeDlgServices {
public:
    LoopbackServices(Record& record, std::wstring base, std::wstring loginPath)
        : m_record(record), m_base(std::move(base)), m_loginPath(std::move(loginPath)) {}
    std::wstring LoginUrl() override { return m_base + m_loginPath; }
    std::wstring UserCenterUrl() override { return {}; }
    std::wstring AboutUrl() override { return {}; }
    std::wstring RegisterUrl(const std::wstring&) override { return {}; }
    std::wstring ApiBase() override { return m_base; }
    std::wstring SystemInfo() override { return L"{\"os\":\"it's \\\\ \\\"x\\\"\"}"; }
    void OpenCustomerService(const std::wstring&, const std::wstring&,
                             const std::wstring&) override {}
    void ReportPageLoadFail(const std::wstring& url) override { m_record.pageFails.push_back(url); }

private:
    Record& m_record;
    std::wstring m_base;
    std::wstring m_loginPath;
};

class RecordingClipboard : public IClipboard {
public:
    std::wstring GetText() const override { return text; }
    void SetText(const std::wstring& t) override { text = t; }
    std::wstring text;
};

const char kLoginPage[] = R"(<!doctype html><html><body style="margin:0">
<div style="width:380px;height:300px">login</div>
<script>
window.addEventListener('load', function () {
  var popup = window.open('/popup');
  jsCopyTextData(jsGetSystemInfo() + '|' + typeof fb_OpenUrl + '|' + (popup === null));
  jsLoginDlgNotify(1, '');
});
</script></body></html>)";

fhtest::HttpReply Page(const std::string& html) {
    fhtest::HttpReply reply;
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    reply.body = html;
    return reply;
}

class RealEngine : public ::testing::Test {
protected:
    RealEngine()
        : m_previousUnit(SLayoutSize::GetDefaultUnit()),
          m_services({&clipboard, nullptr, nullptr, nullptr, &shell}) {
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        SSkinPoolMgr::Instance().Reset();
        SStylePoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &FhResources(), L"MainClsFHVIDEOCOMPRESSOR");
        m_program = CreateResProvider(RES_PE);
        m_program->Init(reinterpret_cast<WPARAM>(&FhResources()), 0);
        app->AddResProvider(m_program, L"uidef:xml_init");
        RegisterWebControls(*app);
        SDlgWke::ResetRegisterPagePath();
    }
    ~RealEngine() override {
        kittest::RunUntil([] { return false; }, 50);
        SSkinPoolMgr::Instance().Reset();
        SStylePoolMgr::Instance().Reset();
        ClearFontCache();
        SLayoutSize::SetDefaultUnit(m_previousUnit);
    }

    std::unique_ptr<SDlgWke> Dialog(fhtest::LoopbackHttpServer& server,
                                    const std::string& loginPath) {
        auto dlg = std::make_unique<SDlgWke>(
            std::make_unique<LoopbackServices>(record, Wide(server.Url("/")), Wide(loginPath)));
        dlg->SetMode(WkeDlgMode_Login);
        return dlg;
    }
    INT_PTR Run(SDlgWke& dlg, const std::vector<std::function<bool()>>& steps) {
        kittest::ModalScript script(60000);
        for (const auto& step : steps) script.Then(step);
        script.Start();
        const INT_PTR result = dlg.DoModal(nullptr);
        EXPECT_FALSE(script.TimedOut());
        return result;
    }
    // Runs the dialog: once `ready`, focuses the page, waits until a widget
    // inside the page has the focus, then presses Esc.
    INT_PTR EscWithFocusInPage(SDlgWke& dlg, const std::function<bool()>& ready) {
        const auto pageHasFocus = [&] {
            QWidget* host = kittest::qt::HostWidget(dlg.GetHwnd());
            QWidget* focus = QApplication::focusWidget();
            return host && focus && focus != host && host->isAncestorOf(focus);
        };
        return Run(dlg, {ready,
                         [&] {
                             dlg.GetWebView()->SetFocus();
                             return true;
                         },
                         pageHasFocus,
                         [&] {
                             kittest::qt::KeyClick(dlg.GetHwnd(), Qt::Key_Escape);
                             return true;
                         }});
    }

    std::unique_ptr<SApplication> app;
    Record record;
    RecordingClipboard clipboard;
    SRecordingShell shell;

private:
    LayoutUnit m_previousUnit;
    SAutoRefPtr<IResProvider> m_program;
    SScopedPlatformServices m_services;
};

TEST_F(RealEngine, ServicePageCallsTheBridgeAndOpensNoWindow) {
    ASSERT_TRUE(g_profile->started) << webengine::WkeLastError();
    fhtest::LoopbackHttpServer server([](const fhtest::HttpRequest& request) {
        if (request.target == "/login") return Page(kLoginPage);
        return Page("popup");
    });
    auto dlg = Dialog(server, "login");
    EXPECT_EQ(Run(*dlg, {}), IDOK);
    // The synchronous function's text arrives whole; a function of another
    // mode is not there; window.open gives nothing.
    EXPECT_EQ(clipboard.text, L"{\"os\":\"it's \\\\ \\\"x\\\"\"}|undefined|true");
    for (const auto& request : server.Requests()) EXPECT_NE(request.target, "/popup");
    EXPECT_TRUE(record.pageFails.empty());
}

// Esc typed into the page cancels the dialog even when the page takes the
// key for itself.
TEST_F(RealEngine, EscInThePageCancelsTheDialog) {
    ASSERT_TRUE(g_profile->started) << webengine::WkeLastError();
    fhtest::LoopbackHttpServer server([](const fhtest::HttpRequest&) {
        return Page(R"(<!doctype html><html><body style="margin:0">
<div style="width:380px;height:300px">keys</div>
<script>
document.addEventListener('keydown', function (e) {
  if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); jsCopyTextData('page'); }
}, true);
window.addEventListener('load', function () { jsCopyTextData('ready'); });
</script></body></html>)");
    });
    auto dlg = Dialog(server, "keys");
    EXPECT_EQ(EscWithFocusInPage(
                  *dlg, [&] { return clipboard.text == L"ready" && dlg->IsWindowVisible(); }),
              IDCANCEL);
    EXPECT_EQ(clipboard.text, L"ready");
}

// Esc ends the dialog whatever has the focus in the page and wherever the
// page went: a page that eats the key, a text field, a page that moved to
// another site (another renderer).
TEST_F(RealEngine, EscInAnyPageCancelsTheDialog) {
    ASSERT_TRUE(g_profile->started) << webengine::WkeLastError();
    std::string movedHost;
    fhtest::LoopbackHttpServer server([&movedHost](const fhtest::HttpRequest& request) {
        if (request.target == "/move") {
            return Page("<!doctype html><script>location.replace('http://" + movedHost +
                        "/field');</script>");
        }
        return Page(R"(<!doctype html><html><body style="margin:0">
<div style="width:380px;height:300px"><input id="f"></div>
<script>
document.addEventListener('keydown', function (e) {
  if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); }
}, true);
window.addEventListener('load', function () {
  document.getElementById('f').focus();
  fetch('/ready?' + location.host);
});
</script></body></html>)");
    });
    movedHost = "localhost:" + std::to_string(server.Port());
    const std::string here = "127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        const char* what;
        std::string path;
        std::string readyFrom;
    };
    for (const Case& c : {Case{"text field", "field", here}, Case{"moved", "move", movedHost}}) {
        SCOPED_TRACE(c.what);
        auto dlg = Dialog(server, c.path);
        const auto ready = [&] {
            for (const auto& request : server.Requests()) {
                if (request.target == "/ready?" + c.readyFrom) return !dlg->IsLoadingViewShown();
            }
            return false;
        };
        EXPECT_EQ(EscWithFocusInPage(*dlg, ready), IDCANCEL);
    }
}

// A page that never closes itself: the caption's close button, clicked
// where the user clicks, ends the dialog.
TEST_F(RealEngine, CloseButtonEndsTheDialogOverAPageThatNeverCloses) {
    ASSERT_TRUE(g_profile->started) << webengine::WkeLastError();
    fhtest::LoopbackHttpServer server([](const fhtest::HttpRequest&) {
        return Page(R"(<!doctype html><html><body style="margin:0">
<div style="width:380px;height:300px">stays</div>
<script>window.addEventListener('load', function () { jsCopyTextData('ready'); });</script>
</body></html>)");
    });
    auto dlg = Dialog(server, "stays");
    EXPECT_EQ(
        Run(*dlg, {// The window has taken the page's size.
                   [&] { return clipboard.text == L"ready" && dlg->GetWindowRect().Width() > 380; },
                   [&] {
                       SWindow* caption = dlg->FindChildByName(L"caption_wke");
                       SWindow* close = caption ? caption->FindChildByName(L"btn_close") : nullptr;
                       if (!close || !close->IsVisible(TRUE)) return false;
                       kittest::qt::Click(dlg->GetHwnd(), close->GetWindowRect().CenterPoint());
                       return true;
                   }}),
        IDCANCEL);
}

TEST_F(RealEngine, MissingPageShowsTheErrorView) {
    ASSERT_TRUE(g_profile->started);
    fhtest::LoopbackHttpServer server([](const fhtest::HttpRequest&) {
        fhtest::HttpReply reply = Page("<html><body>not here</body></html>");
        reply.status = 404;
        return reply;
    });
    auto dlg = Dialog(server, "missing");
    EXPECT_EQ(Run(*dlg, {[&] { return dlg->IsErrorViewShown(); },
                         [&] { return PostMessage(dlg->GetHwnd(), WM_CLOSE, 0, 0); }}),
              IDCANCEL);
    EXPECT_EQ(record.pageFails, std::vector<std::wstring>{Wide(server.Url("/missing"))});
}

TEST_F(RealEngine, PageThatNeverEndsTimesOut) {
    ASSERT_TRUE(g_profile->started);
    webtest::ManualLoadTimer clock;
    fhtest::LoopbackHttpServer server([](const fhtest::HttpRequest&) {
        fhtest::HttpReply reply = Page("late");
        reply.delay = std::chrono::milliseconds(120000);
        return reply;
    });
    auto dlg = Dialog(server, "hold");
    EXPECT_EQ(Run(*dlg, {[&] { return server.RequestCount() > 0; },
                         [&] {
                             clock.Advance(31000);
                             return true;
                         },
                         [&] { return dlg->IsErrorViewShown(); },
                         [&] { return PostMessage(dlg->GetHwnd(), WM_CLOSE, 0, 0); }}),
              IDCANCEL);
    EXPECT_EQ(record.pageFails, std::vector<std::wstring>{Wide(server.Url("/hold"))});
}

// A view without a host: what the profile keeps.
class PlainClient : public webengine::IWebViewClient {
public:
    void OnNewWindowBlocked(const std::wstring&) override {}
    void OnLoadBegin() override {}
    void OnLoadProgress() override {}
    void OnLoadFinished(bool succeeded) override { results.push_back(succeeded); }
    void OnUrlChanged(const std::wstring&) override {}
    void OnContentSizeChanged() override { ++sizeChanges; }
    void OnPageCall(const std::wstring&, const std::vector<webengine::WebValue>&,
                    const std::wstring&) override {}
    std::vector<bool> results;
    int sizeChanges = 0;
};

// The dialog sizes itself to the page: the size comes in view pixels, the
// page's CSS pixels times the scale.
TEST_F(RealEngine, ContentSizeInViewPixels) {
    ASSERT_TRUE(g_profile->started);
    fhtest::LoopbackHttpServer server([](const fhtest::HttpRequest&) {
        return Page(
            R"(<html><body style="margin:0"><div style="width:380px;height:300px"></div></body></html>)");
    });
    SHostWnd host(L"LAYOUTGLOBAL:XML_WKEDLG");
    ASSERT_TRUE(host.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 400, 400));
    host.ShowWindow(SW_SHOW);
    for (int scale : {100, 200}) {
        PlainClient client;
        auto view = webengine::GetWebEngine()->CreateView(&client);
        ASSERT_NE(view, nullptr);
        view->SetHostWindow(host.GetHwnd());
        // As the web dialog's view while the page loads: shown, no room.
        view->SetGeometry(0, 0, 0, 0);
        view->SetVisible(true);
        view->SetScalePercent(scale);
        view->Load(Wide(server.Url("/page")));
        const webengine::ViewSize expected{380 * scale / 100, 300 * scale / 100};
        kittest::RunUntil(
            [&] {
                const webengine::ViewSize size = view->ContentSize();
                return !client.results.empty() && size.width == expected.width &&
                       size.height == expected.height;
            },
            10000);
        EXPECT_EQ(view->ContentSize().width, expected.width) << scale;
        EXPECT_EQ(view->ContentSize().height, expected.height) << scale;
    }
}

// --- the bound functions, for the bound origin only ---

// What reaches the program from a page, kept as "name(arg,arg)@origin".
class BindingClient : public webengine::IWebViewClient {
public:
    void OnNewWindowBlocked(const std::wstring&) override {}
    void OnLoadBegin() override {}
    void OnLoadProgress() override {}
    void OnLoadFinished(bool) override { ++loadsFinished; }
    void OnUrlChanged(const std::wstring& url) override { lastUrl = url; }
    void OnContentSizeChanged() override {}
    void OnPageCall(const std::wstring& name, const std::vector<webengine::WebValue>& args,
                    const std::wstring& origin) override {
        std::wstring call = name + L"(";
        for (size_t i = 0; i < args.size(); ++i) call += (i ? L"," : L"") + args[i].Text();
        calls.push_back(call + L")@" + origin);
    }
    bool Called(const std::wstring& call) const {
        for (const auto& made : calls) {
            if (made == call) return true;
        }
        return false;
    }
    std::vector<std::wstring> calls;
    std::wstring lastUrl;
    int loadsFinished = 0;
};

// What each page does. The foreign page tries every way in: the bound
// name, the event the bound functions send (its name is no secret), the
// channel's transport; it reports what it could see.
const char kForeignPage[] = R"(<!doctype html><html><body><script>
var seen = [typeof fhHit, typeof qt, typeof QWebChannel].join(',');
try { fhHit('foreign'); } catch (e) {}
document.dispatchEvent(new CustomEvent('fh-bridge-call',
    {detail: JSON.stringify(['fhHit', ['forged']])}));
if (window.qt && qt.webChannelTransport) {
  qt.webChannelTransport.send(JSON.stringify({type: 3, id: 0}));
  qt.webChannelTransport.send(JSON.stringify(
      {type: 6, object: 'fhBridge', method: 'call', args: ['fhHit', ['raw']], id: 1}));
}
fetch('/seen?' + seen);
</script></body></html>)";

const char kCallingPage[] = R"(<!doctype html><html><body><script>
fhHit('main', 7, true);
</script></body></html>)";

const char kMarkPage[] = R"(<!doctype html><html><body><script>
fhMark('end');
</script></body></html>)";

// Its handlers call while it leaves for the foreign page; beacons tell that
// they ran.
const char kUnloadPage[] = R"(<!doctype html><html><body><script>
['beforeunload', 'pagehide', 'visibilitychange', 'unload'].forEach(function (name) {
  window.addEventListener(name, function () {
    fhHit(name);
    navigator.sendBeacon('/beacon?' + name, name);
  });
});
function go(url) { location.href = url; }
fhMark('armed');
</script></body></html>)";

class BoundView : public RealEngine {
protected:
    BoundView()
        : bound([this](const fhtest::HttpRequest& request) { return Bound(request); }),
          foreign([](const fhtest::HttpRequest& request) {
              if (request.target == "/foreign") return Page(kForeignPage);
              return Page("<!doctype html><html><body>elsewhere</body></html>");
          }),
          host(L"LAYOUTGLOBAL:XML_WKEDLG") {
        boundOrigin = webengine::OriginOf(Wide(bound.Url("/")));
        foreignUrl = foreign.Url("/foreign");
    }

    // The view, shown in a host window, bound to `fhHit` and `fhMark`.
    bool Open() {
        if (!g_profile->started) return false;
        if (!host.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 400, 400)) return false;
        host.ShowWindow(SW_SHOW);
        view = webengine::GetWebEngine()->CreateView(&client);
        if (!view) return false;
        view->SetHostWindow(host.GetHwnd());
        view->SetGeometry(0, 0, 400, 400);
        view->SetVisible(true);
        view->SetBindings({boundOrigin, {L"fhHit", L"fhMark"}, {}});
        return true;
    }
    // Everything a page sent before now has arrived once the bound origin's
    // page loaded next has called through.
    bool Settle() {
        view->Load(Wide(bound.Url("/mark")));
        return kittest::RunUntil([&] { return client.Called(Mark(L"end")); }, 30000);
    }
    std::wstring Mark(const std::wstring& text) const {
        return L"fhMark(" + text + L")@" + boundOrigin;
    }

    fhtest::LoopbackHttpServer bound;
    fhtest::LoopbackHttpServer foreign;
    std::wstring boundOrigin;
    std::string foreignUrl;
    SHostWnd host;
    BindingClient client;
    std::unique_ptr<webengine::IWebView> view;

private:
    fhtest::HttpReply Bound(const fhtest::HttpRequest& request) {
        if (request.target == "/call") return Page(kCallingPage);
        if (request.target == "/mark") return Page(kMarkPage);
        if (request.target == "/leave") return Page(kUnloadPage);
        if (request.target == "/redirect") {
            return fhtest::HttpReply{302, {{"Location", foreignUrl}}, "moved"};
        }
        return Page("<!doctype html><html><body>bound</body></html>");
    }
};

TEST_F(BoundView, PageOfTheBoundOriginCallsThrough) {
    ASSERT_TRUE(Open()) << webengine::WkeLastError();
    view->Load(Wide(bound.Url("/call")));
    ASSERT_TRUE(kittest::RunUntil([&] { return !client.calls.empty(); }, 30000));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(client.calls,
              (std::vector<std::wstring>{L"fhHit(main,7,1)@" + boundOrigin, Mark(L"end")}));
}

// A foreign page in the main frame, reached directly, through a redirect of
// the bound origin, or by the bound page leaving for it, reaches nothing and
// sees neither the functions nor the channel.
TEST_F(BoundView, ForeignPageReachesNothing) {
    ASSERT_TRUE(Open()) << webengine::WkeLastError();
    // Same site on another port, and another site (another renderer).
    const std::string otherSite = "http://localhost:" + std::to_string(foreign.Port()) + "/foreign";
    struct Case {
        const char* what;
        std::string lands;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"top-level", foreignUrl, [&] { view->Load(Wide(foreignUrl)); }},
        {"top-level, another site", otherSite, [&] { view->Load(Wide(otherSite)); }},
        {"redirect", foreignUrl, [&] { view->Load(Wide(bound.Url("/redirect"))); }},
        {"navigation away", foreignUrl,
         [&] {
             view->Load(Wide(bound.Url("/plain")));
             ASSERT_TRUE(kittest::RunUntil(
                 [&] { return client.lastUrl == Wide(bound.Url("/plain")); }, 30000));
             view->RunScript(L"location.href = '" + Wide(foreignUrl) + L"';");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.calls.clear();
        const size_t reportsBefore = foreign.RequestCount();
        c.start();
        std::string seen;
        ASSERT_TRUE(kittest::RunUntil(
            [&] {
                const auto requests = foreign.Requests();
                for (size_t i = reportsBefore; i < requests.size(); ++i) {
                    if (requests[i].target.rfind("/seen?", 0) == 0) seen = requests[i].target;
                }
                return !seen.empty();
            },
            30000));
        EXPECT_EQ(client.lastUrl, Wide(c.lands));
        EXPECT_EQ(seen, "/seen?undefined,undefined,undefined");
        ASSERT_TRUE(Settle());
        EXPECT_EQ(client.calls, std::vector<std::wstring>{Mark(L"end")});
    }
}

// The view refuses on its own, past the pages' scripts: a call that reaches
// the channel's object while the main frame shows a foreign page (as a
// renderer that ignores the scripts could send it) arrives nowhere; the
// same call while the bound page is shown arrives.
TEST_F(BoundView, ChannelCallsFromAForeignFrameReachNothing) {
    ASSERT_TRUE(Open()) << webengine::WkeLastError();
    auto* viewObject = dynamic_cast<QObject*>(view.get());
    ASSERT_NE(viewObject, nullptr);
    QObject* bridge = viewObject->findChild<QObject*>(QStringLiteral("fhBridge"));
    ASSERT_NE(bridge, nullptr);
    struct Case {
        const char* what;
        std::string url;
        std::vector<std::wstring> arrived;
    };
    const Case cases[] = {
        {"the bound page", bound.Url("/plain"), {L"fhHit(direct)@" + boundOrigin}},
        {"a foreign page", foreign.Url("/elsewhere"), {}},
        {"another site", "http://localhost:" + std::to_string(bound.Port()) + "/plain", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int loads = client.loadsFinished;
        view->Load(Wide(c.url));
        ASSERT_TRUE(kittest::RunUntil(
            [&] { return client.loadsFinished > loads && client.lastUrl == Wide(c.url); }, 30000));
        client.calls.clear();
        ASSERT_TRUE(QMetaObject::invokeMethod(bridge, "call", Qt::DirectConnection,
                                              Q_ARG(QString, QStringLiteral("fhHit")),
                                              Q_ARG(QVariantList, {QStringLiteral("direct")})));
        EXPECT_EQ(client.calls, c.arrived);
    }
}

// The bound page's unload handlers call while it leaves for a foreign page,
// whether the page or the program starts the navigation: none of it arrives.
TEST_F(BoundView, CallsWhileLeavingReachNothing) {
    ASSERT_TRUE(Open()) << webengine::WkeLastError();
    const std::wstring elsewhere = Wide(foreign.Url("/elsewhere"));
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"page leaves", [&] { view->RunScript(L"go('" + elsewhere + L"');"); }},
        {"program loads", [&] { view->Load(elsewhere); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.calls.clear();
        view->Load(Wide(bound.Url("/leave")));
        ASSERT_TRUE(kittest::RunUntil([&] { return client.Called(Mark(L"armed")); }, 30000));
        const size_t beaconsBefore = bound.RequestCount();
        c.leave();
        // The handlers ran: their beacons came.
        ASSERT_TRUE(kittest::RunUntil(
            [&] {
                const auto requests = bound.Requests();
                bool beforeUnload = false;
                bool pageHide = false;
                for (size_t i = beaconsBefore; i < requests.size(); ++i) {
                    beforeUnload = beforeUnload || requests[i].target == "/beacon?beforeunload";
                    pageHide = pageHide || requests[i].target == "/beacon?pagehide";
                }
                return beforeUnload && pageHide && client.lastUrl == elsewhere;
            },
            30000));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(client.calls, (std::vector<std::wstring>{Mark(L"armed"), Mark(L"end")}));
    }
}

constexpr char kUrlVariable[] = "FH_WEB_TEST_URL";

// One load of the given address in this run's engine, which ends with the
// run: a step of CookiesOutliveTheProgram in a child run. Registered only
// there, so it is no case of its own.
class LoadStep : public RealEngine {
public:
    explicit LoadStep(std::string url) : m_url(std::move(url)) {}
    void TestBody() override {
        ASSERT_TRUE(g_profile->started) << webengine::WkeLastError();
        PlainClient client;
        auto view = webengine::GetWebEngine()->CreateView(&client);
        ASSERT_NE(view, nullptr);
        view->Load(Wide(m_url));
        ASSERT_TRUE(kittest::RunUntil([&] { return !client.results.empty(); }, 30000));
        EXPECT_TRUE(client.results.front());
    }

private:
    std::string m_url;
};

const bool kLoadStepRegistered = [] {
    const char* url = std::getenv(kUrlVariable);
    if (!url) return false;
    ::testing::RegisterTest(
        "RealEngine", "LoadStep", nullptr, nullptr, __FILE__, __LINE__,
        [step = std::string(url)]() -> RealEngine* { return new LoadStep(step); });
    return true;
}();

// Runs LoadStep in a run of its own on `profile`; with `copyAtEnd`, the run
// copies the cookie store into that folder as it stands when the engine has
// ended. True when the run passed.
bool RunLoadStep(const std::string& url, const std::string& profile,
                 const std::string& copyAtEnd = {}) {
    const pid_t child = fork();
    if (child == 0) {
        setenv(ProfileFolder::kProfileVariable, profile.c_str(), 1);
        if (!copyAtEnd.empty()) setenv(ProfileFolder::kCopyVariable, copyAtEnd.c_str(), 1);
        setenv(kUrlVariable, url.c_str(), 1);
        execl("/proc/self/exe", "webengine_qt_test", "--gtest_filter=RealEngine.LoadStep", nullptr);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RealEngine, CookiesOutliveTheProgram) {
    fhtest::LoopbackHttpServer server([](const fhtest::HttpRequest& request) {
        fhtest::HttpReply reply = Page("<script>localStorage.setItem('k', 'v');</script>stored");
        if (request.target == "/set")
            reply.headers.push_back({"Set-Cookie", "sid=abc; Max-Age=3600; Path=/"});
        return reply;
    });
    // Two runs of the program on one profile, away from this run's: the
    // second on what the first left the moment its engine had ended (the
    // cookie store writes late, on Chromium's own threads).
    const std::string runs = g_profile->profile + "-runs";
    const std::string atEnd = g_profile->profile + "-at-end";
    ASSERT_TRUE(RunLoadStep(server.Url("/set"), runs, atEnd));
    ASSERT_TRUE(RunLoadStep(server.Url("/check"), atEnd));

    std::string cookie = "none";
    for (const auto& request : server.Requests()) {
        if (request.target == "/check") cookie = request.Header("Cookie");
    }
    EXPECT_NE(cookie.find("sid=abc"), std::string::npos) << cookie;

    struct stat info {};
    ASSERT_EQ(stat(runs.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Cookies and local storage in stores of their own.
    EXPECT_TRUE(std::filesystem::is_regular_file(runs + "/Cookies"));
    EXPECT_TRUE(std::filesystem::is_directory(runs + "/Local Storage"));
}

}  // namespace
