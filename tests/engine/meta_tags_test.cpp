/*
 * Tests MCMetaTags, a map of wide-string tags with upper-case keys. It is filled from FFmpeg
 * dictionaries and written back as UTF-8 or as legacy code-page bytes. Its date accessors use a
 * key chosen from the container's format list. Two free functions are also tested: HasTagSupport
 * and WritesUtf8Tags, which decide from a path's extension whether tags are written and in which
 * encoding.
 */
#include "engine/meta_tags.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavutil/dict.h>
}

#include "engine/av_ptr.h"
#include "platform/legacy_text.h"

namespace {

// Returns "<absent>" for a missing key, so a missing key never compares equal to an empty value.
std::string Value(const AVDictionary* dictionary, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, AV_DICT_MATCH_CASE);
    return entry != nullptr ? entry->value : "<absent>";
}

struct YearCase {
    const char* name;
    const char* formats;
    const wchar_t* tag;
};

void PrintTo(const YearCase& c, std::ostream* os) {
    *os << c.name;
}

class YearTag : public ::testing::TestWithParam<YearCase> {};

// The formats argument is FFmpeg's comma-separated demuxer name. When both families appear, asf
// wins over mp3: "mp3,asf" gives WM/YEAR. GetDate reads the format's own key, then falls back to
// "DATE", then to the given default.
TEST_P(YearTag, NamedAfterTheContainerFamily) {
    const YearCase& c = GetParam();
    MCMetaTags tags(c.formats, nullptr);
    EXPECT_EQ(tags.DateTagName(), c.tag);
    EXPECT_EQ(tags.GetDate(L"none"), L"none");
    tags.tags[L"DATE"] = L"1999";
    EXPECT_EQ(tags.GetDate(L"none"), L"1999");  // "DATE" is the fallback
    tags.SetDate(L"2024");
    EXPECT_EQ(tags.tags[c.tag], L"2024");
    EXPECT_EQ(tags.GetDate(), L"2024");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, YearTag,
    ::testing::Values(YearCase{"asf", "asf", L"WM/YEAR"}, YearCase{"wma", "wma", L"WM/YEAR"},
                      YearCase{"mp3", "mp3", L"TYER"}, YearCase{"aiff", "aiff", L"TYER"},
                      YearCase{"asf_wins_over_mp3", "mp3,asf", L"WM/YEAR"},
                      YearCase{"mp4_family", "mov,mp4,m4a,3gp,3g2,mj2", L"DATE"},
                      YearCase{"matroska", "matroska,webm", L"DATE"},
                      YearCase{"no_format", nullptr, L"DATE"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MetaTags, NamedAccessors) {
    MCMetaTags tags;
    EXPECT_EQ(tags.GetArtist(L"?"), L"?");
    tags.SetArtist(L"艺术家");
    tags.SetAlbum(L"Album");
    tags.SetTitle(L"Title");
    tags.SetGenre(L"Genre");
    EXPECT_EQ(tags.tags.at(L"ARTIST"), L"艺术家");
    EXPECT_EQ(tags.GetArtist(), L"艺术家");
    EXPECT_EQ(tags.GetAlbum(), L"Album");
    EXPECT_EQ(tags.GetTitle(), L"Title");
    EXPECT_EQ(tags.GetGenre(), L"Genre");
}

// Keys are upper-cased ("wm/year" becomes "WM/YEAR", "Comment" becomes "COMMENT"). Values decode
// to the same wide text whether the bytes are UTF-8 or in the legacy code page.
TEST(MetaTags, ReadsDictionaryKeysAndValues) {
    MCDictionary source;
    av_dict_set(source.Address(), "title", "标题", 0);  // UTF-8
    av_dict_set(source.Address(), "artist", platform::WideToGb18030(L"歌手").c_str(),
                0);  // legacy bytes
    av_dict_set(source.Address(), "Comment", "plain", 0);
    av_dict_set(source.Address(), "wm/year", "2001", 0);

    const MCMetaTags tags(source.Get());
    EXPECT_EQ(tags.tags.size(), 4u);
    EXPECT_EQ(tags.tags.at(L"TITLE"), L"标题");
    EXPECT_EQ(tags.tags.at(L"ARTIST"), L"歌手");
    EXPECT_EQ(tags.tags.at(L"COMMENT"), L"plain");
    EXPECT_EQ(tags.tags.at(L"WM/YEAR"), L"2001");
}

// With false, keys already set are kept and only absent ones are added. With true, they are
// replaced. A null dictionary adds nothing, so TITLE and ALBUM remain.
TEST(MetaTags, OverwriteOnlyWhenAsked) {
    MCDictionary source;
    av_dict_set(source.Address(), "TITLE", "from input", 0);
    av_dict_set(source.Address(), "ALBUM", "input album", 0);
    MCMetaTags tags;
    tags.SetTitle(L"from caller");
    tags.AddFromDictionary(source.Get(), false);
    EXPECT_EQ(tags.GetTitle(), L"from caller");
    EXPECT_EQ(tags.GetAlbum(), L"input album");
    tags.AddFromDictionary(source.Get(), true);
    EXPECT_EQ(tags.GetTitle(), L"from input");
    tags.AddFromDictionary(nullptr, true);
    EXPECT_EQ(tags.tags.size(), 2u);
}

// ASCII values are the same in both encodings. Only non-ASCII text differs between
// ToDictionary(true) and ToDictionary(false). A map with no tags yields a null dictionary rather
// than an empty one.
TEST(MetaTags, WritesUtf8OrLegacyCodePage) {
    MCMetaTags tags;
    tags.SetTitle(L"标题");
    tags.SetArtist(L"Artist");
    const MCDictionary utf8 = tags.ToDictionary(true);
    EXPECT_EQ(Value(utf8.Get(), "TITLE"), "标题");
    EXPECT_EQ(Value(utf8.Get(), "ARTIST"), "Artist");
    const MCDictionary legacy = tags.ToDictionary(false);
    EXPECT_EQ(Value(legacy.Get(), "TITLE"), "\xB1\xEA\xCC\xE2");
    EXPECT_EQ(Value(legacy.Get(), "ARTIST"), "Artist");
    EXPECT_EQ(MCMetaTags().ToDictionary(true).Get(), nullptr);
}

// SetFormats adds each comma-separated name to the set. A repeated "mp4" is not added twice and
// nullptr is ignored, so three names remain.
TEST(MetaTags, FormatsAreASet) {
    MCMetaTags tags;
    tags.SetFormats("mov,mp4,m4a");
    tags.SetFormats("mp4");
    tags.SetFormats(nullptr);
    EXPECT_EQ(tags.formatSet.size(), 3u);
    EXPECT_EQ(tags.formatSet.at(L"m4a"), L"m4a");
}

struct PathCase {
    const char* name;
    const wchar_t* path;
    bool tags;
    bool utf8;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class TagSupport : public ::testing::TestWithParam<PathCase> {};

// The extension is compared case-sensitively. ".WAV" therefore misses the wav entry and gets the
// default answers, tags and UTF-8. The dot in the folder "/v.d" does not count as an extension.
TEST_P(TagSupport, ByExactExtension) {
    EXPECT_EQ(HasTagSupport(GetParam().path), GetParam().tags);
    EXPECT_EQ(WritesUtf8Tags(GetParam().path), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Paths, TagSupport,
                         ::testing::Values(PathCase{"mp4", L"/v/a.mp4", true, true},
                                           PathCase{"wav", L"/v/a.wav", true, false},
                                           PathCase{"aac", L"/v/a.aac", true, false},
                                           PathCase{"upper_case_wav_compares_exactly", L"/v/a.WAV",
                                                    true, true},
                                           PathCase{"ac3", L"/v/a.ac3", false, true},
                                           PathCase{"mp2", L"/v/a.mp2", false, true},
                                           PathCase{"amr", L"/v/a.amr", false, true},
                                           PathCase{"no_extension", L"/v.d/a", false, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
