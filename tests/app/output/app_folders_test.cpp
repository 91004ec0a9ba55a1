/*
 * Tests where the program's folders resolve and how they are made or cleaned. The fixture points
 * HOME, XDG_DATA_HOME and XDG_CONFIG_HOME into a temporary folder, so the data folder, the config,
 * temp and cache paths, and the desktop all resolve there. A separate test runs the lookups in a
 * child under a uid that has no passwd entry, once for each environment in a table. The output
 * folder tests check that naming it never creates it, that creating it needs an existing home, and
 * that a file in the way gives a numbered name. The DeleteFolderFiles tests use LogCapture to see
 * the one line written when a link stands in the folder's place.
 */
#include "app/output/app_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/output/unique_file.h"
#include "base/system/debug_sink.h"
#include "base/system/system_folders.h"
#include "base/text/code_pages.h"
#include "support/folder_listing.h"
#include "support/stranger.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"

namespace fs = std::filesystem;

namespace {

// Goes through the path's narrow string, so the UTF-8 bytes of the path become the wide string
// that the app functions return and compare against.
std::wstring Wide(const fs::path& path) {
    return ShareCode::Utf8ToWide(path.string());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any later line reads or lists it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. If the file cannot be opened, the result is an empty
    // string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The debug lines written while it lives.
class LogCapture final : public ShareCode::IDebugSink {
public:
    // Takes the sink's place on construction and keeps the sink it replaced, so the destructor
    // puts that one back when the capture leaves scope.
    LogCapture() : previous_(ShareCode::SetDebugSink(this)) {}
    ~LogCapture() override { ShareCode::SetDebugSink(previous_); }
    // Appends each write unchanged, so expected texts must include the writer's own trailing "\n".
    void Write(std::wstring_view text) override { text_ += text; }
    const std::wstring& Text() const { return text_; }

private:
    ShareCode::IDebugSink* previous_;
    std::wstring text_;
};

// A home of our own, so nothing lands in the real one.
class AppFoldersTest : public ::testing::Test {
protected:
    fhtest::TempDir temp;
    fs::path home = temp.path() / "home";
    // "deeper" lies under a "data" folder that does not exist yet, so EnsureAppDataDir has to make
    // the parents too.
    fs::path dataHome = temp.path() / "data/deeper";
    // Declared after temp and the paths because members are built in declaration order, so each
    // variable gets an already-built path.
    fhtest::ScopedEnv homeEnv{"HOME", home.string()};
    fhtest::ScopedEnv dataEnv{"XDG_DATA_HOME", dataHome.string()};
    fhtest::ScopedEnv configEnv{"XDG_CONFIG_HOME", (home / ".config").string()};

    // Only .config is made. No Desktop or data folder exists yet, so each test starts from the
    // fallbacks.
    void SetUp() override { fs::create_directories(home / ".config"); }
};

TEST_F(AppFoldersTest, AppDataFolderIsCreatedWithItsParentsAndPrivate) {
    const fs::path program = dataHome / "FHVideoCompressor";
    ASSERT_TRUE(EnsureAppDataDir());
    ASSERT_TRUE(fs::is_directory(program));
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    // Masks off everything but the permission bits: 0700 means only the owner may list or enter
    // the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The common folder has no trailing slash, while the program folder and the work folders end
    // in "/" so that names can be appended directly.
    EXPECT_EQ(GetCommonAppDataDir(), Wide(dataHome));
    EXPECT_EQ(GetAppDataDir(), Wide(program) + L"/");
    EXPECT_EQ(GetConfigIniPath(), Wide(program) + L"/config.ini");
    EXPECT_EQ(GetTempDirPath(), Wide(program) + L"/temp/");
    EXPECT_EQ(GetCacheDirPath(), Wide(program) + L"/cache/");
}

// A user the system does not know (a container's "--user N", a script under
// "env -i"): the data folder is absolute or there is none, and then every
// path in it is empty and cleaning the work folders leaves the current
// folder, which holds the user's own "cache/", "temp/" and "config.ini",
// as it is.
TEST(AppDataResolutionTest, AbsoluteOrNoneForAUserWithoutAPasswdEntry) {
    const std::optional<uid_t> uid = fhtest::StrangerUid();
    if (!uid) GTEST_SKIP() << "switching to a uid without a passwd entry needs root";
    fhtest::TempDir temp;
    // Owner all, and group and others may only pass through, so the stranger uid reaches the
    // folders it owns without listing this one.
    fs::permissions(temp.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path work = temp.path() / "work";
    const fs::path home = temp.path() / "home";
    // Where the user could make a home, had the program a mind to.
    const fs::path missingHome = temp.path() / "homes/missing";
    // The parent of missingHome is handed to the uid, so the child could create the home; the
    // final check shows it never does.
    for (const fs::path& folder : {work, home, temp.path() / "data", missingHome.parent_path()}) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), *uid, *uid), 0);
    }
    fs::create_directories(work / "cache");
    fs::create_directories(work / "temp");
    WriteFile(work / "cache/mine.mp4", "clip");
    WriteFile(work / "temp/mine.png", "picture");
    WriteFile(work / "config.ini", "[PUBLIC]\noutput=mine\n");
    // Every file under work belongs to the uid as well, so the child could delete them if cleaning
    // ever reached the current folder.
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), *uid, *uid), 0);
    }
    // Taken once; after each case the listing must match it, showing nothing in the current folder
    // changed.
    const std::string before = fhtest::FolderListing(work);

    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::string dataHome;  // "" for none
    };
    const std::string homeData = (home / ".local/share").string();
    const std::string data = (temp.path() / "data").string();
    // Relative values are never used. A folder results only from an absolute XDG_DATA_HOME, or
    // from an absolute, existing HOME when XDG_DATA_HOME is relative; that second case gives
    // HOME/.local/share. An absolute path inside a missing home gives none.
    const Case cases[] = {
        {"no HOME", {}, ""},
        {"a relative HOME", {"HOME=home"}, ""},
        {"a relative XDG_DATA_HOME", {"XDG_DATA_HOME=data"}, ""},
        {"relative HOME and XDG_DATA_HOME", {"HOME=.", "XDG_DATA_HOME=./data"}, ""},
        {"a relative XDG_DATA_HOME, an absolute HOME",
         {"HOME=" + home.string(), "XDG_DATA_HOME=data"},
         homeData},
        {"an absolute XDG_DATA_HOME", {"XDG_DATA_HOME=" + data}, data},
        // HOME=/nonexistent: an account without a home.
        {"an absolute HOME that does not exist", {"HOME=" + missingHome.string()}, ""},
        {"an XDG_DATA_HOME in a HOME that does not exist",
         {"HOME=" + missingHome.string(), "XDG_DATA_HOME=" + (missingHome / "data").string()},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> seen =
            fhtest::RunAsStranger(*uid, work.string(), c.env, [] {
                std::string text;
                for (const std::wstring& path :
                     {GetCommonAppDataDir(), GetAppDataDir(), GetConfigIniPath(), GetTempDirPath(),
                      GetCacheDirPath(), GetOutputRecordPath(),
                      // Without XDG_RUNTIME_DIR the lock files go to the data folder.
                      ShareCode::GetProgramRuntimeDir()}) {
                    text += ShareCode::WideToUtf8(path) + "\n";
                }
                // Records whether the data folder was made, so the expected text can require
                // "made" exactly when a folder resolves.
                text += EnsureAppDataDir() ? "made\n" : "none\n";
                DeleteFolderFiles(GetTempDirPath());
                DeleteFolderFiles(GetCacheDirPath());
                // The relative "cache/" names work/cache, which holds the user's mine.mp4; the
                // listing check below shows it is left alone.
                DeleteFolderFiles(L"cache/");
                return text;
            });
        ASSERT_TRUE(seen.has_value()) << "the child did not run as uid " << *uid;
        // With data=/t/data the program folder is "/t/data/FHVideoCompressor/" and the config is
        // "/t/data/FHVideoCompressor/config.ini". With no folder, every line is empty.
        const std::string program = c.dataHome.empty() ? "" : c.dataHome + "/FHVideoCompressor/";
        const auto in = [&](const char* name) { return program.empty() ? "" : program + name; };
        // The seventh line is the runtime folder, which equals the program folder because
        // XDG_RUNTIME_DIR is unset in the child.
        EXPECT_EQ(*seen, c.dataHome + "\n" + program + "\n" + in("config.ini") + "\n" +
                             in("temp/") + "\n" + in("cache/") + "\n" + in("outputs.list") + "\n" +
                             program + "\n" + (program.empty() ? "none" : "made") + "\n");
        EXPECT_EQ(fhtest::FolderListing(work), before);
        EXPECT_FALSE(fs::exists(missingHome)) << "a home was made";
    }
}

