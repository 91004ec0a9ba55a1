/*
 * Checks the path helpers as they behave on POSIX: only '/' separates, a backslash is an ordinary
 * name character, and comparisons keep case. Helpers that work only on text run through one
 * parameterized suite whose cases are lambdas returning a wide string. PathFilesTest makes real
 * files under a fresh temporary folder. EnvTest changes environment variables and restores them in
 * TearDown. The copy, move and delete tests require links to be copied or removed as links, never
 * followed.
 */
#include "base/files/path_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "platform/utf.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& p) {
    return platform::Utf8ToWide(p.string());
}

// run defers the call, so the lambdas in the tables only execute inside the test body, each paired
// with its expected text.
struct PathCase {
    const char* name;
    std::function<std::wstring()> run;
    std::wstring expected;
};

// Only the name is printed, since std::function has no readable form.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PathTextTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTextTest, GivesExpectedPath) {
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

// Wraps the in-place AddBackslash so a table entry can use the result; the parameter is taken by
// value, so each case edits its own copy.
std::wstring Added(std::wstring p) {
    AddBackslash(p);
    return p;
}

std::wstring Trimmed(std::wstring p) {
    return RemoveTrailingSeparator(p);
}

// Folds the flag and the output into one string, "ok:" or "fail:" followed by result. This lets a
// failure's message text be checked in the same table.
std::wstring AppendName(const std::wstring& path, const std::wstring& name, int mode) {
    std::wstring result;
    const bool ok = PathAppendName(path, name, mode, result);
    return (ok ? L"ok:" : L"fail:") + result;
}

// An empty path stays empty and "/" gains nothing. "/a\\b\\" does gain a '/', because its final
// backslash is no separator. NormalizedPath drops '.', resolves '..', collapses '//' and removes
// the trailing '/', all without changing case.
INSTANTIATE_TEST_SUITE_P(
    Separators, PathTextTest,
    ::testing::Values(
        PathCase{"add_empty", [] { return Added(L""); }, L""},
        PathCase{"add_root", [] { return Added(L"/"); }, L"/"},
        PathCase{"add_folder", [] { return Added(L"/a/b"); }, L"/a/b/"},
        PathCase{"add_has_one", [] { return Added(L"/a/b/"); }, L"/a/b/"},
        PathCase{"add_backslash_is_name", [] { return Added(L"/a\\b\\"); }, L"/a\\b\\/"},
        PathCase{"forward_keeps_backslash", [] { return ToForwardSlashes(L"/a\\b"); }, L"/a\\b"},
        PathCase{"trailing_removed", [] { return Trimmed(L"/a/"); }, L"/a"},
        PathCase{"trailing_root_kept", [] { return Trimmed(L"/"); }, L"/"},
        PathCase{"normal_form", [] { return NormalizedPath(L"/a//./b/../c/"); }, L"/a/c"},
        PathCase{"normal_keeps_case", [] { return NormalizedPath(L"/Video/A.MP4"); },
                 L"/Video/A.MP4"}));

