// The advertisement bridge on the fake engine and host backend: which page
// calls reach the manager, status scripts delivered on the UI thread as
// copy-data records, and the library's loader with and without the library.

#include "mainui/web/advertise_ui.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <ostream>
#include <thread>

#include "base/system/copy_data.h"
#include "kit/host/shost_wnd.h"
#include "platform/utf.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/dialog/dlg_fixture.h"
#include "uiext/web/swke_webkit.h"
#include "webengine/fake/fake_web_engine.h"
#include "webengine/node_loader.h"

namespace {

using namespace kit;

// Records every manager call. Reserved does nothing, and registered keeps the UI object passed to
// RegisterUI.
class RecordingAdMgr final : public pelku::IBLLAdvertiseMgr {
public:
    void Reserved() override {}
    void OnAdClick(const std::wstring& a, const std::wstring& b, const std::wstring& c) override {
        clicks.push_back({a, b, c});
    }
    void RegisterUI(pelku::IBLLAdvertiseMgrInterface* ui) override { registered = ui; }
    void SetUserId(const std::wstring& id) override { userIds.push_back(id); }
    std::vector<std::vector<std::wstring>> clicks;
    std::vector<std::wstring> userIds;
    pelku::IBLLAdvertiseMgrInterface* registered = nullptr;
};

class Host : public IBLLAdvertiseUI {
public:
    // The user id only reaches the manager through this hook, so the length of userIds counts how
    // often the bridge asked the host to sync.
    void SyncUserId(CBLLAdvertiseUI& bridge) override { bridge.Manager()->SetUserId(L"u-7"); }
};

// The main window's side: the records it is sent.
class Receiver : public SNativeWnd {
public:
    // The native window is created on construction and destroyed in the destructor, so its handle
    // is valid for the whole scope of a Receiver.
    Receiver() { CreateNative(); }
    ~Receiver() override { DestroyWindow(); }
    BOOL ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result,
                              DWORD) override {
        // Only WM_COPYDATA is handled. Any other message returns FALSE and is left to default
        // handling.
        if (msg != ShareCode::WM_COPYDATA) return FALSE;
        ShareCode::CopyDataPacket record;
        std::wstring text;
        // A record is stored only when ReadCopyDataRecord parses it. The message is still
        // acknowledged with 1 either way.
        if (ShareCode::ReadCopyDataRecord(lParam, record, text))
            received.push_back({record.code, text});
        result = 1;
        return TRUE;
    }
    std::vector<std::pair<int, std::wstring>> received;
};

class AdBridge : public dlgtest::DlgFixture {
protected:
    // The fake engine is installed before the host is created, so the web control in the layout
    // gets a fake view. The view and host UI are set before BindJsFunctions is called.
    AdBridge() {
        RegisterWebControls(*app);
        previousEngine = webengine::SetWebEngine(&engine);
        host.Create(nullptr, 0, 0, 600, 100);
        view = host.FindChildByName2<SWkeWebkit>(L"wke_test");
        bridge.SetWebView(view);
        bridge.SetHostUI(&bar);
        bridge.SetAdBase(L"https://ads.test/");
        bridge.BindJsFunctions(nullptr);
    }
    // The host is destroyed before the previous engine is restored, so its view is torn down while
    // the fake engine is still installed.
    ~AdBridge() override {
        host.DestroyWindow();
        webengine::SetWebEngine(previousEngine);
    }
    webengine::FakeWebView* View() const {
        // The cast assumes the view was created by the fake engine installed in the constructor.
        return static_cast<webengine::FakeWebView*>(view->GetWebView());
    }

    webengine::FakeWebEngine engine;
    webengine::IWebEngine* previousEngine = nullptr;
    SHostWnd host{L"LAYOUTGLOBAL:XML_WKEDLG"};
    SWkeWebkit* view = nullptr;
    RecordingAdMgr manager;
    Host bar;
    // Members are destroyed in reverse order, so the bridge goes before the manager and host
    // object it points to.
    CBLLAdvertiseUI bridge{&manager};
};

// The syncs field is the expected number of SetUserId calls, and the clicks field is the expected
// number of OnAdClick calls.
struct ClickCase {
    const char* what;
    std::wstring origin;
    std::wstring function;
    std::vector<std::wstring> args;
    size_t syncs;
    size_t clicks;
};
// Makes gtest print a parameter as its what text instead of raw bytes.
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.what;
}

