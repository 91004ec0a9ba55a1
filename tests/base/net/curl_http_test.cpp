/*
 * Tests the curl-based HTTP clients CCurlHttpQuery and CCurlHttpPost against a LoopbackHttpServer.
 * In each case the server's handler returns a scripted HttpReply, and the test then compares the
 * client's result, status, body and last curl code with the requests the server recorded.
 * Parameterised suites cover status codes, body framings, post bodies, refused URL schemes,
 * response-size limits and certificate checks. Single tests cover connection failure, timeouts,
 * header handling, URL encoding, masking of debug output and a second call made while a transfer
 * is still running. Every server and client is created inside its own test, so no state carries
 * from one case to the next.
 */
#include "base/net/curl_http.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "base/system/debug_sink.h"
#include "http_test_server.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

using fhtest::HttpReply;
using fhtest::HttpRequest;
using fhtest::LoopbackHttpServer;

// Builds the string from the explicit size rather than from a terminating zero, so zero bytes
// inside binary content do not end the body early.
std::string Body(const CCurlHttpBase& client) {
    return std::string(client.getResponseData(), client.getResponseSize());
}

// Searching backwards from position 0 can only match at index 0, so this is true exactly when text
// begins with prefix; an empty prefix always gives true.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(HttpClientTest, GetReturnsBinaryBodyUnchanged) {
    const std::string content = fhtest::BinaryContent(70000);
    LoopbackHttpServer server([&](const HttpRequest&) { return HttpReply{200, {}, content}; });
    // Arguments are the URL, a CA certificate file (empty here), two millisecond timeouts and a
    // debug flag; TotalTimeoutEndsSlowReply shows that the second timeout caps the whole transfer,
    // and the TLS and debug tests vary the second and fifth arguments.
    CCurlHttpQuery client(server.Url("/pic.png"), "", 2000, 5000, false);
    ASSERT_TRUE(client.request()) << client.GetLastErr();
    EXPECT_EQ(Body(client), content);
    // The client keeps a terminating zero one past the reported size, so the buffer can also be
    // read as a C string even when the body itself holds zeros.
    EXPECT_EQ(client.getResponseData()[client.getResponseSize()], '\0');
    EXPECT_EQ(client.getResponseCode(), 200);
    EXPECT_TRUE(client.isDone());
    // Requests() returns what the server recorded, so method and target are checked as they
    // arrived on the wire.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/pic.png");
}

// One scripted reply and what the client should report for it: the request result, the HTTP
// status, the stored body and the curl code (0 for a transfer that succeeded).
struct ReplyCase {
    const char* name;
    HttpReply reply;
    bool ok;
    long status;
    std::string body;
    int lastCode;
};

// Prints only the case name, so gtest labels each parameterised run readably instead of dumping
// the struct's bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(HttpReplyTest, ResultFollowsStatusAndBody) {
    const ReplyCase& c = GetParam();
    LoopbackHttpServer server([&](const HttpRequest&) { return c.reply; });
    CCurlHttpQuery client(server.Url("/x"), "", 2000, 5000, false);
    // The cases show that 404, 500 and even 302 make request return false, yet the status and the
    // page the server sent are still kept.
    EXPECT_EQ(client.request(), c.ok) << client.GetLastErr();
    EXPECT_EQ(client.getResponseCode(), c.status);
    EXPECT_EQ(Body(client), c.body);
    EXPECT_EQ(client.getLastCode(), c.lastCode);
    // A failed status gives a message that begins "Err:HTTP status 404," and goes on with text
    // that is not checked here.
    if (!c.ok) {
        EXPECT_TRUE(
            StartsWith(client.GetLastErr(), L"Err:HTTP status " + std::to_wstring(c.status) + L","))
            << client.GetLastErr();
    }
    // A redirect is not followed by the client: one request only.
    EXPECT_EQ(server.RequestCount(), 1u);
}