// GetParentDir keeps the trailing '/', and a bare name has no parent. GetExtension looks only at
// the last part, treats a leading dot as part of a hidden name, and returns "." for a trailing
// dot. PathAppendName with mode 0 puts the text before the title, mode 1 after it, and mode 2 on
// both sides; any other mode fails with a message ending in the mode number. Trailing separators
// go first, so "/v/clip//" with "_s" gives "/v/clip_s".
INSTANTIATE_TEST_SUITE_P(
    Parts, PathTextTest,
    ::testing::Values(
        PathCase{"parent_of_file", [] { return GetParentDir(L"/a/b.mp4"); }, L"/a/"},
        PathCase{"parent_of_root", [] { return GetParentDir(L"/"); }, L"/"},
        PathCase{"parent_of_top_file", [] { return GetParentDir(L"/b.mp4"); }, L"/"},
        PathCase{"parent_of_bare_name", [] { return GetParentDir(L"b.mp4"); }, L""},
        PathCase{"parent_backslash_is_name", [] { return GetParentDir(L"/x/a\\b.mp4"); }, L"/x/"},
        PathCase{"name", [] { return GetFileName(L"/a/b.tar.gz", false); }, L"b.tar.gz"},
        PathCase{"name_without_ext", [] { return GetFileName(L"/a/b.tar.gz", true); }, L"b.tar"},
        PathCase{"name_hidden_file", [] { return GetFileName(L"/a/.profile", true); }, L".profile"},
        PathCase{"name_with_backslash", [] { return GetFileName(L"/a/b\\c.txt", false); },
                 L"b\\c.txt"},
        PathCase{"ext_last_dot", [] { return GetExtension(L"a.tar.gz"); }, L".gz"},
        PathCase{"ext_dot_in_folder", [] { return GetExtension(L"folder.x/file"); }, L""},
        PathCase{"ext_empty", [] { return GetExtension(L""); }, L""},
        PathCase{"ext_hidden_file", [] { return GetExtension(L"/a/.profile"); }, L""},
        PathCase{"ext_after_backslash", [] { return GetExtension(L"a\\b.c"); }, L".c"},
        PathCase{"ext_trailing_dot", [] { return GetExtension(L"file."); }, L"."},
        PathCase{"change_ext", [] { return ChangeExtension(L"/v/clip.mkv", L".mp4"); },
                 L"/v/clip.mp4"},
        PathCase{"change_ext_backslash_name",
                 [] { return ChangeExtension(L"/v/a\\b.mkv", L".mp4"); }, L"/v/a\\b.mp4"},
        PathCase{"append_after", [] { return AppendName(L"/v/clip.mp4", L"_small", 1); },
                 L"ok:/v/clip_small.mp4"},
        PathCase{"append_before", [] { return AppendName(L"/v/clip.mp4", L"_small", 0); },
                 L"ok:/v/_smallclip.mp4"},
        PathCase{"append_both", [] { return AppendName(L"/v/clip.mp4", L"_", 2); },
                 L"ok:/v/_clip_.mp4"},
        PathCase{"append_trailing_slash", [] { return AppendName(L"/v/clip//", L"_s", 1); },
                 L"ok:/v/clip_s"},
        PathCase{"append_chinese", [] { return AppendName(L"/视频/片.mp4", L"_小", 1); },
                 L"ok:/视频/片_小.mp4"},
        PathCase{"append_bad_mode", [] { return AppendName(L"/v/clip.mp4", L"_s", 5); },
                 L"fail:PathAppendName->未知路径操作类型,5"}));

// For "/home/me/Videos/clip.mp4" the drive is "/" and the folder is the rest of the directory
// without its leading '/'. Title and extension split at the last dot, and innermost is the last
// folder name without its separator. A file at the top level has an empty folder and an empty
// innermost.
TEST(SplitPathTest, AbsoluteFilePath) {
    std::wstring drive, folder, title, ext, innermost, driveAndFolder;
    ASSERT_TRUE(SplitPath(L"/home/me/Videos/clip.mp4", drive, folder, title, ext, innermost,
                          driveAndFolder));
    EXPECT_EQ(drive, L"/");
    EXPECT_EQ(folder, L"home/me/Videos/");
    EXPECT_EQ(title, L"clip");
    EXPECT_EQ(ext, L".mp4");
    EXPECT_EQ(innermost, L"Videos");
    EXPECT_EQ(driveAndFolder, L"/home/me/Videos/");

    ASSERT_TRUE(SplitPath(L"/clip", drive, folder, title, ext, innermost, driveAndFolder));
    EXPECT_EQ(folder, L"");
    EXPECT_EQ(innermost, L"");
    EXPECT_EQ(driveAndFolder, L"/");
    EXPECT_FALSE(SplitPath(L"", drive, folder, title, ext, innermost, driveAndFolder));
}

// An existing folder is split as a folder, not a file: its dotted name goes to innermost while
// title and ext stay empty. A relative name is placed under the working directory.
TEST(SplitPathTest, ExistingFolderAndRelativePath) {
    fhtest::TempDir dir;
    fs::create_directory(dir.path() / "box.d");
    std::wstring drive, folder, title, ext, innermost, driveAndFolder;
    ASSERT_TRUE(
        SplitPath(W(dir.path() / "box.d"), drive, folder, title, ext, innermost, driveAndFolder));
    EXPECT_EQ(title, L"");
    EXPECT_EQ(ext, L"");
    EXPECT_EQ(innermost, L"box.d");
    EXPECT_EQ(driveAndFolder, W(dir.path() / "box.d") + L"/");

    ASSERT_TRUE(SplitPath(L"rel.mp4", drive, folder, title, ext, innermost, driveAndFolder));
    EXPECT_EQ(driveAndFolder, W(fs::current_path()) + L"/");
    EXPECT_EQ(title, L"rel");
}

