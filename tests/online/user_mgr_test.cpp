// The service front over the real "liborvan.so": loading, the start
// sequence and its log-switch rule, page addresses, shut-down order.

#include "online/user_mgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/jobs/batch_result.h"
#include "app/settings/out_param_manager.h"
#include "online/recording_sink.h"
#include "online/service_test_server.h"
#include "online/usage_event.h"
#include "platform/utf.h"

namespace {

using namespace std::chrono_literals;
using fhtest::ScriptedReply;
using fhtest::ServiceTestServer;
using platform::Utf8ToWide;
using platform::WideToUtf8;

// Fills every ProductStrings field with fixed values. Both service bases take the given address,
// so whatever the front requests goes to that base.
ProductStrings TestStrings(const std::string& base) {
    ProductStrings strings;
    strings.productId = L"FHVideoCompressor";
    strings.versionCode = L"267";
    strings.serviceCode1 = L"001";
    strings.serviceCode2 = L"510";
    strings.apiKey = L"ABCDEFGHIJ0123456789";
    strings.apiBase = Utf8ToWide(base);
    strings.secondBase = Utf8ToWide(base);
    strings.webPageUrl = L"https://www.example.org/";
    return strings;
}

// A fresh singleton over the built library, released at the end.
struct ServiceFront {
    // The library path and the load-failure handler are set before Instance().
    // MissingLibraryIsReported sees the error as soon as Instance() returns, so the failure is
    // reported while the instance is being created.
    explicit ServiceFront(const std::string& folder) {
        CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
        CBLLUserMgr::SetLoadFailureHandler([this](const std::string& error) { loadError = error; });
        mgr = CBLLUserMgr::Instance();
        orvan::ServiceOptions options;
        options.dataFolder = folder;
        options.confirmStartMs = 2000;
        mgr->SetServiceOptions(options);
    }
    // Releasing the singleton gives the next front a fresh instance, so Init's once-only answer
    // below does not carry over between fronts.
    ~ServiceFront() { CBLLUserMgr::ReleaseInstance(); }

    CBLLUserMgr* mgr = nullptr;
    std::string loadError;
    fhtest::RecordingSink sink;
};

// The switch value is spliced into the reply body unescaped. latest_version 268 lets the test see
// that this reply was read.
std::string ConfigWithSwitch(const std::string& logSwitch) {
    return R"({"latest_version":"268","log_switch":")" + logSwitch + R"(","values":{}})";
}

// Each switch value gets its own data folder and server, so the request counts below belong to
// that case alone.
TEST(UserMgrStart, LoggerRunsOnlyWhenTheSwitchIsExactlyOne) {
    const struct {
        const char* logSwitch;
        bool sends;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {"1 ", false}};
    for (const auto& setting : cases) {
        SCOPED_TRACE(std::string("switch '") + setting.logSwitch + "'");
        fhtest::TempFolder folder;
        ServiceTestServer server;
        server.On("GET", "/api/v1/client/config",
                  ScriptedReply{200, ConfigWithSwitch(setting.logSwitch)});
        server.On("POST", "/api/v1/log/event", ScriptedReply{200, "{}"});
        {
            ServiceFront front(folder.Path());
            ASSERT_TRUE(front.loadError.empty()) << front.loadError;
            const ProductStrings strings = TestStrings(server.Base());
            EXPECT_TRUE(front.mgr->Init(strings));
            // A second Init with the same strings returns false: Init succeeds only once per
            // instance.
            EXPECT_FALSE(front.mgr->Init(strings));
            EXPECT_TRUE(front.mgr->Start(&front.sink, strings));
            // 268 can only come from the scripted config, so Start has fetched it before
            // returning.
            EXPECT_EQ(front.mgr->GetProductInfo()->GetLatestVersionCode(), L"268");
            BatchResult record;
            record.exportFormat = L"mov";
            // This overload takes no info or logger and goes through the running front. Its result
            // must follow the same exact-"1" rule as the test above.
            EXPECT_EQ(ReportJobResult(record, kSessionVideo), setting.sends);
            // The logger goes first at release: its queued event still leaves.
        }
        // Counted only after the front's scope has closed. The one event request shows that
        // release still sends an event queued before it. The config is fetched exactly once
        // whatever the switch value.
        EXPECT_EQ(server.RequestsTo("/api/v1/log/event").size(), setting.sends ? 1u : 0u);
        EXPECT_EQ(server.RequestsTo("/api/v1/client/config").size(), 1u);
    }
}

// Nothing listens on port 1, so connections fail. Start plus SyncUserAtStartup must still return
// within 1.5 s, leaving no user logged in and an empty log switch, which by the rule above means
// no usage events.
TEST(UserMgrStart, UnreachableServiceStillStartsAtOnce) {
    fhtest::TempFolder folder;
    ServiceFront front(folder.Path());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(front.mgr->Start(&front.sink, TestStrings("http://127.0.0.1:1/")));
    front.mgr->SyncUserAtStartup(true);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1500ms);
    EXPECT_FALSE(front.mgr->GetUserInfo()->IsLoggedIn());
    EXPECT_EQ(front.mgr->GetProductInfo()->GetLogSwitch(), L"");
}

// Init alone builds the page addresses; no server answers at this base.
TEST(UserMgrPages, JsonOfPageAddressesIsEscapedAndCarriesNoKey) {
    fhtest::TempFolder folder;
    ServiceFront front(folder.Path());
    const ProductStrings strings = TestStrings("https://svc.example.org/");
    ASSERT_TRUE(front.mgr->Init(strings));
    // The login address ends with a sid value that is not fixed, so only its prefix is compared:
    // rfind at position 0 returns 0 only for a prefix.
    const std::string login = WideToUtf8(front.mgr->GetLoginUrl());
    const std::string about = WideToUtf8(front.mgr->GetAboutUrl());
    // The double quote in the theme must come back percent-encoded, as %22.
    const std::string centre = WideToUtf8(front.mgr->GetUserCenterUrl(L"dark\"x"));
    EXPECT_EQ(
        login.rfind("https://svc.example.org/Index/UserLogin/"
                    "DoMergeLogin?dev=soui&theme=default&u_id=&pid=FHVideoCompressor&ver=267&sid=",
                    0),
        0u);
    EXPECT_EQ(about,
              "https://svc.example.org/Index/UserLogin/"
              "About?dev=soui&theme=default&u_id=&pid=FHVideoCompressor&ver=267");
    EXPECT_EQ(centre,
              "https://svc.example.org/Index/UserLogin/"
              "UserCenterNew?dev=soui&theme=dark%22x&u_id=&pid=FHVideoCompressor&ver=267");
    // None of the three addresses may carry the apiKey from TestStrings.
    for (const std::string& url : {login, about, centre}) {
        EXPECT_EQ(url.find("ABCDEFGHIJ0123456789"), std::string::npos);
    }
}

// The error text must name the path that failed. The instance still exists, but it has no product
// info and refuses Init.
TEST(UserMgrLoad, MissingLibraryIsReported) {
    CBLLUserMgr::SetLibraryPath("/nonexistent/liborvan.so");
    std::string error;
    CBLLUserMgr::SetLoadFailureHandler([&](const std::string& text) { error = text; });
    CBLLUserMgr* mgr = CBLLUserMgr::Instance();
    EXPECT_NE(error.find("/nonexistent/liborvan.so"), std::string::npos);
    EXPECT_EQ(mgr->GetProductInfo(), nullptr);
    EXPECT_FALSE(mgr->Init(ProductStrings{}));
    // Released so that later tests build a fresh instance with the real library path.
    CBLLUserMgr::ReleaseInstance();
}

}  // namespace
