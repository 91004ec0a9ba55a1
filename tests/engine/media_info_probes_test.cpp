/*
 * Checks the helpers that turn MediaInfo's text answers into numbers, and the probes that query a
 * dynamically loaded MediaInfo library. Duration text is read as colon-separated parts. Integer
 * text is read from its leading digits and saturates at the int64 limits. Each probe takes the
 * library as an optional trailing argument, so a test can pass one that is missing or is the wrong
 * library. In both of those cases every probe answers 0 or an empty string instead of failing.
 */
#include "engine/io/media_info_probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/io/media_info_lib.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

struct DurationCase {
    const char* name;
    const wchar_t* text;
    double seconds;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << c.name;
}

class DurationText : public ::testing::TestWithParam<DurationCase> {};

// Parts count from the left as hours, minutes and seconds. 01:02:03.500 gives 3600 + 120 + 3.5 =
// 3723.5. The two-part 2:30 is 2 h 30 min = 9000, not 150. Empty parts count as zero, and the
// comma case shows parsing stops at a non-numeric character.
TEST_P(DurationText, ReadsHoursMinutesSeconds) {
    EXPECT_DOUBLE_EQ(ParseDurationText(GetParam().text), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DurationText,
    ::testing::Values(DurationCase{"full", L"01:02:03.500", 3723.5},
                      DurationCase{"mediainfo_style", L"00:00:02.500", 2.5},
                      DurationCase{"seconds_only", L"12.9", 12.9},
                      DurationCase{"hours_minutes", L"2:30", 9000.0},
                      DurationCase{"empty_parts", L"::7", 7.0}, DurationCase{"empty", L"", 0.0},
                      DurationCase{"not_a_number", L"abc", 0.0},
                      DurationCase{"comma_is_not_a_decimal_point", L"1,5", 1.0}),
    [](const auto& test) { return std::string(test.param.name); });

struct IntCase {
    const char* name;
    const wchar_t* text;
    int64_t value;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << c.name;
}

class LeadingInt : public ::testing::TestWithParam<IntCase> {};

// Leading blanks and one sign are accepted, and reading stops at the first non-digit. No digits
// yields 0. Twenty nines overflow int64, so the result clamps to INT64_MAX or INT64_MIN instead of
// wrapping.
TEST_P(LeadingInt, ReadsLeadingDigits) {
    EXPECT_EQ(ParseLeadingInt64(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingInt,
    ::testing::Values(IntCase{"plain", L"192000", 192000},
                      IntCase{"blanks_and_sign", L"  -42x", -42},
                      IntCase{"trailing_text", L"128000 / 64000", 128000},
                      IntCase{"no_digits", L"kb/s", 0}, IntCase{"empty", L"", 0},
                      IntCase{"saturates", L"99999999999999999999", INT64_MAX},
                      IntCase{"saturates_negative", L"-99999999999999999999", INT64_MIN}),
    [](const auto& test) { return std::string(test.param.name); });

// The installed library answers for real files, also under a non-ASCII path
// while the process runs in the "C" locale.
TEST(MediaInfoProbes, AnswerWithTheInstalledLibrary) {
    const MediaInfoLib& lib = MediaInfoLib::Default();
    // Skipping keeps the suite green on machines without the library; the other tests still cover
    // the missing case.
    if (!lib.Available()) GTEST_SKIP() << "libmediainfo.so.0 is not installed";
    fhtest::TempDir dir;
    // The copy's name holds a space and non-ASCII characters, so the probe must pass the path
    // through without mangling it.
    const std::string copy = dir.File("视频 片段.mp4");
    std::filesystem::copy_file(fhtest::MediaPath("main_640x360_30fps.mp4"), copy);

    // The wide probes take this converted path, while the Utf8 variant takes the original bytes;
    // both must report the same 3 s.
    const std::wstring path = platform::Utf8ToWide(copy);
    EXPECT_NEAR(MediaInfoDuration(path), 3.0, 0.05);
    EXPECT_NEAR(MediaInfoDurationUtf8(copy), 3.0, 0.05);
    // 192 kbit/s AAC; the video's rate is whatever x264 made of the clip.
    EXPECT_NEAR(MediaInfoAudioBitRate(path), 192.0, 20.0);
    // Only a positive value is required for video, since its rate depends on the encoder.
    EXPECT_GT(MediaInfoVideoBitRate(path), 0);

    // FFmpeg reports no duration for this SWF clip, so this value comes from MediaInfo alone.
    EXPECT_NEAR(MediaInfoDurationUtf8(fhtest::MediaPath("clip_2500ms.swf")), 2.5, 0.05);
    // A file that does not exist answers 0.0 rather than reporting an error.
    EXPECT_EQ(MediaInfoDurationUtf8(dir.File("missing.mp4")), 0.0);
    // A file with no audio stream gives an audio bit rate of 0.
    EXPECT_EQ(MediaInfoAudioBitRate(platform::Utf8ToWide(fhtest::MediaPath("no_audio.mp4"))), 0.0);
}

TEST(MediaInfoProbes, MissingLibraryAnswersZero) {
    // This name never loads, so Available() is false and every query below has nothing to call.
    const MediaInfoLib hidden("libmediainfo-not-installed.so.0");
    EXPECT_FALSE(hidden.Available());
    const std::string file = fhtest::MediaPath("main_640x360_30fps.mp4");
    const std::wstring path = platform::Utf8ToWide(file);
    // Query itself answers an empty string, which is what the numeric probes then turn into 0.
    EXPECT_EQ(hidden.Query(path, MediaInfoStream::kGeneral, L"Duration/String3"), L"");
    EXPECT_EQ(MediaInfoDuration(path, hidden), 0.0);
    EXPECT_EQ(MediaInfoDurationUtf8(file, hidden), 0.0);
    EXPECT_EQ(MediaInfoAudioBitRate(path, hidden), 0.0);
    EXPECT_EQ(MediaInfoVideoBitRate(path, hidden), 0);
}

// A library that loads but is not MediaInfo counts as missing.
TEST(MediaInfoProbes, LibraryWithoutTheFunctionsAnswersZero) {
    // libz loads successfully but lacks MediaInfo's functions, so Available() must report false
    // even though the load worked.
    const MediaInfoLib wrong("libz.so.1");
    EXPECT_FALSE(wrong.Available());
    EXPECT_EQ(MediaInfoDurationUtf8(fhtest::MediaPath("main_640x360_30fps.mp4"), wrong), 0.0);
}

}  // namespace