// Null fails, while empty succeeds with empty output. Dots are resolved as text, and a relative
// path is prefixed with the current directory. The long case is 1 + 400 + 1 + 300 = 702 characters
// and comes back whole.
TEST(FullPathTest, AbsoluteAndNormal) {
    std::wstring out = L"old";
    EXPECT_FALSE(GetFullPath(nullptr, out));
    EXPECT_TRUE(GetFullPath(L"", out));
    EXPECT_EQ(out, L"");
    EXPECT_TRUE(GetFullPath(L"/a/./b/../c", out));
    EXPECT_EQ(out, L"/a/c");
    EXPECT_TRUE(GetFullPathNormalized(L"x/y", out));
    EXPECT_EQ(out, W(fs::current_path() / "x/y"));
    const std::wstring longPath = L"/" + std::wstring(400, L'n') + L"/" + std::wstring(300, L'm');
    EXPECT_TRUE(GetFullPath(longPath.c_str(), out));
    EXPECT_EQ(out, longPath);  // no length cap
}

class PathFilesTest : public ::testing::Test {
protected:
    // Writes bytes in binary to name below the temp folder, creating parent folders first, and
    // returns the full path.
    fs::path Make(const std::string& name, const std::string& bytes = "x") const {
        const fs::path p = dir_.path() / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // Reads the whole file in binary, so content compares byte for byte.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fhtest::TempDir dir_;
};

// A difference in case makes the paths differ, while a trailing '/', a '.' and a '//' do not, and
// an empty side never matches. The last check shows that a link on disk is resolved before
// comparing.
TEST_F(PathFilesTest, IsSamePathIsCaseSensitive) {
    const fs::path file = Make("Video/A.MP4");
    fs::create_directory_symlink(dir_.path() / "Video", dir_.path() / "link");
    EXPECT_FALSE(IsSamePath(L"/Video/A.MP4", L"/video/a.mp4"));
    EXPECT_TRUE(IsSamePath(L"/v/a.mp4", L"/v/a.mp4/"));
    EXPECT_TRUE(IsSamePath(L"/v/./a.mp4", L"/v//a.mp4"));
    EXPECT_FALSE(IsSamePath(L"", L"/v"));
    EXPECT_FALSE(IsSamePath(L"/v", L""));
    EXPECT_TRUE(IsSamePath(W(file), W(dir_.path() / "link/A.MP4")));
}

// IsFileExist holds only for a regular file, while FileExists also accepts a folder.
TEST_F(PathFilesTest, ExistenceTests) {
    const fs::path file = Make("f.txt", "0123456789");
    const std::wstring folder = W(dir_.path());
    EXPECT_FALSE(IsFileExist(folder));
    EXPECT_TRUE(FileExists(folder));
    EXPECT_TRUE(IsDirectory(folder));
    EXPECT_TRUE(IsFileExist(W(file)));
    EXPECT_TRUE(FileExists(W(file)));
    EXPECT_FALSE(IsDirectory(W(file)));
    EXPECT_FALSE(IsFileExist(W(dir_.path() / "missing")));
    EXPECT_FALSE(FileExists(W(dir_.path() / "missing")));
    EXPECT_FALSE(IsFileExist(L""));
    EXPECT_EQ(GetParentDir(folder), folder);  // an existing folder stays as it is

    // Returns the byte count, 10 here, and -1 for null, for a missing path, or for a folder.
    EXPECT_EQ(QueryFileSize(W(file).c_str()), 10);
    EXPECT_EQ(QueryFileSize(nullptr), -1);
    EXPECT_EQ(QueryFileSize(W(dir_.path() / "missing").c_str()), -1);
    EXPECT_EQ(QueryFileSize(folder.c_str()), -1);

    // A folder cannot be opened for reading, and a missing file does not count as read-only.
    EXPECT_TRUE(CanOpenForRead(W(file)));
    EXPECT_TRUE(CanOpenForReadWrite(W(file)));
    EXPECT_FALSE(CanOpenForRead(folder));
    EXPECT_FALSE(CanOpenForRead(W(dir_.path() / "missing")));
    EXPECT_FALSE(IsReadOnly(W(file)));
    EXPECT_FALSE(IsReadOnly(W(dir_.path() / "missing")));
}

TEST_F(PathFilesTest, ReadOnlyFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write every file";
    const fs::path file = Make("ro.txt");
    // Read bits only, no write bit: the file opens for reading but not for reading and writing.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(IsReadOnly(W(file)));
    EXPECT_TRUE(CanOpenForRead(W(file)));
    EXPECT_FALSE(CanOpenForReadWrite(W(file)));
}

TEST(ProgramFoldersTest, ExeTempCurrentAndData) {
    std::wstring exe, dir;
    ASSERT_TRUE(GetExePath(exe));
    ASSERT_TRUE(GetExeDir(dir));
    // GetExePath must equal the target of /proc/self/exe, and GetExeDir must be its leading part
    // ending in '/'.
    EXPECT_EQ(exe, W(fs::read_symlink("/proc/self/exe")));
    EXPECT_EQ(dir.back(), L'/');
    EXPECT_EQ(exe.substr(0, dir.size()), dir);
    EXPECT_TRUE(IsFileExist(exe));

    std::wstring cwd;
    ASSERT_TRUE(GetCurrentDir(cwd));
    EXPECT_EQ(cwd, W(fs::current_path()) + L"/");
    std::wstring system = L"old";
    // GetSystemDir has nothing to return here, so it fails and clears its output.
    EXPECT_FALSE(GetSystemDir(system));
    EXPECT_EQ(system, L"");

    const std::wstring temp = GetTempDir();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), L'/');
    EXPECT_TRUE(IsDirectory(temp));
}

