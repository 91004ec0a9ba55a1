// What the updater leaves for the program's next start: told once, and only
// when it is the updater's own file.

#include "online/update_result.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "online/service_test_server.h"
#include "online/update_check.h"

namespace {

namespace fs = std::filesystem;

// For each outcome, a write followed by one take returns the same outcome and version, and a
// second take finds nothing. The folder is then empty, so taking removes the file and writing
// leaves no temporary file behind.
TEST(UpdateResult, WrittenResultIsTakenOnce) {
    fhtest::TempFolder dir;
    const std::string folder = dir.Path();
    for (const UpdateOutcome outcome :
         {UpdateOutcome::Updated, UpdateOutcome::RolledBack, UpdateOutcome::NothingNewer,
          UpdateOutcome::SystemInstall, UpdateOutcome::Refused, UpdateOutcome::NotDownloaded,
          UpdateOutcome::NotInstalled, UpdateOutcome::NoUpdateKey, UpdateOutcome::NoSpace,
          UpdateOutcome::Cancelled, UpdateOutcome::TimedOut, UpdateOutcome::NoProgramFolder}) {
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
    // None of these is a well-formed result: an unknown outcome value, a version with extra
    // characters, a missing outcome, an empty file, and a valid pair followed by 1000 more
    // characters. Each is refused, and the file is deleted.
    for (const std::string& text :
         {std::string("outcome=installed-malware\nversion=1\n"),
          std::string("outcome=updated\nversion=1; rm -rf\n"), std::string("version=268\n"),
          std::string(), "outcome=updated\nversion=268\n" + std::string(1000, '#')}) {
        SCOPED_TRACE(text.substr(0, 40));
        std::ofstream(fs::path(folder) / kUpdateResultFile) << text;
        EXPECT_FALSE(TakeUpdateResult(folder));
        EXPECT_FALSE(fs::exists(fs::path(folder) / kUpdateResultFile));
    }
    // Writing is refused for a version containing a newline and for a folder that does not exist.
    EXPECT_FALSE(WriteUpdateResult(folder, {UpdateOutcome::Updated, "26\n8"}));
    EXPECT_FALSE(
        WriteUpdateResult((fs::path(folder) / "missing").string(), {UpdateOutcome::Updated, "1"}));
}

// No data folder: a file of that name in the current folder is the user's.
TEST(UpdateResult, WithoutADataFolderNothingIsTakenOrWritten) {
    fhtest::TempFolder dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    std::ofstream(kUpdateResultFile) << "outcome=updated\nversion=268\n";
    // An empty string, "." and the relative "data" each count as having no data folder, so the
    // current folder's file must stay unread and unchanged.
    for (const std::string& folder : {std::string(), std::string("."), std::string("data")}) {
        SCOPED_TRACE("folder \"" + folder + "\"");
        EXPECT_FALSE(TakeUpdateResult(folder));
        EXPECT_FALSE(WriteUpdateResult(folder, {UpdateOutcome::RolledBack, "269"}));
        std::ifstream kept(kUpdateResultFile);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
                  "outcome=updated\nversion=268\n");
    }
    // Restores the working directory; the loop uses only EXPECT, so this line is always reached.
    fs::current_path(before);
}

// A FIFO in its place would block a reading open for ever.
TEST(UpdateResult, AFifoInPlaceOfTheFileIsPassedOverAtOnce) {
    fhtest::TempFolder dir;
    const fs::path fifo = fs::path(dir.Path()) / kUpdateResultFile;
    // Makes a named pipe under the result's name. Taking must return at once with nothing, and the
    // pipe must be gone, which symlink_status checks on the entry itself.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(TakeUpdateResult(dir.Path()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(fifo)));
}

// Links planted under the result's name or a temporary name it might use are
// replaced or passed by, and what they name keeps its bytes.
TEST(UpdateResult, ALinkInTheDataFolderIsNeverWrittenThrough) {
    fhtest::TempFolder dir;
    const fs::path folder = dir.Path();
    const fs::path victim = folder / "victim";
    std::ofstream(victim) << "precious";
    // Links to victim are planted under the fixed .new name, under the pid-numbered names 0 to 2
    // (e.g. name.1234-0.new), and under the result's own name.
    fs::create_symlink(victim, folder / (std::string(kUpdateResultFile) + ".new"));
    for (int n = 0; n < 3; ++n) {
        fs::create_symlink(
            victim, folder / (std::string(kUpdateResultFile) + "." + std::to_string(::getpid()) +
                              "-" + std::to_string(n) + ".new"));
    }
    fs::create_symlink(victim, folder / kUpdateResultFile);
    // The write must still succeed, leaving victim's bytes intact and a regular file, not a link,
    // under the result's name.
    ASSERT_TRUE(WriteUpdateResult(folder.string(), {UpdateOutcome::Updated, "268"}));
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_FALSE(fs::is_symlink(folder / kUpdateResultFile));
    const std::optional<UpdateResult> taken = TakeUpdateResult(folder.string());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->version, "268");
}

TEST(UpdateResult, TheTipNamesTheVersionWhereThereIsOne) {
    // The Updated and RolledBack tips contain the version text. Two outcomes given no version must
    // still produce different tips.
    EXPECT_NE(UpdateResultTip({UpdateOutcome::Updated, "268"}).find(L"268"), std::wstring::npos);
    EXPECT_NE(UpdateResultTip({UpdateOutcome::RolledBack, "268"}).find(L"268"), std::wstring::npos);
    EXPECT_NE(UpdateResultTip({UpdateOutcome::SystemInstall, ""}),
              UpdateResultTip({UpdateOutcome::Refused, ""}));
}

// Each cause has its own words: a missing key or a full disk is not "did not
// verify".
TEST(UpdateResult, EveryOutcomeHasItsOwnTip) {
    std::set<std::wstring> tips;
    const UpdateOutcome outcomes[] = {
        UpdateOutcome::Updated,       UpdateOutcome::RolledBack,  UpdateOutcome::NothingNewer,
        UpdateOutcome::SystemInstall, UpdateOutcome::Refused,     UpdateOutcome::NotDownloaded,
        UpdateOutcome::NotInstalled,  UpdateOutcome::NoUpdateKey, UpdateOutcome::NoSpace,
        UpdateOutcome::Cancelled,     UpdateOutcome::TimedOut,    UpdateOutcome::NoProgramFolder};
    // A set keeps only distinct texts, so its size equals the twelve listed outcomes only if no
    // two tips coincide.
    for (const UpdateOutcome outcome : outcomes) tips.insert(UpdateResultTip({outcome, "268"}));
    EXPECT_EQ(tips.size(), std::size(outcomes));
}

}  // namespace
