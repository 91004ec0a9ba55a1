// The account and product service against a scripted loopback server:
// configuration and its cache, page addresses, user sync, login polling,
// log-out and the token file.

#include "extlibs/orvan/account_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "online/recording_sink.h"
#include "online/service_test_server.h"
#include "platform/utf.h"

namespace {

using namespace std::chrono_literals;
using fhtest::PostedMessage;
using fhtest::ScriptedReply;
using fhtest::ServiceTestServer;
using orvan::AccountService;
using platform::Utf8ToWide;
using platform::WideToUtf8;

// Client key handed to Initialize; the tests check it travels only in the X-Client-Key header and
// never in a request target, page address or customer-service address.
constexpr char kKey[] = "K3yK3yK3yK3yK3yK3y42";
// Configuration reply used by most tests: kfurl is plain http, so GetServerValue must hide it,
// while jcurl is https and passes through unchanged.
constexpr char kConfigJson[] =
    R"({"latest_version":"268","account_enabled":true,"ad_enabled":false,"log_switch":"1",)"
    R"("web_page_url":"https://www.example.org/p","values":{"ForceUpdate":"1",)"
    R"("jcurl":"https://help.example.org/","kfurl":"http://plain.example.org/","squrl":""}})";
// User reply for a sync and for the user member of a finished login poll; its avatar is https, so
// it is kept, unlike the http avatar in the login-poll test.
constexpr char kUserJson[] =
    R"({"uid":"u-7","name":"Ana","avatar":"https://cdn.example.org/a.png","device_limit":false})";

// One service on a fresh data folder, talking to `base`.
struct ServiceUnderTest {
    // Builds one service against `base` with its data in `folder`; an empty caFile leaves the CA
    // option empty, as in the untrusted TLS case.
    explicit ServiceUnderTest(const std::string& base, const std::string& folder,
                              const std::string& caFile = "") {
        orvan::ServiceOptions options;
        options.dataFolder = folder;
        options.caFile = caFile;
        // The short start, poll and total limits keep every test quick: a silent server must not
        // hold StartSession near the 5 s bound checked later, and 50 ms polls give three login
        // polls well inside the waits.
        options.confirmStartMs = 300;
        options.pollIntervalMs = 50;
        options.pollLimitMs = 20000;
        options.totalTimeoutMs = 2000;
        options.loggerFlushMs = 2000;
        // Options and the main window are set before Initialize, so every message the service
        // posts from then on reaches the sink.
        service->SetServiceOptions(options);
        service->SetMainWindow(&sink);
        service->Initialize(L"FHVideoCompressor", L"267", L"001", L"510", Utf8ToWide(kKey).c_str(),
                            Utf8ToWide(base).c_str(), 1, L"");
        // The second base is the same server, so no request can go to any other address.
        service->SetSecondBaseUrl(Utf8ToWide(base).c_str(), 0);
    }
    // Release is called in the destructor body, while both members still exist; service is
    // declared after sink, so its unique_ptr is destroyed before the sink.
    ~ServiceUnderTest() { service->Release(); }

    // The handle from BeginSession(0) goes straight to ConfirmStart; the tests expect true whether
    // the server answers, stays silent or is absent.
    bool StartSession() { return service->ConfirmStart(service->BeginSession(0)); }