// Set records each variable's previous value, or its absence, before changing it. TearDown replays
// the records newest first, so a variable set twice ends with the value it had before the first
// Set.
class EnvTest : public ::testing::Test {
protected:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvTest, LocalAppDataFollowsXdg) {
    // An absolute XDG_DATA_HOME is returned as it stands.
    Set("XDG_DATA_HOME", "/srv/data/");
    EXPECT_EQ(GetLocalAppData(), L"/srv/data/");
    // A home that exists: none is made up in one that does not.
    fhtest::TempDir home;
    const std::wstring data = W(home.path()) + L"/.local/share/";
    // A relative XDG_DATA_HOME is ignored, and the result falls back to HOME plus
    // "/.local/share/", the same as when the variable is unset.
    Set("XDG_DATA_HOME", "relative/ignored");
    Set("HOME", home.path().c_str());
    EXPECT_EQ(GetLocalAppData(), data);
    Set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetLocalAppData(), data);
}

TEST_F(EnvTest, TempDirFollowsTmpdir) {
    fhtest::TempDir dir;
    // GetTempDir takes TMPDIR and appends '/'.
    Set("TMPDIR", dir.path().c_str());
    EXPECT_EQ(GetTempDir(), W(dir.path()) + L"/");
}

// Copying to a new path creates the missing folders and leaves the source in place. Copying into
// an existing folder keeps the file's own name.
TEST_F(PathFilesTest, CopyPlacesFilesAndCreatesFolders) {
    const fs::path src = Make("src/clip.mp4", "video");
    const fs::path nested = dir_.path() / "out/a/b/copy.mp4";
    ASSERT_TRUE(CopyFiles(W(src), W(nested), false));
    EXPECT_EQ(Read(nested), "video");
    EXPECT_EQ(Read(src), "video");

    fs::create_directory(dir_.path() / "into");
    ASSERT_TRUE(CopyFiles(W(src), W(dir_.path() / "into"), false));
    EXPECT_EQ(Read(dir_.path() / "into/clip.mp4"), "video");

    // A collision is renamed, or overwritten without the flag.
    Make("src/clip.mp4", "video2");
    // The first clash becomes "clip (2).mp4" and the next takes the first free number, 3, so
    // earlier copies are never replaced.
    ASSERT_TRUE(CopyFiles(W(src), W(dir_.path() / "into"), true));
    ASSERT_TRUE(CopyFiles(W(src), W(dir_.path() / "into"), true));
    EXPECT_EQ(Read(dir_.path() / "into/clip.mp4"), "video");
    EXPECT_EQ(Read(dir_.path() / "into/clip (2).mp4"), "video2");
    EXPECT_EQ(Read(dir_.path() / "into/clip (3).mp4"), "video2");
    ASSERT_TRUE(CopyFiles(W(src), W(dir_.path() / "into/clip.mp4"), false));
    EXPECT_EQ(Read(dir_.path() / "into/clip.mp4"), "video2");

    // Copying onto itself or from a missing source fails.
    EXPECT_FALSE(CopyFiles(W(src), W(src), false));  // onto itself
    EXPECT_FALSE(CopyFiles(W(dir_.path() / "missing"), W(nested), false));
}

