// The program's account service as start-up sets it up over the real
// "liborvan.so": the installed pages and the browser reach the service,
// the bars see its values, and a missing library is reported to the caller
// (which ends the program) instead of ending the process inside.

#include "program/program_online.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "extlibs/orvan/user_export.h"
#include "kit/svc/platform_services.h"
#include "kit/svc/svc_doubles.h"
#include "online/user_mgr.h"
#include "tests/support/test_media.h"

namespace {

class ProgramOnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
        config.apiBase = "http://127.0.0.1:9/";
        config.secondBase = config.apiBase;
        config.productPage = "https://www.example.org/product/";
        config.supportPage = "https://www.example.org/support/";
    }
    void TearDown() override { CBLLUserMgr::SetLibraryPath({}); }

    fhtest::TempDir home;
    ServiceConfig config;
};

TEST_F(ProgramOnlineTest, TheServiceRunsWithTheInstalledPagesAndOpensThroughTheBrowser) {
    kit::SRecordingShell shell;
    const kit::SScopedPlatformServices services(
        kit::SPlatformServices{nullptr, nullptr, nullptr, nullptr, &shell});
    CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
    ProgramOnline online;
    std::string error;
    ASSERT_TRUE(online.InitAccountService(config, L"/nowhere/config.ini", error)) << error;

    const MainServices bars = online.MakeMainServices(L"/nowhere/config.ini");
    ASSERT_NE(bars.product, nullptr);
    ASSERT_NE(bars.local, nullptr);
    EXPECT_NE(bars.account, nullptr);
    EXPECT_EQ(bars.config.supportPage, config.supportPage);
    EXPECT_EQ(bars.product->GetWebPageUrl(), L"https://www.example.org/product/");
    EXPECT_EQ(bars.local->GetVersionCode(), L"267");

    CBLLUserMgr::Instance()->GetPageService()->OpenCustomerService(L"", L"pc_menu", 0, L"");
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].target.rfind(L"https://www.example.org/support/?src=pc_menu&pid=", 0),
              0u)
        << shell.calls[0].target;

    // Released after the main window; a second release is harmless.
    online.ReleaseAccountService();
    online.ReleaseAccountService();
    const MainServices released = online.MakeMainServices(L"/nowhere/config.ini");
    EXPECT_EQ(released.product, nullptr);
    EXPECT_EQ(released.account, nullptr);
}

TEST_F(ProgramOnlineTest, AMissingLibraryIsReportedToTheCaller) {
    CBLLUserMgr::SetLibraryPath(home.File("liborvan.so"));
    ProgramOnline online;
    std::string error;
    EXPECT_FALSE(online.InitAccountService(config, L"/nowhere/config.ini", error));
    EXPECT_NE(error.find(home.File("liborvan.so")), std::string::npos) << error;
    EXPECT_EQ(online.MakeMainServices(L"/nowhere/config.ini").product, nullptr);
}

}  // namespace
