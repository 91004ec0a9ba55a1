// The service configuration file, its address rules and FH_SERVICE_BASE.

#include "online/service_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "online/service_test_server.h"

namespace {

// Each case is checked on its own, with the URL streamed into the failure message so a failing
// entry names itself. https is accepted in either letter case, and plain http only to a loopback
// host (127.x, localhost, [::1]). Refused cases include hosts that only begin with a loopback
// name, other schemes, user info and an empty host.
TEST(ServiceConfigUrls, HttpsOrLoopbackHttpOnly) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://api.example.org/", true},
        {"HTTPS://api.example.org/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.1.2.3/", true},
        {"http://localhost:9/", true},
        {"http://[::1]:9/", true},
        {"http://api.example.org/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://localhost.evil.example/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"https://user@api.example.org/", false},
        {"https:///", false},
        {"api.example.org", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(IsAcceptableServiceUrl(entry.url), entry.ok) << entry.url;
    }
}

TEST(ServiceConfigFile, ReadsValuesRefusesUnsafeOnesAndAppliesOverride) {
    fhtest::TempFolder folder;
    const std::string path = folder.Path() + "/service.json";
    // The file mixes accepted and refused values. second_base is plain http to a remote host and
    // ad_base lacks the trailing slash, so two problems are expected and those two fields stay
    // empty.
    std::ofstream(path)
        << R"({"api_base":"https://api.example.org/","second_base":"http://log.example.org/",)"
           R"("ad_base":"https://ad.example.org","crash_base":"https://crash.example.org/",)"
           R"("help_page":"https://help.example.org/x","api_key":"ABCDEFGHIJ0123456789"})";
    std::vector<std::string> problems;
    ServiceConfig config = LoadServiceConfig(path, "", problems);
    EXPECT_EQ(config.apiBase, "https://api.example.org/");
    EXPECT_EQ(config.secondBase, "");  // plain http to a remote host
    EXPECT_EQ(config.adBase, "");      // a base must end with "/"
    EXPECT_EQ(config.crashBase, "https://crash.example.org/");
    EXPECT_EQ(config.helpPage, "https://help.example.org/x");
    EXPECT_EQ(config.apiKey, "ABCDEFGHIJ0123456789");
    EXPECT_EQ(problems.size(), 2u);

    problems.clear();
    // A loopback override given without a trailing slash replaces all four bases with the slash
    // added, and help_page is left alone. The file's refused values then raise no problem.
    config = LoadServiceConfig(path, "http://127.0.0.1:4567", problems);
    for (const std::string* base :
         {&config.apiBase, &config.secondBase, &config.adBase, &config.crashBase}) {
        EXPECT_EQ(*base, "http://127.0.0.1:4567/");
    }
    EXPECT_EQ(config.helpPage, "https://help.example.org/x");
    EXPECT_TRUE(problems.empty());

    problems.clear();
    // A plain-http override to a remote host is not applied, so the file's bases stand; three
    // problems are expected, one more than with no override.
    config = LoadServiceConfig(path, "http://staging.example.org/", problems);
    EXPECT_EQ(config.apiBase, "https://api.example.org/");
    EXPECT_EQ(problems.size(), 3u);
}

// A missing file and truncated JSON each give an empty apiBase and exactly one problem.
TEST(ServiceConfigFile, MissingOrBrokenFileMeansOffline) {
    fhtest::TempFolder folder;
    std::vector<std::string> problems;
    ServiceConfig config = LoadServiceConfig(folder.Path() + "/none.json", "", problems);
    EXPECT_EQ(config.apiBase, "");
    EXPECT_EQ(problems.size(), 1u);

    const std::string broken = folder.Path() + "/broken.json";
    std::ofstream(broken) << "{\"api_base\": ";
    problems.clear();
    config = LoadServiceConfig(broken, "", problems);
    EXPECT_EQ(config.apiBase, "");
    EXPECT_EQ(problems.size(), 1u);
}

}  // namespace