// The folder copy recreates sub and copies the relative link as a link. Copying a folder into its
// own subfolder fails.
TEST_F(PathFilesTest, CopyFolderKeepsLinksAndRefusesItsOwnInside) {
    Make("tree/a.txt", "a");
    Make("tree/sub/b.txt", "b");
    fs::create_symlink("a.txt", dir_.path() / "tree/link");
    ASSERT_TRUE(CopyFiles(W(dir_.path() / "tree"), W(dir_.path() / "copy"), false));
    EXPECT_EQ(Read(dir_.path() / "copy/sub/b.txt"), "b");
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "copy/link"));
    EXPECT_FALSE(CopyFiles(W(dir_.path() / "tree"), W(dir_.path() / "tree/sub"), false));
}

// '*' and '[x]' are plain names, not patterns: deleting "a*.txt" leaves "ab.txt". A "*.txt" path
// that names no file fails and deletes nothing.
TEST_F(PathFilesTest, NamesWithWildcardsAreLiteral) {
    const fs::path star = Make("w/a*.txt", "star");
    const fs::path other = Make("w/ab.txt", "other");
    const fs::path bracket = Make("w/[x].txt", "bracket");
    Make("w/x.txt", "x");
    ASSERT_TRUE(CopyFiles(W(star), W(dir_.path() / "c"), false));
    EXPECT_EQ(Read(dir_.path() / "c"), "star");
    ASSERT_TRUE(DeleteFiles(W(star)));
    ASSERT_TRUE(DeleteFiles(W(bracket)));
    EXPECT_FALSE(fs::exists(star));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(dir_.path() / "w/x.txt"));
    EXPECT_FALSE(DeleteFiles(W(dir_.path() / "w/*.txt")));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(PathFilesTest, MoveRenamesAndMerges) {
    const fs::path src = Make("m/clip.mp4", "one");
    ASSERT_TRUE(MoveFiles(W(src), W(dir_.path() / "moved/deep/clip.mp4"), false));
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(Read(dir_.path() / "moved/deep/clip.mp4"), "one");

    const fs::path again = Make("m/clip.mp4", "two");
    ASSERT_TRUE(MoveFiles(W(again), W(dir_.path() / "moved/deep"), true));
    EXPECT_EQ(Read(dir_.path() / "moved/deep/clip (2).mp4"), "two");

    Make("f1/x.txt", "x");
    Make("f2/f1/y.txt", "y");
    ASSERT_TRUE(MoveFiles(W(dir_.path() / "f1"), W(dir_.path() / "f2"), false));
    EXPECT_EQ(Read(dir_.path() / "f2/f1/x.txt"), "x");
    EXPECT_EQ(Read(dir_.path() / "f2/f1/y.txt"), "y");
    EXPECT_FALSE(fs::exists(dir_.path() / "f1"));
    EXPECT_FALSE(MoveFiles(W(dir_.path() / "missing"), W(dir_.path() / "f2"), false));
}

// Deleting a folder must never reach through a link into another folder.
TEST_F(PathFilesTest, DeleteNeverFollowsLinks) {
    // Three links reach outside: a folder link inside work/inner, a file link in work, and a
    // folder link beside work.
    const fs::path outsideFile = Make("outside/keep.txt", "keep");
    Make("work/inner/file.txt");
    fs::create_directory_symlink(dir_.path() / "outside", dir_.path() / "work/inner/to_outside");
    fs::create_symlink(outsideFile, dir_.path() / "work/file_link");
    fs::create_directory_symlink(dir_.path() / "outside", dir_.path() / "top_link");

    ASSERT_TRUE(DeleteFiles(W(dir_.path() / "work")));
    // symlink_status is used so that a leftover link whose target is gone would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.path() / "work")));
    EXPECT_EQ(Read(outsideFile), "keep");

    // A trailing "/" names the link's target for the system; only the link goes.
    ASSERT_TRUE(DeleteFiles(W(dir_.path() / "top_link") + L"/"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.path() / "top_link")));
    EXPECT_EQ(Read(outsideFile), "keep");

    // Missing and empty paths fail. The outside file is deleted last, showing that the earlier
    // deletions left it in place.
    EXPECT_FALSE(DeleteFiles(W(dir_.path() / "missing")));
    EXPECT_FALSE(DeleteFiles(L""));
    ASSERT_TRUE(DeleteFiles(W(outsideFile)));
    EXPECT_FALSE(fs::exists(outsideFile));
}

}  // namespace
}  // namespace ShareCode