    // Collects what the service posts to its main window; tests compare the full list or wait for
    // a count with a timeout.
    fhtest::RecordingSink sink;
    std::unique_ptr<AccountService> service = std::make_unique<AccountService>();
};

// The stored-login file; tests check whether it exists and that its mode is 0600.
std::string AccountFile(const fhtest::TempFolder& folder) {
    return folder.Path() + "/account.json";
}

// A stored login that `base` issued.
void WriteStoredUser(const fhtest::TempFolder& folder, const std::string& token,
                     const std::string& base) {
    // The fixed uid "u-old" and name "Old" let a sync test see that a reply replaced them; an
    // empty `base` writes a login whose origin is not recorded.
    orvan::StoredUser user;
    user.token = token;
    user.base = base;
    user.uid = "u-old";
    user.name = "Old";
    // ASSERT_TRUE in a void helper returns only from this helper, so the calling test goes on even
    // if saving failed.
    ASSERT_TRUE(orvan::SaveUser(folder.Path(), user));
}

// The first start fills the getters and writes the cache; the second start in the same folder
// meets a server that holds its reply, so 268 and "1" can only come from the cache.
TEST(AccountServiceConfig, FetchedIntoGettersCachedAndUsedWhenServerIsSilent) {
    fhtest::TempFolder folder;
    {
        ServiceTestServer server;
        server.On("GET", "/api/v1/client/config", ScriptedReply{200, kConfigJson});
        ServiceUnderTest online(server.Base(), folder.Path());
        ASSERT_TRUE(online.StartSession());
        AccountService& service = *online.service;
        EXPECT_EQ(service.GetLatestVersionCode(), L"268");
        EXPECT_TRUE(service.IsAccountEnabled());
        EXPECT_FALSE(service.IsAdEnabled());
        EXPECT_EQ(service.GetLogSwitch(), L"1");
        EXPECT_EQ(service.GetWebPageUrl(), L"https://www.example.org/p");
        EXPECT_EQ(service.GetServerValue(L"ForceUpdate"), L"1");
        EXPECT_EQ(service.GetServerValue(L"jcurl"), L"https://help.example.org/");
        // A server address the program would open must be https.
        EXPECT_EQ(service.GetServerValue(L"kfurl"), L"");
        // An unknown name gives an empty string, as the http kfurl does.
        EXPECT_EQ(service.GetServerValue(L"missing"), L"");

        // Exactly one configuration request per start; it carries the key in a header only, and
        // sends no Authorization header because no login is stored.
        const auto requests = server.RequestsTo("/api/v1/client/config");
        ASSERT_EQ(requests.size(), 1u);
        const fhtest::ServiceRequest& request = requests[0];
        EXPECT_EQ(request.Header("X-Client-Key"), kKey);
        EXPECT_EQ(request.target.find(kKey), std::string::npos);
        EXPECT_FALSE(request.HasHeader("Authorization"));
        EXPECT_EQ(request.Param("pid"), "FHVideoCompressor");
        EXPECT_EQ(request.Param("ver"), "267");
        EXPECT_EQ(request.Param("sc1"), "001");
        EXPECT_EQ(request.Param("sc2"), "510");
        // The mc parameter is the machine code the service reports, not a raw system id.
        EXPECT_EQ(request.Param("mc"), WideToUtf8(service.GetMachineCode()));
        // The cached configuration file is readable by its owner only.
        EXPECT_EQ(fhtest::FileMode(folder.Path() + "/service-config.json"), 0600);
    }
    // The next start finds a server that never answers in time.
    ServiceTestServer silent;
    // The trailing true holds this reply until ReleaseHeld, so StartSession never receives an
    // answer.
    silent.On("GET", "/api/v1/client/config",
              ScriptedReply{200, "{}", "application/json", 0ms, true});
    ServiceUnderTest online(silent.Base(), folder.Path());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(online.StartSession());
    // StartSession must give up on the held reply and return well within 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(online.service->GetLatestVersionCode(), L"268");
    EXPECT_EQ(online.service->GetLogSwitch(), L"1");
    // Lets the held reply go before the service and the server are destroyed at the end of the
    // test.
    silent.ReleaseHeld();
}

// A data folder that is not absolute is none: the fetched configuration is
// not cached in the current folder (nor, for an empty one, in the root).
TEST(AccountServiceConfig, ARelativeDataFolderKeepsNothing) {
    fhtest::TempFolder work;
    // The working directory is changed for the whole process, so it is saved here and restored
    // before the check, whatever the service did.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    {
        ServiceTestServer server;
        server.On("GET", "/api/v1/client/config", ScriptedReply{200, kConfigJson});
        // "." is relative, so the service runs with no data folder: the fetched values still reach
        // the getters, but no cache may be written.
        ServiceUnderTest online(server.Base(), ".");
        ASSERT_TRUE(online.StartSession());
        EXPECT_EQ(online.service->GetLatestVersionCode(), L"268");
    }
    std::filesystem::current_path(before);
    // An empty folder shows that nothing was cached in the current directory.
    EXPECT_TRUE(std::filesystem::is_empty(work.Path()));
}

TEST(AccountServiceConfig, NoServerMeansOfflineDefaultsAndConfirmStartTrue) {
    fhtest::TempFolder folder;
    // Port 1 on loopback has no listener, so every request is refused at once.
    ServiceUnderTest online("http://127.0.0.1:1/", folder.Path());
    EXPECT_TRUE(online.StartSession());
    EXPECT_EQ(online.service->GetLatestVersionCode(), L"");
    EXPECT_EQ(online.service->GetLogSwitch(), L"");
    EXPECT_FALSE(online.service->IsLoggedIn());
    // With no stored login and no answer, nothing is posted to the window.
    EXPECT_TRUE(online.sink.Messages().empty());
}