// Sends the body with chunked framing in 7-byte pieces: the 1003-byte chunked case gives 143 full
// pieces and a last piece of 2 bytes, and the client must join them back together.
HttpReply Chunked(std::string body) {
    HttpReply r{200, {}, std::move(body)};
    r.chunked = true;
    r.pieceBytes = 7;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpReplyTest,
    ::testing::Values(ReplyCase{"ok", HttpReply{200, {}, "hello"}, true, 200, "hello", 0},
                      ReplyCase{"empty_body", HttpReply{200, {}, ""}, true, 200, "", 0},
                      ReplyCase{"chunked", Chunked(std::string(1000, 'c') + "end"), true, 200,
                                std::string(1000, 'c') + "end", 0},
                      ReplyCase{"until_close",
                                [] {
                                    // With untilClose the server marks the end of the body by
                                    // closing the connection, and the client must still return the
                                    // whole body.
                                    HttpReply r{200, {}, "no length"};
                                    r.untilClose = true;
                                    return r;
                                }(),
                                true, 200, "no length", 0},
                      ReplyCase{"not_found_keeps_page", HttpReply{404, {}, "no such page"}, false,
                                404, "no such page", CURLE_HTTP_RETURNED_ERROR},
                      ReplyCase{"server_error", HttpReply{500, {}, "oops"}, false, 500, "oops",
                                CURLE_HTTP_RETURNED_ERROR},
                      ReplyCase{"redirect_not_followed",
                                HttpReply{302, {{"Location", "/elsewhere"}}, "moved"}, false, 302,
                                "moved", CURLE_HTTP_RETURNED_ERROR}));

// ClosedPort gives a local port with no listener, so the connect fails with CURLE_COULDNT_CONNECT,
// no body is kept and GetLastErr carries curl's own text for that code.
TEST(HttpClientTest, ClosedPortFailsWithConnectionMessage) {
    CCurlHttpQuery client("http://127.0.0.1:" + std::to_string(fhtest::ClosedPort()) + "/", "",
                          2000, 2000, false);
    EXPECT_FALSE(client.request());
    EXPECT_EQ(client.getLastCode(), CURLE_COULDNT_CONNECT);
    EXPECT_EQ(client.getResponseSize(), 0u);
    EXPECT_STREQ(client.GetLastErr(), L"Couldn't connect to server");
}

TEST(HttpClientTest, TotalTimeoutEndsSlowReply) {
    LoopbackHttpServer server([](const HttpRequest&) {
        HttpReply r{200, {}, "late"};
        r.delay = std::chrono::seconds(10);
        return r;
    });
    // The server holds its reply for 10 seconds but the second timeout is 300 ms, so the transfer
    // ends with CURLE_OPERATION_TIMEDOUT well before any reply arrives.
    CCurlHttpQuery client(server.Url("/slow"), "", 2000, 300, false);
    EXPECT_FALSE(client.request());
    EXPECT_EQ(client.getLastCode(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_STREQ(client.GetLastErr(), L"Timeout was reached");
}

struct PostCase {
    const char* name;
    std::string body;
};

void PrintTo(const PostCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpPostTest : public ::testing::TestWithParam<PostCase> {};

// Each body must arrive byte for byte with a form content type and a Content-Length equal to its
// size: 0 for the empty body, and 7 for zero_byte_inside, which must not be cut at its zero.
TEST_P(HttpPostTest, SendsBodyByteForByteAsForm) {
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, {}, "thanks"}; });
    CCurlHttpPost client(server.Url("/report"), "", 2000, 5000, false);
    client.setPostData(GetParam().body);
    ASSERT_TRUE(client.request()) << client.GetLastErr();
    EXPECT_EQ(Body(client), "thanks");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(GetParam().body.size()));
    EXPECT_EQ(requests[0].body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Bodies, HttpPostTest,
                         ::testing::Values(PostCase{"two_pairs", "key=value&name=x%20y"},
                                           PostCase{"empty", ""},
                                           PostCase{"zero_byte_inside", std::string("a=1\0b=2", 7)},
                                           PostCase{"large", std::string(200000, 'p')}));

// The first call gets 404 and the second gets 200. Reuse must clear the old error text and body,
// and the default Connection and Cache-Control lines must appear exactly once on each request
// rather than piling up. No Accept-Encoding is sent.
TEST(HttpClientTest, SecondRequestStartsCleanAndSendsDefaultHeadersOnce) {
    int calls = 0;
    LoopbackHttpServer server([&](const HttpRequest&) {
        ++calls;
        return calls == 1 ? HttpReply{404, {}, "first"} : HttpReply{200, {}, "second"};
    });
    CCurlHttpQuery client(server.Url("/a"), "", 2000, 5000, false);
    EXPECT_FALSE(client.request());
    ASSERT_TRUE(client.request()) << client.GetLastErr();
    EXPECT_EQ(Body(client), "second");
    EXPECT_STREQ(client.GetLastErr(), L"");
    for (const HttpRequest& r : server.Requests()) {
        EXPECT_EQ(r.HeaderCount("Connection"), 1);
        EXPECT_EQ(r.Header("Connection"), "keep-alive");
        EXPECT_EQ(r.HeaderCount("Cache-Control"), 1);
        EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
        EXPECT_EQ(r.HeaderCount("Accept-Encoding"), 0);
    }
}

