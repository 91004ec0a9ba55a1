/*
 * Checks the container lookup helpers: GetFormatKey lower-cases a container name and folds aliases
 * onto one key, and the codec list, membership and map functions look names up through that key.
 * Codec lists are compared as FFmpeg codec id integers in a fixed order, and each listed id must
 * also be reported by the membership check. A null name gives an empty key, and a null or unknown
 * name gives no codecs, false or id 0.
 */
#include "engine/format_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct KeyCase {
    const char* name;
    const char* input;
    const char* key;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FormatKey, FoldsCaseAndAliases) {
    // A null input is expected to give an empty string, not a crash.
    EXPECT_EQ(GetFormatKey(GetParam().input), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatKey,
    ::testing::Values(KeyCase{"M2TS", "M2TS", "mpegts"}, KeyCase{"ts", "ts", "mpegts"},
                      KeyCase{"m2t", "m2t", "mpegts"}, KeyCase{"MTS", "MTS", "mpegts"},
                      KeyCase{"ASF", "ASF", "wmv"}, KeyCase{"wma", "wma", "wmv"},
                      KeyCase{"MPEG", "MPEG", "mpg"}, KeyCase{"Mkv", "Mkv", "mkv"},
                      KeyCase{"unknown_kept", "XyZ", "xyz"}, KeyCase{"null", nullptr, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// The lists as FFmpeg's codec id numbers, so a wrong symbol shows up here.
struct ListCase {
    const char* name;
    bool video;
    const char* format;
    // Compared as a vector, so both the members and their order must match.
    std::vector<int> ids;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatCodecs : public ::testing::TestWithParam<ListCase> {};

TEST_P(FormatCodecs, ListsTheIdsInOrder) {
    const ListCase& c = GetParam();
    // Format names are passed in mixed case and by alias, so the lookup goes through the folded
    // key.
    EXPECT_EQ(c.video ? GetFormatVideoCodecs(c.format) : GetFormatAudioCodecs(c.format), c.ids);
    for (const int id : c.ids) {
        // Each listed id must also be found by the membership check for the same container.
        EXPECT_TRUE(c.video ? FormatHasVideoCodec(id, c.format) : FormatHasAudioCodec(id, c.format))
            << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatCodecs,
    ::testing::Values(
        ListCase{"video_avi",
                 true,
                 "avi",
                 {1, 2, 14, 15, 16, 17, 18, 71, 24, 21, 7, 9, 27, 4, 25, 30, 91, 70}},
        ListCase{"video_flv", true, "FLV", {21, 131, 86, 91, 106, 92, 27}},
        ListCase{"video_mov", true, "mov", {7, 22, 23, 1, 2, 12, 4, 27, 173, 24, 29, 43, 217}},
        ListCase{"video_mp4", true, "mp4", {12, 27, 173, 1, 2, 7, 70, 116, 163, 167, 226}},
        ListCase{"video_ts_alias", true, "m2ts", {2, 12, 27, 173, 87, 116, 192, 70}},
        ListCase{"video_mxf", true, "mxf", {2, 24, 99}},
        ListCase{"video_wmv_alias", true, "asf", {12, 16, 17, 18, 71, 70}},
        ListCase{"audio_3gp", false, "3gp", {86018, 73728, 73729}},
        ListCase{"audio_avi",
                 false,
                 "avi",
                 {86017, 86018, 86019, 86028, 86023, 86024, 86021, 73728, 86016}},
        ListCase{"audio_flv", false, "flv", {86017, 86018, 86051, 69645}},
        ListCase{"audio_mov", false, "mov", {86018, 86019, 86032, 73728, 86017, 86016, 86028}},
        ListCase{"audio_mpg_alias", false, "MPEG", {86058, 86016, 86017}},
        ListCase{"audio_ogv", false, "ogv", {86021, 86028, 86076}},
        ListCase{"audio_wmv_alias", false, "wma", {86023, 86024, 86053, 86054}},
        ListCase{"audio_vob_none", false, "vob", {}}, ListCase{"video_unknown", true, "xyz", {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FormatCodecMaps, HoldTheKnownContainers) {
    // The number of container keys in each map; adding or removing a container changes these
    // counts.
    EXPECT_EQ(FormatVideoCodecMap().size(), 16u);
    EXPECT_EQ(FormatAudioCodecMap().size(), 14u);
    // mxf has a video list but no audio entry at all.
    EXPECT_EQ(FormatAudioCodecMap().count("mxf"), 0u);
    // Upper-case MP4 folds to the mp4 key.
    EXPECT_TRUE(FormatHasVideoCodec(27, "MP4"));
    // vob has an audio entry whose list is empty, so nothing is found in it.
    EXPECT_FALSE(FormatHasAudioCodec(86018, "vob"));
    EXPECT_FALSE(FormatHasVideoCodec(27, "mpeg"));
    EXPECT_TRUE(FormatHasAudioCodec(86018, "TS"));
    // A null format name answers false.
    EXPECT_FALSE(FormatHasVideoCodec(27, nullptr));
}

TEST(CodecIds, FoundByName) {
    EXPECT_EQ(FindEncoderId("libx264"), 27);
    EXPECT_EQ(FindEncoderId("aac"), 86018);
    // The encoder name libx264 and the decoder name h264 resolve to the same codec id.
    EXPECT_EQ(FindDecoderId("h264"), 27);
    // Unknown or null names give 0 instead of an error.
    EXPECT_EQ(FindEncoderId("no_such_encoder"), 0);
    EXPECT_EQ(FindDecoderId("no_such_decoder"), 0);
    EXPECT_EQ(FindEncoderId(nullptr), 0);
}

}  // namespace