// Whether this run's configuration is the service's word, and why not: the
// update check tells the user so instead of claiming the latest version.
TEST(AccountServiceConfig, TheConfigurationSaysWhyItIsNotTheServicesWord) {
    // Each case names the reply, or none for no listener, and a substring the failure text must
    // contain.
    const struct {
        const char* name;
        std::optional<ScriptedReply> reply;  // none: nothing listens
        std::string failure;                 // a part of the reason; empty: answered
    } cases[] = {
        {"answered", ScriptedReply{200, kConfigJson}, ""},
        {"error status", ScriptedReply{503, "down"}, "status 503"},
        {"unreadable", ScriptedReply{200, "{oops"}, "not understood"},
        {"nothing listens", std::nullopt, "onnect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fhtest::TempFolder folder;
        ServiceTestServer server;
        // With no reply the handler is not registered, and the service is pointed at port 1
        // instead of this server.
        if (c.reply) server.On("GET", "/api/v1/client/config", *c.reply);
        ServiceUnderTest online(c.reply ? server.Base() : "http://127.0.0.1:1/", folder.Path());
        // Before StartSession has any answer, the failure text is already non-empty, so an empty
        // text means an answer was accepted.
        EXPECT_NE(online.service->GetConfigFailure(), L"") << "before any answer";
        ASSERT_TRUE(online.StartSession());
        const std::string failure = WideToUtf8(online.service->GetConfigFailure());
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "");
        } else {
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        }
    }
}

// The cache from a good start must survive replies that are malformed, an error status, a
// non-object, or nested too deeply.
TEST(AccountServiceConfig, BadReplyKeepsCachedValues) {
    fhtest::TempFolder folder;
    {
        ServiceTestServer server;
        server.On("GET", "/api/v1/client/config", ScriptedReply{200, kConfigJson});
        ServiceUnderTest online(server.Base(), folder.Path());
        ASSERT_TRUE(online.StartSession());
    }
    // 100000 opening brackets followed by 100000 closing ones; it is sent alone and inside an
    // object whose latest_version "9" must not replace the cached 268.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const ScriptedReply& reply :
         {ScriptedReply{200, "{not json"}, ScriptedReply{500, "{}"}, ScriptedReply{200, "[1,2]"},
          ScriptedReply{200, deep},
          ScriptedReply{200, R"({"latest_version":"9","x":)" + deep + "}"}}) {
        // The trace label is the first 40 body characters plus the status, e.g. "{not json 200"
        // for the first reply.
        SCOPED_TRACE(reply.body.substr(0, 40) + " " + std::to_string(reply.status));
        ServiceTestServer server;
        server.On("GET", "/api/v1/client/config", reply);
        ServiceUnderTest online(server.Base(), folder.Path());
        ASSERT_TRUE(online.StartSession());
        // Every bad reply leaves the value from the first start.
        EXPECT_EQ(online.service->GetLatestVersionCode(), L"268");
    }
}

TEST(AccountServiceConfig, TlsWithTestCaOnlyWhenTheCaIsTrusted) {
    fhtest::TempFolder folder;
    fhtest::TestCa ca;
    std::string error;
    // Creates a CA in the folder and fills `ca`; `error` says why it failed.
    ASSERT_TRUE(fhtest::MakeTestCa(folder.Path(), ca, error)) << error;
    ServiceTestServer server(ca);
    server.On("GET", "/api/v1/client/config", ScriptedReply{200, kConfigJson});
    {
        fhtest::TempFolder data;
        // Passing the CA file as an option lets the service trust the server's certificate and
        // fetch the configuration.
        ServiceUnderTest trusted(server.Base(), data.Path(), ca.caFile);
        ASSERT_TRUE(trusted.StartSession());
        EXPECT_EQ(trusted.service->GetLatestVersionCode(), L"268");
    }
    fhtest::TempFolder data;
    // Without the CA file no configuration is read, yet StartSession still returns true.
    ServiceUnderTest untrusted(server.Base(), data.Path());
    ASSERT_TRUE(untrusted.StartSession());
    // Empty here, while the trusted service above read 268.
    EXPECT_EQ(untrusted.service->GetLatestVersionCode(), L"");
}

// A page case: the parameters as JSON, the page path, and whether the address must carry a sid.
struct PageCase {
    const wchar_t* json;
    const wchar_t* path;
    bool withSid;
};