TEST_F(AppFoldersTest, DesktopFollowsUserDirsElseDesktopElseHome) {
    // With neither a Desktop folder nor user-dirs.dirs, the desktop falls back to HOME itself.
    EXPECT_EQ(GetDesktopDir(), Wide(home));
    fs::create_directory(home / "Desktop");
    EXPECT_EQ(GetDesktopDir(), Wide(home / "Desktop"));
    // The user-dirs entry wins, with $HOME expanded, even though home/Schreibtisch does not exist.
    WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(GetDesktopDir(), Wide(home / "Schreibtisch"));
}

// An account without a home (HOME=/nonexistent): the default output folder
// still names its place, so the user sees where outputs would go, but no
// start makes it there, nor the home; the folder to use is the user's choice.
TEST(ProductOutputDirTest, TheDefaultIsNeverMadeInAHomeThatDoesNotExist) {
    fhtest::TempDir temp;
    const fs::path missing = temp.path() / "nonexistent";
    const fhtest::ScopedEnv homeEnv{"HOME", missing.string()};
    // Unsetting XDG_CONFIG_HOME leaves HOME as the only input, so the desktop is the missing home
    // itself.
    const fhtest::ScopedEnv configEnv{"XDG_CONFIG_HOME", nullptr};
    const std::wstring output = GetProductOutputDir(GetDesktopDir(), false);
    EXPECT_EQ(output, Wide(missing / "Fernhollow Video Compressor"));

    EXPECT_FALSE(CreateDirectoryTree(output));
    // The error names the missing home (ENOENT), not a permission problem.
    EXPECT_EQ(FolderTreeError(output), ENOENT);
    EXPECT_FALSE(CreateDirectoryTree(output + L"/sub/"));
    // Even with creation asked for, neither the home nor the folder is made.
    GetProductOutputDir(GetDesktopDir(), true);
    EXPECT_FALSE(fs::exists(missing));

    // Once the home is there, so is the folder.
    fs::create_directory(missing);
    EXPECT_TRUE(CreateDirectoryTree(output));
    EXPECT_TRUE(fs::is_directory(missing / "Fernhollow Video Compressor"));
}