// Once a header of its own is added, the client sends that list instead of its default lines, so
// Cache-Control is absent.
TEST(HttpClientTest, AddedHeaderReplacesTheDefaultLines) {
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, {}, ""}; });
    CCurlHttpQuery client(server.Url("/a"), "", 2000, 5000, false);
    ASSERT_TRUE(client.addHeader("X-Trace: 42"));
    ASSERT_TRUE(client.request()) << client.GetLastErr();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("X-Trace"), "42");
    EXPECT_EQ(requests[0].HeaderCount("Cache-Control"), 0);
}

// The default constructor leaves the URL unset, so setTimeout and setUrl supply it. Blanks and
// non-ASCII characters are percent-encoded as UTF-8 bytes (中 becomes %E4%B8%AD), while escapes
// already present such as %2F, and the plus in the query, pass through unchanged.
TEST(HttpClientTest, AddressIsSentEncodedKeepingItsEscapes) {
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, {}, ""}; });
    CCurlHttpQuery client;
    client.setTimeout(5000);
    client.setUrl(server.Url("/a b/中.txt?q=1+2"));
    ASSERT_TRUE(client.request()) << client.GetLastErr();
    client.setUrl(server.Url("/dir%2Fname"));
    ASSERT_TRUE(client.request()) << client.GetLastErr();
    // The override wins over the URL.
    client.setUrlOverride(server.Url("/override"));
    // The URL is still /dir%2Fname at this point; only the recorded target shows which address was
    // used.
    ASSERT_TRUE(client.request()) << client.GetLastErr();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/a%20b/%E4%B8%AD.txt?q=1+2");
    EXPECT_EQ(requests[1].target, "/dir%2Fname");
    EXPECT_EQ(requests[2].target, "/override");
}

struct SchemeCase {
    const char* name;
    std::string url;
};

