// The usage-event logger: callers never wait on the network, the queue is
// bounded (the oldest events drop), and events reach the second base in the
// agreed form without the user's token.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "extlibs/orvan/account_service.h"
#include "online/service_test_server.h"
#include "platform/utf.h"

namespace {

using namespace std::chrono_literals;
using fhtest::ScriptedReply;
using fhtest::ServiceTestServer;
using platform::Utf8ToWide;

// Path on the second base that every logged event is posted to.
constexpr char kEventPath[] = "/api/v1/log/event";

// Parse errors are dropped and root stays null; asString() on a null member gives "" and asInt()
// gives 0, so a malformed body fails the comparisons rather than crashing the test.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    return root;
}

std::unique_ptr<orvan::AccountService> MakeService(const std::string& apiBase,
                                                   const std::string& secondBase,
                                                   const std::string& folder, size_t capacity) {
    // The API base is passed to Initialize and the second base set separately; only the second
    // base is expected to receive events.
    auto service = std::make_unique<orvan::AccountService>();
    orvan::ServiceOptions options;
    options.dataFolder = folder;
    options.loggerCapacity = capacity;
    // The time Stop may spend sending what is queued: a generous 20 s here, against 200 ms in the
    // silent-server test.
    options.loggerFlushMs = 20000;
    service->SetServiceOptions(options);
    service->Initialize(L"FHVideoCompressor", L"267", L"001", L"510", L"KEY12345678901234567",
                        Utf8ToWide(apiBase).c_str(), 1, L"");
    service->SetSecondBaseUrl(Utf8ToWide(secondBase).c_str(), 0);
    return service;
}

TEST(EventLogger, EightThreadsNeverWaitOnASlowServerAndTheOldestDropAtTheBound) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    constexpr size_t kCapacity = 256;
    fhtest::TempFolder folder;
    ServiceTestServer server;
    std::atomic<int> arrived{0};
    // The first request is held unanswered, occupying the sender while the threads queue their
    // events.
    server.On("POST", kEventPath, [&](const fhtest::ServiceRequest&) {
        // The first send stalls until every thread has queued all it had.
        ScriptedReply reply{200, "{}"};
        reply.hold = arrived.fetch_add(1) == 0;
        return reply;
    });
    // The API base points at port 1, where nothing listens; events go only to the second base.
    auto service = MakeService("http://127.0.0.1:1/", server.Base(), folder.Path(), kCapacity);
    service->Start();
    service->Send(L"1", LR"({"t":"first","n":"0"})");
    // After this, the first event is in flight and held, so every later Send can only queue.
    ASSERT_TRUE(server.WaitForRequests(kEventPath, 1, 10s));

    // Sends are numbered in the order they enqueue (the numbering lock only
    // orders them; it does not wait on anything of the service's).
    std::mutex orderMutex;
    // Guarded by orderMutex; since the lock spans both the numbering and Send, seq order equals
    // enqueue order.
    int nextSeq = 0;
    std::atomic<long long> slowestUs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < kPerThread; ++n) {
                std::lock_guard order(orderMutex);
                const std::wstring json = L"{\"seq\":" + std::to_wstring(nextSeq++) + L"}";
                const auto begin = std::chrono::steady_clock::now();
                service->Send(L"1", json.c_str());
                const long long us = std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - begin)
                                         .count();
                // Records the longest single Send; one that blocked on the held request would take
                // far longer than the bound below.
                slowestUs = std::max(slowestUs.load(), us);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The server still holds the first send: no caller waited for it.
    EXPECT_LT(slowestUs.load(), 1'000'000);
    server.ReleaseHeld();
    service->Stop();  // sends what is queued (bounded generously here)

    const auto requests = server.RequestsTo(kEventPath);
    // 8 × 50 = 400 queued against a capacity of 256: the held first event plus the 256 newest
    // arrive, and the oldest 144 are dropped.
    ASSERT_EQ(requests.size(), 1 + kCapacity);
    EXPECT_EQ(Parse(requests[0].body)["data"]["t"].asString(), "first");
    std::vector<int> received;
    for (size_t i = 1; i < requests.size(); ++i) {
        received.push_back(Parse(requests[i].body)["data"]["seq"].asInt());
    }
    // Exactly the newest events, in the order they were queued.
    std::vector<int> newest(kCapacity);
    // The newest 256 are seq 400 − 256 = 144 through 399, in order.
    std::iota(newest.begin(), newest.end(), kThreads * kPerThread - static_cast<int>(kCapacity));
    EXPECT_EQ(received, newest);
    service->Release();
}