TEST(ProductOutputDirTest, NamesTheFolderWithoutCreatingIt) {
    fhtest::TempDir temp;
    const std::wstring base = Wide(temp.path());
    const std::wstring expected = base + L"/Fernhollow Video Compressor";
    EXPECT_EQ(GetProductOutputDir(base, false), expected);
    // A trailing slash on the base gives the same path, without a doubled separator.
    EXPECT_EQ(GetProductOutputDir(base + L"/", false), expected);
    EXPECT_FALSE(fs::exists(temp.path() / "Fernhollow Video Compressor"));

    EXPECT_EQ(GetProductOutputDir(base, true), expected);
    EXPECT_TRUE(fs::is_directory(temp.path() / "Fernhollow Video Compressor"));
    // An existing folder of that name is reused, not numbered again.
    EXPECT_EQ(GetProductOutputDir(base, true), expected);  // an existing folder is used
}

TEST(ProductOutputDirTest, FilesInTheWayGetTheFolderANumber) {
    fhtest::TempDir temp;
    const std::wstring base = Wide(temp.path());
    WriteFile(temp.path() / "Fernhollow Video Compressor", "mine");

    // A file in the way makes the name take the first free number, counting from 0: "(0)" here.
    EXPECT_EQ(GetProductOutputDir(base, true), base + L"/Fernhollow Video Compressor(0)");
    EXPECT_TRUE(fs::is_directory(temp.path() / "Fernhollow Video Compressor(0)"));
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "Fernhollow Video Compressor"));

    // With "(0)" now a file too, the next free number is "(1)".
    fs::remove(temp.path() / "Fernhollow Video Compressor(0)");
    WriteFile(temp.path() / "Fernhollow Video Compressor(0)", "mine too");
    EXPECT_EQ(GetProductOutputDir(base, true), base + L"/Fernhollow Video Compressor(1)");
    EXPECT_TRUE(fs::is_directory(temp.path() / "Fernhollow Video Compressor(1)"));
}

