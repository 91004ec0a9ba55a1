/*
 * Checks the path helpers on a table of paths: splitting a path into folder, title, file name and
 * extension, joining a folder and a name, and taking a file's size. Each row of the table is
 * checked against all four splitting functions at once, so the pieces must agree with one another
 * for every path.
 */
#include "app/output/path_pieces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/text/code_pages.h"
#include "support/test_media.h"

namespace {

// One row: a path and the four pieces expected from it, with an empty string wherever the path has
// no such piece.
struct PiecesCase {
    const wchar_t* path;
    const wchar_t* dir;
    const wchar_t* title;
    const wchar_t* name;
    const wchar_t* ext;
};

class PathPiecesTest : public ::testing::TestWithParam<PiecesCase> {};

// The extension follows only the last dot of the last component, so "/v/archive.tar.gz" gives
// title "archive.tar" and extension "gz", while a leading dot, as in ".profile", leaves no
// extension.
TEST_P(PathPiecesTest, TakesPiecesFromTheLastComponent) {
    const PiecesCase& c = GetParam();
    EXPECT_EQ(GetDirOfPath(c.path), c.dir);
    EXPECT_EQ(GetFileTitle(c.path), c.title);
    EXPECT_EQ(GetPathFileName(c.path), c.name);
    EXPECT_EQ(GetFileExt(c.path), c.ext);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathPiecesTest,
    ::testing::Values(PiecesCase{L"/v/clip.mp4", L"/v/", L"clip", L"clip.mp4", L"mp4"},
                      PiecesCase{L"clip.mp4", L"", L"clip", L"clip.mp4", L"mp4"},
                      PiecesCase{L"clip", L"", L"clip", L"clip", L""},
                      // A dot in a folder name is no extension of the file.
                      PiecesCase{L"/my.videos/clip", L"/my.videos/", L"clip", L"clip", L""},
                      PiecesCase{L"/v/archive.tar.gz", L"/v/", L"archive.tar", L"archive.tar.gz",
                                 L"gz"},
                      PiecesCase{L"/v/.profile", L"/v/", L".profile", L".profile", L""},
                      PiecesCase{L"/v/name.", L"/v/", L"name", L"name.", L""},
                      PiecesCase{L"/v/dir/", L"/v/dir/", L"", L"", L""},
                      PiecesCase{L"/v/a\\b.MKV", L"/v/", L"a\\b", L"a\\b.MKV", L"MKV"},
                      PiecesCase{L"/v/视频 ✓.mp4", L"/v/", L"视频 ✓", L"视频 ✓.mp4", L"mp4"},
                      PiecesCase{L"/clip.mp4", L"/", L"clip", L"clip.mp4", L"mp4"},
                      PiecesCase{L"", L"", L"", L"", L""}),
    [](const ::testing::TestParamInfo<PiecesCase>& param) {
        // Rows are named by index, "path0" to "path11", because paths with slashes, dots or
        // non-ASCII text cannot serve as test names.
        return "path" + std::to_string(param.index);
    });

TEST(JoinPathTest, AddsOneSlashWhereNeeded) {
    EXPECT_EQ(JoinPath(L"/a", L"b.mp4"), L"/a/b.mp4");
    EXPECT_EQ(JoinPath(L"/a/", L"b.mp4"), L"/a/b.mp4");
    // A folder that is the root already ends in a slash, so no second one is added.
    EXPECT_EQ(JoinPath(L"/", L"b"), L"/b");
    // No folder: the name stays relative instead of landing in the root.
    EXPECT_EQ(JoinPath(L"", L"b"), L"b");
}

// Unreadable files have a size too: only the name has to be found.
TEST(GetFileSize64Test, SizeOfFilesOnlyElseZero) {
    fhtest::TempDir temp;
    const std::string file = temp.File("视频 ✓.mp4");
    std::ofstream(file, std::ios::binary) << "12345";
    // With every permission removed the file cannot be read, so its 5 bytes must come from its
    // metadata.
    std::filesystem::permissions(file, std::filesystem::perms::none);
    const std::wstring dir = ShareCode::Utf8ToWide(temp.path().string());
    EXPECT_EQ(GetFileSize64(ShareCode::Utf8ToWide(file)), 5u);
    // A folder is no file: its size reads as 0.
    EXPECT_EQ(GetFileSize64(dir), 0u);
    EXPECT_EQ(GetFileSize64(dir + L"/missing.mp4"), 0u);
    EXPECT_EQ(GetFileSize64(L""), 0u);
}

}  // namespace
