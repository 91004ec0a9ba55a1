/*
 * Tests small text helpers: how SplitText handles empty, absent and multi-character delimiters;
 * that NextUniqueText gives distinct values under several threads; and the char, number, search
 * and byte-reading helpers.
 */
#include "engine/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

struct SplitCase {
    const char* name;
    std::wstring text;
    std::wstring delimiter;
    std::vector<std::wstring> pieces;
};

// Lets gtest print a parameter by its name alone.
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
    // 8000 distinct numbers spanning exactly 8000 values means they are consecutive, with none
    // skipped or repeated.
    EXPECT_EQ(*values.rbegin() - *values.begin() + 1, kThreads * kCalls);
}

TEST(SmallHelpers, CharsNumbersAndBytes) {
    const auto text = CharToText('A');
    // The character is followed by three zero bytes.
    EXPECT_EQ(std::memcmp(text.get(), "A\0\0\0", 4), 0);
    EXPECT_EQ(IntToWide(-42), L"-42");

    EXPECT_EQ(FindLastChar("a.b.c", '.'), 3);
    EXPECT_EQ(FindLastChar("abc", '.'), -1);
    EXPECT_EQ(FindLastChar("", '.'), -1);
    const char counted[] = {'x', '/', '\0', '/', 'y'};
    // The search runs past the embedded NUL to the slash at index 3; with a length of 2 it only
    // sees index 1.
    EXPECT_EQ(FindLastCharN(counted, sizeof(counted), '/'), 3);
    EXPECT_EQ(FindLastCharN(counted, 2, '/'), 1);

    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    // Offset 0 reads big-endian, -1 reads in machine order, and a null buffer gives 0.
    EXPECT_EQ(ReadUInt32(bytes, 0), 0x12345678u);
    uint32_t machine;
    std::memcpy(&machine, bytes, 4);
    EXPECT_EQ(ReadUInt32(bytes, -1), machine);
    EXPECT_EQ(ReadUInt32(nullptr, 0), 0u);
}

}  // namespace