TEST(DeleteFolderFilesTest, DeletesFilesButKeepsFoldersAndLinkTargets) {
    fhtest::TempDir temp;
    const fs::path work = temp.path() / "temp";
    fs::create_directories(work / "sub");
    WriteFile(work / "1.png", "a");
    WriteFile(work / "temp.analy", "b");
    WriteFile(work / "sub/keep.png", "c");
    WriteFile(temp.path() / "outside.txt", "d");
    fs::create_symlink(temp.path() / "outside.txt", work / "link");

    // The trailing slash matches the form GetTempDirPath and GetCacheDirPath return. The call
    // gives 1 here and in the link and missing-folder tests below.
    EXPECT_EQ(DeleteFolderFiles(Wide(work) + L"/"), 1);

    EXPECT_FALSE(fs::exists(work / "1.png"));
    EXPECT_FALSE(fs::exists(work / "temp.analy"));
    // symlink_status checks the link itself: the link is gone while its target outside.txt stays,
    // as the last check shows.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "link")));
    EXPECT_TRUE(fs::exists(work / "sub/keep.png"));
    EXPECT_TRUE(fs::exists(temp.path() / "outside.txt"));
}

// Users move a program's cache to another disk with a link: what stands in
// the folder's place and what it names stay as they are.
TEST(DeleteFolderFilesTest, ALinkInItsPlaceIsLeftAsItIsWithOneLogLine) {
    struct Case {
        const char* what;
        const char* target;  // under the user's home
    };
    for (const Case& c : {Case{"a link to a folder of the user's", "Videos"},
                          Case{"a link to a user's file", "Videos/holiday.mp4"}}) {
        SCOPED_TRACE(c.what);
        fhtest::TempDir temp;
        const fs::path videos = temp.path() / "home/Videos";
        fs::create_directories(videos / "trip");
        WriteFile(videos / "holiday.mp4", "clip");
        WriteFile(videos / "notes.txt", "notes");
        const fs::path place = temp.path() / "cache";
        // The cache place is itself a link, either to the user's Videos folder or to a single file
        // in it.
        fs::create_symlink(temp.path() / "home" / c.target, place);

        LogCapture log;
        EXPECT_EQ(DeleteFolderFiles(Wide(place) + L"/"), 1);

        EXPECT_EQ(ReadFile(videos / "holiday.mp4"), "clip");
        EXPECT_EQ(ReadFile(videos / "notes.txt"), "notes");
        EXPECT_TRUE(fs::is_directory(videos / "trip"));
        EXPECT_EQ(fs::read_symlink(place), temp.path() / "home" / c.target);
        // Exactly one log line, naming the place without its trailing slash.
        EXPECT_EQ(log.Text(), L"DeleteFolderFiles: " + Wide(place) +
                                  L" left as it is: not a folder of its own\n");
    }
}

TEST(DeleteFolderFilesTest, MissingFolderIsCreated) {
    fhtest::TempDir temp;
    LogCapture log;
    // A missing folder is made with mode 0700, the same as the data folder, and nothing is logged.
    EXPECT_EQ(DeleteFolderFiles(Wide(temp.path() / "cache") + L"/"), 1);
    EXPECT_TRUE(fs::is_directory(temp.path() / "cache"));
    struct stat info {};
    ASSERT_EQ(::stat((temp.path() / "cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(log.Text(), L"");
}

}  // namespace