void PrintTo(const SchemeCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpSchemeTest : public ::testing::TestWithParam<SchemeCase> {};

// Any scheme other than http and https is refused with CURLE_UNSUPPORTED_PROTOCOL and nothing is
// stored. ftp and dict point at a closed port so that no real service could answer, and the file
// case must not load the local file into the response.
TEST_P(HttpSchemeTest, OnlyHttpAndHttpsAreSpoken) {
    CCurlHttpQuery client(GetParam().url, "", 1000, 1000, false);
    EXPECT_FALSE(client.request());
    EXPECT_EQ(client.getLastCode(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(client.getResponseSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, HttpSchemeTest,
    ::testing::Values(
        SchemeCase{"file", "file:///etc/hostname"},
        SchemeCase{"ftp", "ftp://127.0.0.1:" + std::to_string(fhtest::ClosedPort()) + "/x"},
        SchemeCase{"dict", "dict://127.0.0.1:" + std::to_string(fhtest::ClosedPort()) + "/d:x"}));

struct LimitCase {
    const char* name;
    HttpReply reply;
    bool ok;
    int lastCode;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpLimitTest : public ::testing::TestWithParam<LimitCase> {};

// With a 1000-byte limit, a body of exactly 1000 bytes still succeeds. A 5000-byte body announced
// by its length fails with CURLE_FILESIZE_EXCEEDED, while a chunked one, whose size is unknown up
// front, is stopped during receipt as CURLE_WRITE_ERROR. In every case at most 1000 bytes are
// kept.
TEST_P(HttpLimitTest, ReplyAboveTheLimitIsRefused) {
    const LimitCase& c = GetParam();
    LoopbackHttpServer server([&](const HttpRequest&) { return c.reply; });
    CCurlHttpQuery client(server.Url("/big"), "", 2000, 5000, false);
    client.setMaxResponseSize(1000);
    EXPECT_EQ(client.request(), c.ok) << client.GetLastErr();
    EXPECT_EQ(client.getLastCode(), c.lastCode);
    EXPECT_LE(client.getResponseSize(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HttpLimitTest,
    ::testing::Values(LimitCase{"at_limit", HttpReply{200, {}, std::string(1000, 'x')}, true, 0},
                      LimitCase{"announced_above", HttpReply{200, {}, std::string(5000, 'x')},
                                false, CURLE_FILESIZE_EXCEEDED},
                      LimitCase{"chunked_above", Chunked(std::string(5000, 'x')), false,
                                CURLE_WRITE_ERROR}));

// Turns on the client's debug flag with a capturing sink installed. The output must contain header
// lines (the Type: marker) with the Authorization value shown as ***, and none of the token,
// cookie, Set-Cookie or body values. The previous sink is restored before any assertion, so a
// failing assertion cannot leave the local capture installed.
TEST(HttpClientTest, DebugLinesMaskCredentialsAndCookies) {
    // The mutex guards text in case Write is called from more than one thread.
    struct Capture : IDebugSink {
        std::mutex mutex;
        std::wstring text;
        void Write(std::wstring_view line) override {
            std::lock_guard lock(mutex);
            text += line;
        }
    } capture;
    IDebugSink* previous = SetDebugSink(&capture);
    LoopbackHttpServer server([](const HttpRequest&) {
        return HttpReply{200, {{"Set-Cookie", "sid=server-secret"}}, "body-secret"};
    });
    CCurlHttpQuery client(server.Url("/me"), "", 2000, 5000, true);
    client.addHeader("Authorization: Bearer token-secret");
    client.addHeader("Cookie: sid=cookie-secret");
    const bool ok = client.request();
    SetDebugSink(previous);
    ASSERT_TRUE(ok) << client.GetLastErr();
    // Masking applies only to the debug text; the server still receives the real header value.
    ASSERT_EQ(server.Requests().at(0).Header("Authorization"), "Bearer token-secret");
    EXPECT_NE(capture.text.find(L"Type:"), std::wstring::npos);
    EXPECT_NE(capture.text.find(L"Authorization: ***"), std::wstring::npos);
    for (const wchar_t* secret :
         {L"token-secret", L"cookie-secret", L"server-secret", L"body-secret"}) {
        EXPECT_EQ(capture.text.find(secret), std::wstring::npos) << secret;
    }
}

// The handler signals when the request arrives and then blocks until the main thread has finished
// checking, so the first transfer is known to be running while isBusy and the second perform are
// tried.
TEST(HttpClientTest, RequestWhileATransferRunsIsRefusedAsBusy) {
    std::promise<void> arrived;
    std::promise<void> checked;
    std::shared_future<void> checkedFuture = checked.get_future().share();
    LoopbackHttpServer server([&](const HttpRequest&) {
        arrived.set_value();
        checkedFuture.wait();
        return HttpReply{200, {}, "first"};
    });
    CCurlHttpQuery client(server.Url("/a"), "", 2000, 10000, false);
    bool firstResult = false;
    std::thread first([&] { firstResult = client.request(); });
    arrived.get_future().wait();
    EXPECT_TRUE(client.isBusy());
    const bool secondResult = client.perform();
    // Releasing the handler only after the second attempt keeps the first transfer running during
    // it; releasing it earlier could let the transfer finish and the second call then succeed on
    // its own.
    checked.set_value();
    first.join();
    // The refused call must not reach the server and must not disturb the body that the first
    // transfer stores.
    EXPECT_FALSE(secondResult);
    EXPECT_TRUE(firstResult);
    EXPECT_EQ(Body(client), "first");
    EXPECT_EQ(server.RequestCount(), 1u);
}

// TLS: a certificate made for this test run, served by the loopback server.
struct TlsCase {
    const char* name;
    // Subject alternative name written into the generated certificate, either in IP: or in DNS:
    // form.
    std::string subjectAltName;
    // When true, the client is given the generated certificate file as its CA file; otherwise it
    // gets an empty path.
    bool trustOurCertificate;
    bool ok;
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpTlsTest : public ::testing::TestWithParam<TlsCase> {};

TEST_P(HttpTlsTest, CertificateAndHostNameAreVerified) {
    const TlsCase& c = GetParam();
    fhtest::TempDir dir;
    fhtest::TlsFiles files;
    std::string error;
    ASSERT_TRUE(fhtest::MakeSelfSignedCert(dir.path().string(), c.subjectAltName, files, error))
        << error;
    LoopbackHttpServer server(
        [](const HttpRequest&) {
            return HttpReply{200, {}, "secure"};
        },
        files);
    ASSERT_NE(server.Port(), 0);
    CCurlHttpQuery client(server.Url("/tls"), c.trustOurCertificate ? files.certFile : "", 2000,
                          5000, false);
    // A self-signed certificate fails unless it is given as the CA file, and a trusted certificate
    // issued for another host name fails the name check. Both fail with
    // CURLE_PEER_FAILED_VERIFICATION during the handshake, so the handler never records a request.
    EXPECT_EQ(client.request(), c.ok) << client.GetLastErr();
    if (c.ok) {
        EXPECT_EQ(Body(client), "secure");
    } else {
        EXPECT_EQ(client.getLastCode(), CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_EQ(server.RequestCount(), 0u);  // nothing was sent over it
    }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpTlsTest,
    ::testing::Values(TlsCase{"trusted", "IP:127.0.0.1", true, true},
                      TlsCase{"untrusted_self_signed", "IP:127.0.0.1", false, false},
                      TlsCase{"other_host_name", "DNS:other.invalid", true, false}));

}  // namespace
}  // namespace ShareCode