class AdClicks : public AdBridge, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(AdClicks, OnlyAdClickFromTheAdOrigin) {
    const ClickCase& c = GetParam();
    ASSERT_NE(View(), nullptr);
    // The bridge registers itself with the manager during setup, before any page call is made.
    EXPECT_EQ(manager.registered, &bridge);
    std::vector<webengine::WebValue> args;
    for (const auto& a : c.args) args.push_back(webengine::WebValue{a});
    View()->Call(c.function, args, c.origin);
    EXPECT_EQ(manager.userIds.size(), c.syncs);
    ASSERT_EQ(manager.clicks.size(), c.clicks);
    if (c.clicks) {
        // The single recorded click carries the page's three arguments unchanged.
        EXPECT_EQ(manager.clicks[0], c.args);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdClicks,
    ::testing::Values(
        ClickCase{"click", L"https://ads.test", L"adClick", {L"id", L"b", L"c"}, 1, 1},
        // The user id is synced even when nothing is clicked.
        ClickCase{"empty first argument", L"https://ads.test", L"adClick", {L"", L"b", L"c"}, 1, 0},
        ClickCase{"foreign origin", L"https://evil.test", L"adClick", {L"id", L"b", L"c"}, 0, 0},
        ClickCase{"service origin is not the ad origin",
                  L"https://svc.test",
                  L"adClick",
                  {L"id", L"b", L"c"},
                  0,
                  0},
        // The dialogs' functions do not exist in the ad page.
        ClickCase{"dialog function", L"https://ads.test", L"jsLoginDlgNotify", {L"1", L""}, 0, 0}));

TEST_F(AdBridge, StatusReachesTheMainWindowWhole) {
    Receiver mainWnd;
    const std::wstring status = L"it's \\ a\nb \"q\" \u2028</script>";
    // Before the main window is known: dropped.
    bridge.PushAdStatus(L"early");
    bridge.SetMainWnd(mainWnd.GetHwnd());
    // The push comes from another thread and is joined at once. The record then arrives only while
    // the UI thread pumps messages in RunUntil.
    std::thread library([&] { bridge.PushAdStatus(status); });
    library.join();
    ASSERT_TRUE(kittest::RunUntil([&] { return !mainWnd.received.empty(); }));
    // Keeps pumping with a condition that never holds, so any second, late record would show up in
    // the size check that follows.
    kittest::RunUntil([] { return false; }, 30);
    ASSERT_EQ(mainWnd.received.size(), 1u);
    EXPECT_EQ(mainWnd.received[0].first, ShareCode::kCopyDataAdScript);
    const std::wstring script = mainWnd.received[0].second;
    ASSERT_EQ(script.rfind(L"adStatus(", 0), 0u);
    ASSERT_EQ(script.substr(script.size() - 2), L");");
    // The argument, read as the page reads it, is the status unchanged.
    const std::string literal = platform::WideToUtf8(script.substr(9, script.size() - 11));
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Wrapping the literal in brackets lets the JSON parser read it as the first element of an
    // array.
    const std::string doc = "[" + literal + "]";
    ASSERT_TRUE(reader->parse(doc.data(), doc.data() + doc.size(), &parsed, &errors)) << errors;
    // Round-tripped through a JSON parser, the literal must give back the status exactly,
    // including the backslash, newline, quotes, U+2028 and "</script>".
    EXPECT_EQ(platform::Utf8ToWide(parsed[0].asString()), status);
}

// Covers three libraries: the real one, a path that does not exist, and an existing library that
// is not the ad library. Only the first loads, yet Manager() is never null, and calls on it return
// normally.
TEST(AdLibrary, MissingOrIncompleteLibraryGivesAQuietManager) {
    struct Case {
        std::string path;
        bool loaded;
    };
    for (const Case& c : {Case{FH_PELKU_LIBRARY, true}, Case{"/nonexistent/libpelku.so", false},
                          Case{FH_NODE_LIBRARY, false}}) {
        CBLLAdvertiseMgrLoader loader(c.path);
        EXPECT_EQ(loader.IsLoaded(), c.loaded) << c.path;
        ASSERT_NE(loader.Manager(), nullptr);
        // Every call is taken and ignored; the process goes on.
        loader.Manager()->SetUserId(L"u");
        loader.Manager()->OnAdClick(L"a", L"b", L"c");
    }
}

}  // namespace
