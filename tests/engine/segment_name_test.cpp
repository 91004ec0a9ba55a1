// Default segment file names.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "engine/pipeline/segment_hook.h"

namespace {

struct NameCase {
    const char* name;
    std::string src;
    std::string dst;
    int64_t start;
    int64_t end;
    std::string ext;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << c.name;
}

class SegmentNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SegmentNameTest, BuildsFolderStemRangeAndExtension) {
    const NameCase& c = GetParam();
    std::string out = "left over";
    MakeSegmentFileName(out, nullptr, c.src, c.dst, c.start, c.end, c.ext);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SegmentNameTest,
    ::testing::Values(
        NameCase{"Plain", "/in/clip.mkv", "/out", 0, 10000000, "mp4", "/out/clip_0_10000000.mp4"},
        NameCase{"FolderWithSlash", "/in/clip.mkv", "/out/", 5, 7, "mp4", "/out/clip_5_7.mp4"},
        NameCase{"NoFolder", "clip.mkv", "/out", 1, 2, "ts", "/out/clip_1_2.ts"},
        NameCase{"NoExtension", "/in/clip", "/out", 1, 2, "mp4", "/out/clip_1_2.mp4"},
        NameCase{"OnlyLastDot", "/in/a.b.c.mkv", "/out", 1, 2, "mp4", "/out/a.b.c_1_2.mp4"},
        // A dot in a folder name is not the file's extension.
        NameCase{"DotInFolder", "/in.d/clip", "/out", 1, 2, "mp4", "/out/clip_1_2.mp4"},
        // A backslash is an ordinary character of a file name here.
        NameCase{"Backslash", "/in/a\\b.mkv", "/out", 1, 2, "mp4", "/out/a\\b_1_2.mp4"},
        NameCase{"OpenEnd", "/in/clip.mkv", "/out", 0, INT64_MAX, "mp4",
                 "/out/clip_0_9223372036854775807.mp4"},
        NameCase{"UnicodeName", "/in/视频.mp4", "/out", 0, 1, "mkv", "/out/视频_0_1.mkv"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST(SegmentNameTest, RangesThatRunTogetherGetDifferentNames) {
    std::string first;
    std::string second;
    MakeSegmentFileName(first, nullptr, "/in/clip.mp4", "/out", 1, 23, "mp4");
    MakeSegmentFileName(second, nullptr, "/in/clip.mp4", "/out", 12, 3, "mp4");
    EXPECT_NE(first, second);
}

TEST(SegmentNameTest, LongNamesAreKeptWhole) {
    // Longer than any fixed name buffer: nothing may be cut off or overrun.
    const std::string stem(600, 'x');
    std::string out;
    MakeSegmentFileName(out, nullptr, "/in/" + stem + ".mp4", std::string(300, 'd'), 1, 2, "mp4");
    EXPECT_EQ(out, std::string(300, 'd') + "/" + stem + "_1_2.mp4");
}

}  // namespace