TEST(AccountServicePages, AddressesCarryParametersNeverTheKeyOrToken) {
    fhtest::TempFolder folder;
    // A token is stored so the tests can prove it never appears in a page address.
    WriteStoredUser(folder, "tok-secret", "http://127.0.0.1:1/");
    ServiceUnderTest online("http://127.0.0.1:1/", folder.Path());
    const PageCase cases[] = {
        {LR"({"u_id":"u\"1&x=y","theme":"default","dev":"soui"})", L"Index/UserLogin/DoMergeLogin?",
         true},
        {LR"({"u_id":"","theme":"default","dev":"soui"})", L"Index/UserLogin/DoRegister?", true},
        {LR"({"u_id":"u1","theme":"default","dev":"soui"})", L"Index/UserLogin/About?", false},
        {LR"({"u_id":"u1","theme":"default","dev":"soui"})", L"Index/UserLogin/UserCenterNew?",
         false},
        {LR"({"url":"https://a.example/?q=1","u_id":"u1"})", L"Index/UserLogin/callmysoft?", false},
        {LR"({"theme":"default","dev":"soui"})", L"Index/Ad/newClientAd?", false},
    };
    for (const PageCase& page : cases) {
        SCOPED_TRACE(WideToUtf8(page.path));
        const std::string url = WideToUtf8(
            online.service->BuildPageUrl(page.json, page.path, L"https://svc.example.org/"));
        ASSERT_FALSE(url.empty());
        // Neither the client key nor the stored token may appear in any built address.
        EXPECT_EQ(url.find(kKey), std::string::npos);
        EXPECT_EQ(url.find("tok-secret"), std::string::npos);
        EXPECT_NE(url.find("pid=FHVideoCompressor"), std::string::npos);
        EXPECT_NE(url.find("&ver=267"), std::string::npos);
        // sid appears exactly when withSid is set, not merely whenever it is allowed.
        EXPECT_EQ(url.find("sid=") != std::string::npos, page.withSid);
    }
    // Members in key order, every value escaped.
    EXPECT_EQ(
        WideToUtf8(
            online.service->BuildPageUrl(LR"({"u_id":"u\"1&x=y","theme":"default","dev":"soui"})",
                                         L"Index/UserLogin/About?", L"https://svc.example.org/")),
        "https://svc.example.org/Index/UserLogin/About?dev=soui&theme=default&u_id=u%221%26x%3Dy"
        "&pid=FHVideoCompressor&ver=267");
}

TEST(AccountServicePages, RefusedPathsBasesAndJson) {
    fhtest::TempFolder folder;
    ServiceUnderTest online("http://127.0.0.1:1/", folder.Path());
    // Refused inputs: parent-directory steps, absolute paths, full addresses, a space, a plain
    // http or file base, a base without its trailing slash, text that is not JSON, and a JSON
    // array.
    const struct {
        const wchar_t* json;
        const wchar_t* path;
        const wchar_t* base;
    } cases[] = {
        {L"{}", L"../etc/passwd", L"https://svc.example.org/"},
        {L"{}", L"Index/../x?", L"https://svc.example.org/"},
        {L"{}", L"/abs/path?", L"https://svc.example.org/"},
        {L"{}", L"https://evil.example/x?", L"https://svc.example.org/"},
        {L"{}", L"a b?", L"https://svc.example.org/"},
        {L"{}", L"Index/About?", L"http://svc.example.org/"},
        {L"{}", L"Index/About?", L"file:///tmp/"},
        {L"{}", L"Index/About?", L"https://svc.example.org"},
        {L"not json", L"Index/About?", L"https://svc.example.org/"},
        {L"[1]", L"Index/About?", L"https://svc.example.org/"},
    };
    for (const auto& page : cases) {
        SCOPED_TRACE(WideToUtf8(page.path) + " " + WideToUtf8(page.base));
        // Each refused case yields an empty string rather than a partial address.
        EXPECT_EQ(online.service->BuildPageUrl(page.json, page.path, page.base), L"");
    }
    EXPECT_NE(online.service->BuildPageUrl(L"{}", L"Index/About?", L"http://127.0.0.1:9/"), L"");
}

// A sync case: the reply (none when nothing listens), the messages expected in order, whether the
// login survives, and whether the device limit is set.
struct SyncCase {
    const char* name;
    std::optional<ScriptedReply> reply;  // nullopt: nothing listens
    std::vector<PostedMessage> messages;
    bool tokenKept;
    bool deviceLimit;
};

