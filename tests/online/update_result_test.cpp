// What the updater leaves for the program's next start: told once, and only
// when it is the updater's own file.

#include "online/update_result.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "online/service_test_server.h"
#include "online/update_check.h"

namespace {

namespace fs = std::filesystem;

TEST(UpdateResult, WrittenResultIsTakenOnce) {
    fhtest::TempFolder dir;
    const std::string folder = dir.Path();
    for (const UpdateOutcome outcome :
         {UpdateOutcome::Updated, UpdateOutcome::RolledBack, UpdateOutcome::NothingNewer,
          UpdateOutcome::SystemInstall, UpdateOutcome::Refused, UpdateOutcome::NotDownloaded,
          UpdateOutcome::NotInstalled}) {
        ASSERT_TRUE(WriteUpdateResult(folder, {outcome, "268"}));
        const std::optional<UpdateResult> taken = TakeUpdateResult(folder);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->outcome, outcome);
        EXPECT_EQ(taken->version, "268");
        EXPECT_FALSE(TakeUpdateResult(folder));
        EXPECT_TRUE(fs::is_empty(fs::path(folder)));
    }
}

TEST(UpdateResult, AFileThatIsNotTheUpdatersIsDroppedUnshown) {
    fhtest::TempFolder dir;
    const std::string folder = dir.Path();
    for (const std::string& text :
         {std::string("outcome=installed-malware\nversion=1\n"),
          std::string("outcome=updated\nversion=1; rm -rf\n"), std::string("version=268\n"),
          std::string(), "outcome=updated\nversion=268\n" + std::string(1000, '#')}) {
        SCOPED_TRACE(text.substr(0, 40));
        std::ofstream(fs::path(folder) / kUpdateResultFile) << text;
        EXPECT_FALSE(TakeUpdateResult(folder));
        EXPECT_FALSE(fs::exists(fs::path(folder) / kUpdateResultFile));
    }
    EXPECT_FALSE(WriteUpdateResult(folder, {UpdateOutcome::Updated, "26\n8"}));
    EXPECT_FALSE(
        WriteUpdateResult((fs::path(folder) / "missing").string(), {UpdateOutcome::Updated, "1"}));
}

TEST(UpdateResult, TheTipNamesTheVersionWhereThereIsOne) {
    EXPECT_NE(UpdateResultTip({UpdateOutcome::Updated, "268"}).find(L"268"), std::wstring::npos);
    EXPECT_NE(UpdateResultTip({UpdateOutcome::RolledBack, "268"}).find(L"268"), std::wstring::npos);
    EXPECT_NE(UpdateResultTip({UpdateOutcome::SystemInstall, ""}),
              UpdateResultTip({UpdateOutcome::Refused, ""}));
}

}  // namespace
