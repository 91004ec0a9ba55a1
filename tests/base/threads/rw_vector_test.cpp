/*
 * Tests RWVector, a keyed vector that keeps its elements in push order and maps each key to its
 * position. The erase table checks that removing one element shifts the later ones down by one,
 * while IndexOf, Get and At still agree for every key left. Other tests cover a Push of a present
 * key, Get of a missing key, EraseAt past the end, and reuse after Clear.
 */
#include "base/threads/rw_vector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ShareCode::RWVector;

// The index these tests expect IndexOf to return for a key the vector does not hold.
constexpr uint32_t kMissing = 0xFFFFFFFF;

struct EraseCase {
    const char* name;
    std::vector<std::string> keys;   // pushed in order, value = key + "!"
    std::string erase;               // by key
    std::vector<std::string> order;  // keys left, in order
};

void PrintTo(const EraseCase& c, std::ostream* os) {
    *os << c.name;
}

class RWVectorErase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(RWVectorErase, KeepsOrderAndEveryKeyPointsAtItsValue) {
    RWVector<std::string, std::string> vector;
    for (const std::string& key : GetParam().keys) {
        vector.Push(key, key + "!");
    }
    vector.Erase(GetParam().erase);
    ASSERT_EQ(vector.Size(), GetParam().order.size());
    // The erased key must be gone, and a missing key leaves the vector as it was.
    EXPECT_EQ(vector.IndexOf(GetParam().erase), kMissing);
    for (size_t i = 0; i < GetParam().order.size(); ++i) {
        const std::string& key = GetParam().order[i];
        // Positions follow push order, not key order, as the keys_sort_otherwise case shows after
        // an erase in the middle.
        EXPECT_EQ(vector.IndexOf(key), i) << key;
        EXPECT_EQ(vector.Get(key), key + "!");
        EXPECT_EQ(vector.At(i), key + "!");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RWVectorErase,
    ::testing::Values(EraseCase{"middle", {"a", "b", "c"}, "b", {"a", "c"}},
                      EraseCase{"first", {"a", "b", "c"}, "a", {"b", "c"}},
                      EraseCase{"last", {"a", "b", "c"}, "c", {"a", "b"}},
                      EraseCase{"only", {"a"}, "a", {}},
                      EraseCase{"missing_key", {"a", "b"}, "z", {"a", "b"}},
                      EraseCase{"keys_sort_otherwise", {"z", "m", "a", "q"}, "m", {"z", "a", "q"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RWVector, PushOfAPresentKeyReplacesInPlace) {
    RWVector<std::wstring, int> vector;
    vector.Push(L"a", 1);
    vector.Push(L"b", 2);
    // Pushing a present key replaces its value at its old position instead of appending it.
    vector.Push(L"a", 3);
    EXPECT_EQ(vector.Size(), 2u);
    EXPECT_EQ(vector.IndexOf(L"a"), 0u);
    EXPECT_EQ(vector.Values(), (std::vector<int>{3, 2}));
}

TEST(RWVector, GetOfAMissingKeyThrowsAStandardException) {
    RWVector<std::wstring, int> vector;
    vector.Push(L"a", 1);
    try {
        vector.Get(L"b");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // The exception is caught as std::exception and carries kRWVectorMissingKey as its
        // message.
        EXPECT_STREQ(e.what(), ShareCode::kRWVectorMissingKey);
    }
}

TEST(RWVector, EraseAtOutOfRangeAndClear) {
    RWVector<int, int> vector;
    vector.Push(1, 10);
    vector.Push(2, 20);
    // Index 2 is past the end of two elements, so nothing is removed.
    vector.EraseAt(2);
    EXPECT_EQ(vector.Size(), 2u);
    vector.EraseAt(0);
    // Removing index 0 moves key 2 down to index 0.
    EXPECT_EQ(vector.IndexOf(2), 0u);
    vector.Clear();
    EXPECT_EQ(vector.Size(), 0u);
    // Clear drops the key map as well, and the vector can be filled again from index 0.
    EXPECT_EQ(vector.IndexOf(2), kMissing);
    vector.Push(3, 30);
    EXPECT_EQ(vector.IndexOf(3), 0u);
}

}  // namespace