TEST(EventLogger, AllEventsArriveBelowTheBoundInTheAgreedForm) {
    fhtest::TempFolder folder;
    ServiceTestServer api;
    orvan::StoredUser user;
    // A stored login with a token, so the test can show the token stays out of event requests.
    user.token = "tok-secret";
    user.base = api.Base();
    user.uid = "u-5";
    ASSERT_TRUE(orvan::SaveUser(folder.Path(), user));
    ServiceTestServer second;
    second.On("POST", kEventPath, ScriptedReply{200, "{}"});
    auto service = MakeService(api.Base(), second.Base(), folder.Path(), 256);
    service->Start();
    for (int n = 0; n < 20; ++n) {
        service->Send(n % 2 == 0 ? L"1" : L"3",
                      (L"{\"n\":\"" + std::to_wstring(n) + L"\"}").c_str());
    }
    service->Stop();
    const auto requests = second.RequestsTo(kEventPath);
    ASSERT_EQ(requests.size(), 20u);
    // Event n = 1 is odd, so it was sent with type "3".
    const fhtest::ServiceRequest& request = requests[1];
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("X-Client-Key"), "KEY12345678901234567");
    EXPECT_FALSE(request.HasHeader("Authorization"));
    EXPECT_EQ(request.body.find("tok-secret"), std::string::npos);
    const Json::Value body = Parse(request.body);
    EXPECT_EQ(body["pid"].asString(), "FHVideoCompressor");
    EXPECT_EQ(body["ver"].asString(), "267");
    EXPECT_EQ(body["uid"].asString(), "u-5");
    EXPECT_EQ(body["type"].asString(), "3");
    // The mc field is checked only for its 32-character length.
    EXPECT_EQ(body["mc"].asString().size(), 32u);
    EXPECT_TRUE(body["ts"].isIntegral());
    EXPECT_EQ(body["data"]["n"].asString(), "1");
    // Logging reaches only the second base; the API server saw no request at all.
    EXPECT_TRUE(api.Requests().empty());
    // Sends after Stop are not queued.
    service->Send(L"1", L"{}");
    // Still 20 requests: the Send after Stop was neither queued nor posted.
    EXPECT_EQ(second.RequestsTo(kEventPath).size(), 20u);
    service->Release();
}

TEST(EventLogger, StopGivesUpOnASilentServerWithinItsBound) {
    fhtest::TempFolder folder;
    ServiceTestServer server;
    server.On("POST", kEventPath, ScriptedReply{200, "{}", "application/json", 0ms, true});
    auto service = std::make_unique<orvan::AccountService>();
    orvan::ServiceOptions options;
    options.dataFolder = folder.Path();
    // Stop may spend at most 200 ms sending what is queued.
    options.loggerFlushMs = 200;
    service->SetServiceOptions(options);
    service->Initialize(L"FHVideoCompressor", L"267", L"001", L"510", L"K", L"http://127.0.0.1:1/",
                        1, L"");
    service->SetSecondBaseUrl(Utf8ToWide(server.Base()).c_str(), 0);
    service->Start();
    service->Send(L"1", L"{}");
    // Queued behind the first, which the server holds, so Stop finds work it cannot finish.
    service->Send(L"1", L"{}");
    ASSERT_TRUE(server.WaitForRequests(kEventPath, 1, 10s));
    const auto begin = std::chrono::steady_clock::now();
    service->Stop();
    // Stop must return well within 5 s although the server never answers.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    service->Release();
    server.ReleaseHeld();
}

}  // namespace
