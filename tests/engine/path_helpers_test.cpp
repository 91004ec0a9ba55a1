/*
 * Checks the path splitting helpers against one table of cases, first on UTF-8 strings and then on
 * the wide-string versions, and checks FileSize on a regular file, an empty file, a missing path,
 * a directory and a FIFO. The table fixes the splitting rules: the directory is everything before
 * the last '/', or the whole path if there is none; the stem keeps its leading '/' and stops at
 * the last dot; the extension follows that dot without it and keeps its case.
 */
#include "engine/path_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/utf.h"
#include "support/test_media.h"

namespace {

struct PathCase {
    const char* name;
    std::string path;
    std::string dir;
    std::string stem;
    std::string ext;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PathPieces : public ::testing::TestWithParam<PathCase> {};

// Both helper families must give the same pieces once converted with Utf8ToWide, so a change to
// one splitter has to be made in the other too.
TEST_P(PathPieces, NarrowAndWideAgree) {
    const PathCase& c = GetParam();
    EXPECT_EQ(PathDir(c.path), c.dir);
    EXPECT_EQ(PathName(c.path), c.stem);
    EXPECT_EQ(PathExt(c.path), c.ext);
    const std::wstring wide = platform::Utf8ToWide(c.path);
    EXPECT_EQ(PathDirW(wide), platform::Utf8ToWide(c.dir));
    EXPECT_EQ(PathNameW(wide), platform::Utf8ToWide(c.stem));
    EXPECT_EQ(PathExtW(wide), platform::Utf8ToWide(c.ext));
}

// Worked cases: "a.b.c" has no '/', so the dir is the whole path, the stem is "a.b" and the ext is
// "c"; in "/dir.d/clip" the only dot comes before the last '/', so the ext is empty; a backslash
// is not a separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathPieces,
    ::testing::Values(PathCase{"two_dots", "/dir/clip.final.mp4", "/dir", "/clip.final", "mp4"},
                      PathCase{"bare_name", "clip", "clip", "clip", ""},
                      PathCase{"dot_only_in_folder", "/dir.d/clip", "/dir.d", "/clip", ""},
                      PathCase{"no_folder", "a.b.c", "a.b.c", "a.b", "c"},
                      PathCase{"backslash_is_a_name_character", "/dir/a\\b.mp4", "/dir", "/a\\b",
                               "mp4"},
                      PathCase{"trailing_slash", "/dir/", "/dir", "/", ""},
                      PathCase{"chinese_name", "/视频/片段.MKV", "/视频", "/片段", "MKV"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FileSize, ReportsBytesOfFilesOnly) {
    fhtest::TempDir dir;
    // The name has non-ASCII characters, a space and a colon, so FileSize must take the path byte
    // for byte.
    const std::string named = dir.File("视频 a:b.mp4");
    std::ofstream(named, std::ios::binary) << std::string(1234, 'x');
    // The temporary stream is closed at the end of the statement, so the empty file exists before
    // it is measured.
    std::ofstream(dir.File("empty.mp4"), std::ios::binary).flush();

    EXPECT_EQ(FileSize(named), 1234);
    EXPECT_EQ(FileSize(dir.File("empty.mp4")), 0);
    EXPECT_EQ(FileSize(dir.File("missing.mp4")), 0);
    // A directory reports 0, just like a missing path.
    EXPECT_EQ(FileSize(dir.path().string()), 0);

    // A FIFO must neither block nor report a size.
    const std::string fifo = dir.File("pipe.mp4");
    // ASSERT ends the test if the FIFO cannot be created, so the check below never runs on a plain
    // file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FileSize(fifo), 0);
}

}  // namespace