TEST(AccountServiceUser, SyncAtStartupRepliesGiveMessagesAndTokenState) {
    using orvan::WM_USER_STATE_CHANGED;
    // Only 401 drops the token; 403 with error -10 sets the device limit but keeps the login; a
    // refused connection posts nothing.
    const std::vector<SyncCase> cases = {
        {"ok", ScriptedReply{200, kUserJson}, {{WM_USER_STATE_CHANGED, 0, 0}}, true, false},
        {"expired",
         ScriptedReply{401, "{}"},
         {{WM_USER_STATE_CHANGED, 0, orvan::kAccountTokenExpired}},
         false,
         false},
        {"bad json",
         ScriptedReply{200, "{oops"},
         {{WM_USER_STATE_CHANGED, 0, orvan::kAccountBadReply}},
         true,
         false},
        {"deeply nested json",
         ScriptedReply{200, R"({"uid":"u-9","x":)" + std::string(100000, '[') + "}"},
         {{WM_USER_STATE_CHANGED, 0, orvan::kAccountBadReply}},
         true,
         false},
        {"device limit",
         ScriptedReply{403, R"({"error":-10})"},
         {{WM_USER_STATE_CHANGED, 0, orvan::kAccountDeviceLimit}},
         true,
         true},
        {"server error",
         ScriptedReply{503, "down"},
         {{WM_USER_STATE_CHANGED, 0, orvan::kAccountServerError}},
         true,
         false},
        {"refused", std::nullopt, {}, true, false},
    };
    for (const SyncCase& sync : cases) {
        SCOPED_TRACE(sync.name);
        fhtest::TempFolder folder;
        ServiceTestServer server;
        if (sync.reply) {
            server.On("GET", "/api/v1/user/info", *sync.reply);
        }
        // The stored login names the same base the service uses, so the token is sent.
        const std::string base = sync.reply ? server.Base() : "http://127.0.0.1:1/";
        WriteStoredUser(folder, "tok-1", base);
        ServiceUnderTest online(base, folder.Path());
        ASSERT_TRUE(online.service->IsLoggedIn());
        // The trigger code is sent as the trigger parameter, checked below.
        online.service->SetTriggerCode(L"1");
        online.service->SyncAtStartup(true);
        if (sync.messages.empty()) {
            // Nothing arrives: wait for the worker to finish the attempt by
            // queueing a second task behind it.
            online.service->SyncAfterNotice(false);
            // The queued second task ends after the first attempt; no message within 500 ms means
            // the refused sync posted nothing.
            EXPECT_FALSE(online.sink.WaitFor(1, 500ms));
        } else {
            ASSERT_TRUE(online.sink.WaitFor(sync.messages.size(), 5s));
        }
        EXPECT_EQ(online.sink.Messages(), sync.messages);
        // The token file and IsLoggedIn agree with tokenKept in every case.
        EXPECT_EQ(fhtest::FileExists(AccountFile(folder)), sync.tokenKept);
        EXPECT_EQ(online.service->IsLoggedIn(), sync.tokenKept);
        EXPECT_EQ(online.service->IsDeviceLimitReached(), sync.deviceLimit);
        if (sync.reply) {
            const auto requests = server.RequestsTo("/api/v1/user/info");
            ASSERT_FALSE(requests.empty());
            // The token goes only in a Bearer header, next to the client key header.
            EXPECT_EQ(requests[0].Header("Authorization"), "Bearer tok-1");
            EXPECT_EQ(requests[0].Header("X-Client-Key"), kKey);
            EXPECT_EQ(requests[0].Param("trigger"), "1");
        }
    }
}

// A successful sync replaces the stored uid "u-old" with "u-7" and keeps the token.
TEST(AccountServiceUser, SyncUpdatesTheStoredUser) {
    fhtest::TempFolder folder;
    ServiceTestServer server;
    server.On("GET", "/api/v1/user/info", ScriptedReply{200, kUserJson});
    WriteStoredUser(folder, "tok-1", server.Base());
    ServiceUnderTest online(server.Base(), folder.Path());
    online.service->SyncAtStartup(true);
    ASSERT_TRUE(online.sink.WaitFor(1, 5s));
    EXPECT_EQ(online.service->GetUserId(), L"u-7");
    EXPECT_EQ(online.service->GetDisplayName(), L"Ana");
    EXPECT_EQ(online.service->GetAvatarUrl(), L"https://cdn.example.org/a.png");
    const std::optional<orvan::StoredUser> stored = orvan::LoadUser(folder.Path());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token, "tok-1");
    EXPECT_EQ(stored->uid, "u-7");
    // Rewriting the stored user keeps the file readable by its owner only.
    EXPECT_EQ(fhtest::FileMode(AccountFile(folder)), 0600);
}

