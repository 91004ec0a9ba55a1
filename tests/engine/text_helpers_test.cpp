#include "engine/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Utf8Case {
    const char* name;
    std::string text;
    bool plainOrInvalid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class PlainOrInvalidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(PlainOrInvalidUtf8, ClassifiesTheBytes) {
    EXPECT_EQ(IsPlainOrInvalidUtf8(GetParam().text), GetParam().plainOrInvalid);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainOrInvalidUtf8,
                         ::testing::Values(Utf8Case{"ascii", "abc", true},
                                           Utf8Case{"empty", "", true},
                                           Utf8Case{"e_acute_utf8", "\xC3\xA9", false},
                                           Utf8Case{"e_acute_latin1", "\xE9", true},
                                           Utf8Case{"chinese_utf8", "中文 tag", false},
                                           Utf8Case{"chinese_gbk", "\xD6\xD0\xCE\xC4", true},
                                           Utf8Case{"lone_continuation", "a\x80", true},
                                           Utf8Case{"truncated_at_end", "a\xE4\xB8", true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Utf8Wide, RoundTripsWithoutTrailingZero) {
    const std::wstring text = L"压缩 clip 🎬";
    const std::string utf8 = MCWideToUtf8(text);
    EXPECT_EQ(utf8, "压缩 clip 🎬");
    EXPECT_EQ(MCUtf8ToWide(utf8), text);
    EXPECT_EQ(MCUtf8ToWide("abc").size(), 3u);
    EXPECT_EQ(MCWideToUtf8(L"abc").size(), 3u);
    EXPECT_EQ(MCUtf8ToWide(""), L"");
}

struct BadUtf8Case {
    const char* name;
    std::string bytes;
    std::wstring wide;
};

void PrintTo(const BadUtf8Case& c, std::ostream* os) {
    *os << c.name;
}

class InvalidUtf8 : public ::testing::TestWithParam<BadUtf8Case> {};

TEST_P(InvalidUtf8, BecomesReplacementCharacters) {
    EXPECT_EQ(MCUtf8ToWide(GetParam().bytes), GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidUtf8,
    ::testing::Values(BadUtf8Case{"latin1_byte", "a\xE9z", L"a\uFFFDz"},
                      BadUtf8Case{"truncated_at_end", "ab\xE4\xB8", L"ab\uFFFD"},
                      BadUtf8Case{"truncated_before_ascii", "\xE4\xB8x", L"\uFFFDx"},
                      BadUtf8Case{"overlong_slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
                      BadUtf8Case{"encoded_surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
                      BadUtf8Case{"above_max", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Utf8Wide, InvalidWideCharactersBecomeReplacement) {
    const std::wstring bad{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(MCWideToUtf8(bad), "a\uFFFD\uFFFD");
}

TEST(Utf8Wide, PathsKeepBytesThatAreNotUtf8) {
    // Each such byte stands for itself, so the program's own conversion
    // gives back the same path.
    EXPECT_EQ(MCPathToWide("/in/caf\xE9 \xE8\xA7\x86.mp4"), L"/in/caf\xDCE9 \u89C6.mp4");
    EXPECT_EQ(MCPathToWide("\xE8\xA7"), L"\xDCE8\xDCA7");
    EXPECT_EQ(MCPathToWide("\xED\xA0\x80"), L"\xDCED\xDCA0\xDC80");
}

TEST(OemCodePage, RoundTripsChineseText) {
    const std::wstring text = L"视频 标题 ABC 🎬";
    const std::string oem = WideToOem(text);
    EXPECT_EQ(WideToOem(L"中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(OemToWide("\xD6\xD0\xCE\xC4"), L"中文");
    EXPECT_EQ(OemToWide(oem), text);
    EXPECT_EQ(Utf8ToOem("中文 abc"), "\xD6\xD0\xCE\xC4 abc");
    EXPECT_EQ(OemToUtf8("\xD6\xD0\xCE\xC4 abc"), "中文 abc");
    EXPECT_EQ(OemToUtf8(Utf8ToOem("视频 标题 🎬")), "视频 标题 🎬");
}

TEST(OemCodePage, UndecodableBytesBecomeReplacement) {
    EXPECT_EQ(OemToWide("a\xFF"
                        "b"),
              L"a\uFFFDb");
    EXPECT_EQ(OemToWide("ab\x81"), L"ab\uFFFD");
    EXPECT_EQ(OemToWide(""), L"");
}

struct SplitCase {
    const char* name;
    std::wstring text;
    std::wstring delimiter;
    std::vector<std::wstring> pieces;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitTextCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextCases, GivesThePieces) {
    EXPECT_EQ(SplitText(GetParam().text, GetParam().delimiter), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextCases,
    ::testing::Values(SplitCase{"empty_pieces_kept", L"a;;b;", L";", {L"a", L"", L"b", L""}},
                      SplitCase{"no_delimiter", L"abc", L";", {L"abc"}},
                      SplitCase{"empty_text", L"", L";", {L""}},
                      SplitCase{"empty_delimiter", L"a;b", L"", {}},
                      SplitCase{"long_delimiter", L"mp4, mov,mkv", L", ", {L"mp4", L"mov,mkv"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(NextUniqueText, IsUniqueAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kCalls = 2000;
    std::vector<std::vector<std::wstring>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kCalls; ++i) seen[t].push_back(NextUniqueText());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<long long> values;
    for (const auto& list : seen) {
        for (const auto& text : list) values.insert(std::stoll(text));
    }
    EXPECT_EQ(values.size(), static_cast<size_t>(kThreads * kCalls));
    EXPECT_EQ(*values.rbegin() - *values.begin() + 1, kThreads * kCalls);
}

TEST(SmallHelpers, CharsNumbersAndBytes) {
    const auto text = CharToText('A');
    EXPECT_EQ(std::memcmp(text.get(), "A\0\0\0", 4), 0);
    EXPECT_EQ(IntToWide(-42), L"-42");

    EXPECT_EQ(FindLastChar("a.b.c", '.'), 3);
    EXPECT_EQ(FindLastChar("abc", '.'), -1);
    EXPECT_EQ(FindLastChar("", '.'), -1);
    const char counted[] = {'x', '/', '\0', '/', 'y'};
    EXPECT_EQ(FindLastCharN(counted, sizeof(counted), '/'), 3);
    EXPECT_EQ(FindLastCharN(counted, 2, '/'), 1);

    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(ReadUInt32(bytes, 0), 0x12345678u);
    uint32_t machine;
    std::memcpy(&machine, bytes, 4);
    EXPECT_EQ(ReadUInt32(bytes, -1), machine);
    EXPECT_EQ(ReadUInt32(nullptr, 0), 0u);
}

}  // namespace
