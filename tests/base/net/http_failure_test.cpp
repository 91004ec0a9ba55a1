// A failed request reads as the user's words: the status, a reply too
// large, or the service unreachable; never the client's class names.

#include "base/net/http_failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/net/curl_http.h"
#include "http_test_server.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

using fhtest::HttpReply;
using fhtest::HttpRequest;
using fhtest::LoopbackHttpServer;

// Each case makes the client fail in its own way against one loopback server: a 302 reply that is
// expected to be reported as a status, a 5000-byte body above the 1000-byte cap set below, and a
// port where nothing listens.
TEST(HttpFailureText, NamesWhatHappenedAndNoInternals) {
    LoopbackHttpServer server([](const HttpRequest& request) {
        if (request.target == "/moved") return HttpReply{302, {{"Location", "/else"}}, "moved"};
        if (request.target == "/large") return HttpReply{200, {}, std::string(5000, 'x')};
        return HttpReply{200, {}, "ok"};
    });
    // ClosedPort gives a port with no listener, so the connection is refused; the expected text
    // keeps libcurl's own message in parentheses.
    const std::string closed = "http://127.0.0.1:" + std::to_string(fhtest::ClosedPort()) + "/";
    struct Case {
        const char* what;
        std::string url;
        std::string text;
    };
    const Case cases[] = {
        {"a redirect", server.Url("/moved"), "the service answered with status 302"},
        {"a reply above the limit", server.Url("/large"), "the service's reply was too large"},
        {"nobody listening", closed,
         "the service could not be reached (Couldn't connect to server)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCurlHttpQuery client(c.url, "", 2000, 5000, false);
        // The 1000-byte cap is below the 5000-byte /large body, which is what makes that case
        // fail.
        client.setMaxResponseSize(1000);
        ASSERT_FALSE(client.request());
        const std::string text = HttpFailureText(client);
        EXPECT_EQ(text, c.text);
        // Besides the exact text, neither a C++ scope separator nor the "Err:" prefix may appear,
        // so class names and internal error tags stay out of what the user reads.
        EXPECT_EQ(text.find("::"), std::string::npos);
        EXPECT_EQ(text.find("Err:"), std::string::npos);
    }
}

}  // namespace
}  // namespace ShareCode