TEST(AccountServiceUser, LoginPollPendingTwiceThenDoneStoresTokenAndPostsOnce) {
    fhtest::TempFolder folder;
    ServiceTestServer server;
    // The poll count is guarded by pollMutex; the first two polls answer pending and every later
    // one answers done.
    int polls = 0;
    std::mutex pollMutex;
    server.On("GET", "/api/v1/login/poll", [&](const fhtest::ServiceRequest&) {
        std::lock_guard lock(pollMutex);
        ++polls;
        if (polls <= 2) {
            return ScriptedReply{200, R"({"status":"pending"})"};
        }
        return ScriptedReply{
            200,
            R"({"status":"done","token":"tok-new","user":{"uid":"u-9","name":"Bo","avatar":"http://x/a.png"}})"};
    });
    ServiceUnderTest online(server.Base(), folder.Path());
    // Trigger code "0" alone starts login polling, as the device-limit test shows; the address
    // built next carries the sid being polled.
    online.service->SetTriggerCode(L"0");
    const std::string loginUrl = WideToUtf8(online.service->BuildPageUrl(
        LR"({"u_id":""})", L"Index/UserLogin/DoMergeLogin?", Utf8ToWide(server.Base()).c_str()));
    // One message means the done reply was accepted.
    ASSERT_TRUE(online.sink.WaitFor(1, 10s));
    // Polling has ended: no further request and no second message.
    ASSERT_TRUE(server.WaitForRequests("/api/v1/login/poll", 3, 1s));
    // No second message within 300 ms shows that polling stopped after done.
    EXPECT_FALSE(online.sink.WaitFor(2, 300ms));
    EXPECT_EQ(online.sink.Messages(),
              (std::vector<PostedMessage>{{orvan::WM_USER_STATE_CHANGED, 1, 0}}));
    EXPECT_EQ(server.RequestsTo("/api/v1/login/poll").size(), 3u);

    const auto requests = server.RequestsTo("/api/v1/login/poll");
    const std::string sid = requests[0].Param("sid");
    // The sid polled with is 32 characters and is the one placed in the login address.
    EXPECT_EQ(sid.size(), 32u);
    EXPECT_NE(loginUrl.find("sid=" + sid), std::string::npos);
    EXPECT_TRUE(online.service->IsLoggedIn());
    EXPECT_EQ(online.service->GetUserId(), L"u-9");
    // Server avatars must be https.
    EXPECT_EQ(online.service->GetAvatarUrl(), L"");
    EXPECT_EQ(fhtest::FileMode(AccountFile(folder)), 0600);
    // The new token is written to disk, replacing no earlier file.
    EXPECT_EQ(orvan::LoadUser(folder.Path())->token, "tok-new");

    // A new login dialog gets a new nonce.
    online.service->SetTriggerCode(L"0");
    const std::string next = WideToUtf8(online.service->BuildPageUrl(
        L"{}", L"Index/UserLogin/DoMergeLogin?", Utf8ToWide(server.Base()).c_str()));
    // The next login address carries a different sid.
    EXPECT_EQ(next.find("sid=" + sid), std::string::npos);
}

TEST(AccountServiceUser, LoginPollDeviceLimit) {
    fhtest::TempFolder folder;
    ServiceTestServer server;
    server.On("GET", "/api/v1/login/poll", ScriptedReply{200, R"({"status":"device_limit"})"});
    ServiceUnderTest online(server.Base(), folder.Path());
    online.service->SetTriggerCode(L"0");
    ASSERT_TRUE(online.sink.WaitFor(1, 10s));
    // A device_limit status posts the device-limit code, sets the flag, and stores no token.
    EXPECT_EQ(online.sink.Messages(), (std::vector<PostedMessage>{{orvan::WM_USER_STATE_CHANGED, 0,
                                                                   orvan::kAccountDeviceLimit}}));
    EXPECT_TRUE(online.service->IsDeviceLimitReached());
    EXPECT_FALSE(online.service->IsLoggedIn());
    EXPECT_FALSE(fhtest::FileExists(AccountFile(folder)));
}

TEST(AccountServiceUser, LogoutDropsTokenAtOnceAndTellsTheServer) {
    fhtest::TempFolder folder;
    ServiceTestServer server;
    server.On("POST", "/api/v1/user/logout", ScriptedReply{200, "{}"});
    WriteStoredUser(folder, "tok-1", server.Base());
    ServiceUnderTest online(server.Base(), folder.Path());
    ASSERT_TRUE(online.service->IsLoggedIn());
    // Logout clears the login at once: the getters and the file are checked before the server has
    // even been reached.
    online.service->Logout();
    EXPECT_FALSE(online.service->IsLoggedIn());
    EXPECT_EQ(online.service->GetUserId(), L"");
    EXPECT_FALSE(fhtest::FileExists(AccountFile(folder)));
    ASSERT_TRUE(server.WaitForRequests("/api/v1/user/logout", 1, 5s));
    // The server is told with the token just dropped.
    EXPECT_EQ(server.RequestsTo("/api/v1/user/logout")[0].Header("Authorization"), "Bearer tok-1");
}

// A login stays with the service that issued it: started against another
// base, or with a token of unknown origin (stored before the base was
// recorded), the program forgets the login and sends the token nowhere.
TEST(AccountServiceUser, TheTokenGoesOnlyToTheBaseThatIssuedIt) {
    ServiceTestServer issuer;
    ServiceTestServer other;
    // Both servers answer every route, so a request that reaches either one is recorded and can be
    // inspected.
    for (ServiceTestServer* server : {&issuer, &other}) {
        server->On("GET", "/api/v1/user/info", ScriptedReply{200, kUserJson});
        server->On("POST", "/api/v1/user/logout", ScriptedReply{200, "{}"});
        server->On("GET", "/api/v1/client/config", ScriptedReply{200, kConfigJson});
    }
    const struct {
        const char* name;
        std::string storedBase;  // empty: an older file without the member
    } cases[] = {{"issued by another base", issuer.Base()}, {"origin not recorded", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fhtest::TempFolder folder;
        // The login names the issuer, or no base at all, while the service runs against `other`.
        WriteStoredUser(folder, "tok-elsewhere", c.storedBase);
        {
            ServiceUnderTest online(other.Base(), folder.Path());
            // The login is dropped already at construction, before any request.
            EXPECT_FALSE(online.service->IsLoggedIn());
            EXPECT_EQ(online.service->GetUserId(), L"");
            // Starting, syncing and logging out cover every path that would send a token.
            EXPECT_TRUE(online.StartSession());
            online.service->SetTriggerCode(L"1");
            online.service->SyncAtStartup(true);
            online.service->Logout();
            // Queued behind the requests above: all of them have been made.
            online.service->SyncAfterNotice(false);
            // No message is posted, as there is no login to sync.
            EXPECT_FALSE(online.sink.WaitFor(1, 300ms));
        }
        // The forgotten login is removed from disk too.
        EXPECT_FALSE(fhtest::FileExists(AccountFile(folder)));
        for (const ServiceTestServer* server : {&issuer, &other}) {
            // Every request on both servers is checked, config requests included: no Authorization
            // header, and no token in the target.
            for (const fhtest::ServiceRequest& request : server->Requests()) {
                EXPECT_FALSE(request.HasHeader("Authorization")) << request.target;
                EXPECT_EQ(request.target.find("tok-elsewhere"), std::string::npos);
            }
        }
    }
}

// A login made at a base is kept for the next start against that base.
TEST(AccountServiceUser, ALoginIsKeptForItsOwnBase) {
    ServiceTestServer server;
    // A poll that finishes at once, with kUserJson as the user.
    server.On("GET", "/api/v1/login/poll",
              ScriptedReply{200, R"({"status":"done","token":"tok-new","user":)" +
                                     std::string(kUserJson) + "}"});
    fhtest::TempFolder folder;
    {
        ServiceUnderTest online(server.Base(), folder.Path());
        online.service->SetTriggerCode(L"0");
        ASSERT_TRUE(online.sink.WaitFor(1, 10s));
        ASSERT_TRUE(online.service->IsLoggedIn());
    }
    const std::optional<orvan::StoredUser> stored = orvan::LoadUser(folder.Path());
    ASSERT_TRUE(stored);
    // The stored login records the base it was issued by.
    EXPECT_EQ(stored->base, server.Base());
    ServiceUnderTest again(server.Base(), folder.Path());
    // A new service on the same folder and base picks the login up again.
    EXPECT_TRUE(again.service->IsLoggedIn());
}

// Records each address instead of opening it and reports success, so the test can compare the
// list.
class RecordingOpener final : public orvan::IUrlOpener {
public:
    std::vector<std::string> opened;
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};

TEST(AccountServicePages, CustomerServiceOpensOnlyWebAddresses) {
    // kfurl from the configuration wins when it is https; otherwise the support page is used; file
    // and empty addresses open nothing.
    const struct {
        const char* kfurl;
        const char* supportPage;
        const char* opened;  // nullptr: nothing
    } cases[] = {
        {"https://kf.example.org/chat", "https://support.example.org/",
         "https://kf.example.org/chat?src=pc_menu&pid=FHVideoCompressor"},
        {"", "https://support.example.org/?lang=en",
         "https://support.example.org/?lang=en&src=pc_menu&pid=FHVideoCompressor"},
        {"", "file:///etc/passwd", nullptr},
        {"", "", nullptr},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.supportPage);
        fhtest::TempFolder folder;
        ServiceTestServer server;
        server.On(
            "GET", "/api/v1/client/config",
            ScriptedReply{200, std::string(R"({"values":{"kfurl":")") + entry.kfurl + "\"}}"});
        // Built by hand so supportPage and the opener can be set before Initialize; the key is
        // just "K".
        auto service = std::make_unique<AccountService>();
        orvan::ServiceOptions options;
        options.dataFolder = folder.Path();
        options.supportPage = entry.supportPage;
        service->SetServiceOptions(options);
        RecordingOpener opener;
        service->SetUrlOpener(&opener);
        service->Initialize(L"FHVideoCompressor", L"267", L"001", L"510", L"K",
                            Utf8ToWide(server.Base()).c_str(), 1, L"");
        ASSERT_TRUE(service->ConfirmStart(service->BeginSession(0)));
        // The second argument, "pc_menu", becomes the src parameter in the opened address.
        service->OpenCustomerService(L"Ana", L"pc_menu", 0, Utf8ToWide(server.Base()).c_str());
        EXPECT_EQ(opener.opened, entry.opened != nullptr ? std::vector<std::string>{entry.opened}
                                                         : std::vector<std::string>{});
        // Released here because no fixture does it, while the opener still exists.
        service->Release();
    }
}

TEST(AccountServiceUser, RefusedTokenOnAUsageEventLogsTheUserOut) {
    fhtest::TempFolder folder;
    ServiceTestServer server;
    // Every usage event is refused with 401.
    server.On("POST", "/api/v1/log/event", ScriptedReply{401, "{}"});
    WriteStoredUser(folder, "tok-1", server.Base());
    ServiceUnderTest online(server.Base(), folder.Path());
    online.service->Start();
    // A type "1" event with an empty object is sent after Start; the 401 reply must end the login.
    online.service->Send(L"1", L"{}");
    ASSERT_TRUE(online.sink.WaitFor(1, 10s));
    // The refused event posts the token-expired code, like a refused sync.
    EXPECT_EQ(online.sink.Messages(), (std::vector<PostedMessage>{{orvan::WM_USER_STATE_CHANGED, 0,
                                                                   orvan::kAccountTokenExpired}}));
    EXPECT_FALSE(online.service->IsLoggedIn());
    EXPECT_FALSE(fhtest::FileExists(AccountFile(folder)));
}

TEST(AccountServiceLocal, MachineCodeIsAKeyedHashNeverTheRawId) {
    fhtest::TempFolder folder;
    const std::string idFile = folder.Path() + "/machine-id";
    // The raw id as a system id file would hold it; the code must not reveal it.
    std::ofstream(idFile) << "0123456789abcdef0123456789abcdef\n";
    const std::string code = orvan::MakeMachineCode("FHVideoCompressor", folder.Path(), idFile);
    // The code is 32 characters, differs from the raw id, is repeatable, and changes with the
    // product name.
    EXPECT_EQ(code.size(), 32u);
    EXPECT_NE(code, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(code, orvan::MakeMachineCode("FHVideoCompressor", folder.Path(), idFile));
    EXPECT_NE(code, orvan::MakeMachineCode("OtherProduct", folder.Path(), idFile));
    // Without a system id a seed is kept, so the code stays the same.
    const std::string missing = folder.Path() + "/none";
    // With no id file, a seed is written in the folder and reused, so two calls agree.
    const std::string seeded = orvan::MakeMachineCode("FHVideoCompressor", folder.Path(), missing);
    EXPECT_EQ(seeded.size(), 32u);
    EXPECT_EQ(seeded, orvan::MakeMachineCode("FHVideoCompressor", folder.Path(), missing));
    // The seed file is readable by its owner only.
    EXPECT_EQ(fhtest::FileMode(folder.Path() + "/machine-seed"), 0600);
}

TEST(AccountServiceLocal, VersionAndSystemTexts) {
    fhtest::TempFolder folder;
    ServiceUnderTest online("http://127.0.0.1:1/", folder.Path());
    EXPECT_EQ(online.service->GetVersionCode(), L"267");
    // Version code 267 is shown as 2.6.7; rfind at position 0 returning 0 means the text starts
    // with the prefix.
    EXPECT_EQ(WideToUtf8(online.service->GetVersionInfo())
                  .rfind("FHVideoCompressor 2.6.7 (267) linux-", 0),
              0u);
    const std::string info = WideToUtf8(online.service->GetSystemInfo());
    EXPECT_NE(info.find(R"("lang":"en")"), std::string::npos);
    EXPECT_NE(info.find(R"("ver":"2.6.7")"), std::string::npos);
    // The system text leaves out the machine code.
    EXPECT_EQ(info.find(WideToUtf8(online.service->GetMachineCode())), std::string::npos);
}

}  // namespace
