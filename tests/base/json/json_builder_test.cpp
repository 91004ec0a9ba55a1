/*
 * Checks that CjJsonCpp builds compact JSON text with its members in ascending UTF-8 byte order of
 * their keys, whatever order the setters ran in. A table of JsonCase rows feeds one parameterized
 * test. Each row holds a build function and the exact expected text, and the test compares that
 * text with ToString. The rows cover empty objects and arrays, escaping, non-ASCII text, and a key
 * set twice under different kinds. Separate tests check that the Get accessors create entries that
 * can be changed in place, that copies share no children, and that ToWString takes its text from a
 * derived class's ToString override.
 */
#include "base/json/json_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ShareCode::CjJsonCpp;

// One table row. name labels the generated test, build is called anew in each run so no object
// carries over between runs, and expected is the exact compact text.
struct JsonCase {
    const char* name;
    std::function<CjJsonCpp()> build;
    std::string expected;
};

// Lets gtest print a failing row by its name, instead of dumping the raw bytes of a struct that
// holds a std::function.
void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a one-member object used as a nested value; each call returns a separate object.
CjJsonCpp Child(const std::wstring& key, const std::wstring& value) {
    CjJsonCpp child;
    child.SetString(key, value);
    return child;
}

class JsonText : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonText, IsCompactSortedUtf8) {
    EXPECT_EQ(GetParam().build().ToString(), GetParam().expected);
}

// The last lambda turns row names into test names, so each name must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonText,
    ::testing::Values(
        JsonCase{"new_object_is_null", [] { return CjJsonCpp(); }, "null"},
        JsonCase{"keys_ascending_whatever_the_call_order",
                 [] {
                     CjJsonCpp j;
                     j.SetString(L"b", L"2").SetString(L"a", L"1");
                     return j;
                 },
                 R"({"a":"1","b":"2"})"},
        JsonCase{"keys_by_utf8_bytes_across_kinds",
                 [] {
                     // Byte order puts "B" (0x42) before "a" (0x61), and "a" before "ab" as its
                     // prefix. The non-ASCII key comes after all ASCII keys because its first
                     // UTF-8 byte is above 0x7F. The order holds across string, array and object
                     // members alike.
                     CjJsonCpp j;
                     j.SetObject(L"ab", Child(L"x", L"y"))
                         .AppendString(L"a", L"s")
                         .SetString(L"é", L"e")
                         .SetString(L"B", L"upper");
                     return j;
                 },
                 "{\"B\":\"upper\",\"a\":[\"s\"],\"ab\":{\"x\":\"y\"},\"\xC3\xA9\":\"e\"}"},
        JsonCase{"empty_string_value",
                 [] {
                     CjJsonCpp j;
                     j.SetString(L"a", L"");
                     return j;
                 },
                 R"({"a":""})"},
        JsonCase{"appended_twice",
                 [] {
                     // Appending the same value twice keeps both copies; arrays are not
                     // deduplicated.
                     CjJsonCpp j;
                     j.AppendString(L"list", L"x").AppendString(L"list", L"x");
                     return j;
                 },
                 R"({"list":["x","x"]})"},
        JsonCase{"empty_array_leaves_key_out",
                 [] {
                     // Setting an empty string array or object array adds no member, so the object
                     // stays memberless and prints as null, like a new one.
                     CjJsonCpp j;
                     j.SetStringArray(L"tags", {});
                     j.SetObjectArray(L"items", {});
                     return j;
                 },
                 "null"},
        JsonCase{"empty_child_is_null",
                 [] {
                     // An empty child, unlike an empty array, is kept as a member and written as
                     // null.
                     CjJsonCpp j;
                     j.SetObject(L"a", CjJsonCpp());
                     return j;
                 },
                 R"({"a":null})"},
        JsonCase{"array_of_empty_children_is_nulls",
                 [] {
                     CjJsonCpp j;
                     j.SetObjectArray(L"a", {CjJsonCpp(), CjJsonCpp()});
                     return j;
                 },
                 R"({"a":[null,null]})"},
        JsonCase{"nested_members",
                 [] {
                     CjJsonCpp j;
                     j.SetString(L"name", L"clip")
                         .SetStringArray(L"tags", {L"a", L"b"})
                         .SetObject(L"size", Child(L"w", L"640"))
                         .SetObjectArray(L"list", {Child(L"n", L"1")});
                     return j;
                 },
                 R"({"list":[{"n":"1"}],"name":"clip","size":{"w":"640"},"tags":["a","b"]})"},
        JsonCase{"chinese_and_emoji_as_raw_utf8",
                 [] {
                     CjJsonCpp j;
                     j.SetString(L"标题", L"压缩完成 🎬");
                     return j;
                 },
                 "{\"\xE6\xA0\x87\xE9\xA2\x98\":\"\xE5\x8E\x8B\xE7\xBC\xA9\xE5\xAE\x8C\xE6\x88\x90 "
                 "\xF0\x9F\x8E\xAC\"}"},
        JsonCase{"escapes_quote_backslash_and_controls",
                 [] {
                     CjJsonCpp j;
                     j.SetString(L"t", L"a\"b\\c\nd\te\x01/");
                     return j;
                 },
                 R"({"t":"a\"b\\c\nd\te\u0001/"})"},
        JsonCase{"setter_replaces_same_kind",
                 [] {
                     CjJsonCpp j;
                     j.SetString(L"a", L"old").SetStringArray(L"l", {L"x"});
                     // The second setter of each kind replaces the value whole, so the array
                     // becomes ["y","z"], not ["x","y","z"].
                     j.SetString(L"a", L"new").SetStringArray(L"l", {L"y", L"z"});
                     return j;
                 },
                 R"({"a":"new","l":["y","z"]})"},
        JsonCase{"key_in_two_kinds_keeps_the_later_kind",
                 [] {
                     // For each key the last call decides the kind. k ends as an object and m as
                     // an object array. n ends as a string array holding only the appended value,
                     // with the earlier string dropped.
                     CjJsonCpp j;
                     j.SetString(L"k", L"s").SetObject(L"k", Child(L"c", L"1"));
                     j.SetObject(L"m", Child(L"c", L"2")).SetObjectArray(L"m", {Child(L"d", L"3")});
                     j.SetString(L"n", L"s").AppendString(L"n", L"list");
                     return j;
                 },
                 R"({"k":{"c":"1"},"m":[{"d":"3"}],"n":["list"]})"}),
    [](const auto& p) { return std::string(p.param.name); });

// The getters return references to entries they create, so assigning or pushing through them
// changes the object; the output still sorts the keys.
TEST(CjJsonCpp, GettersCreateEntriesForChangingInPlace) {
    CjJsonCpp j;
    j.GetString(L"s") = L"v";
    j.GetStringArray(L"l").push_back(L"x");
    j.GetObject(L"o").SetString(L"k", L"1");
    EXPECT_EQ(j.ToString(), R"({"l":["x"],"o":{"k":"1"},"s":"v"})");
}

// Later changes to the copy's child and to the original child both leave parent unchanged, so
// SetObject and copy construction each keep independent children.
TEST(CjJsonCpp, CopiesAreDeep) {
    CjJsonCpp child = Child(L"k", L"1");
    CjJsonCpp parent;
    parent.SetObject(L"c", child);
    CjJsonCpp copy = parent;
    copy.GetObject(L"c").SetString(L"k", L"2");
    child.SetString(L"k", L"3");
    EXPECT_EQ(parent.ToString(), R"({"c":{"k":"1"}})");
    EXPECT_EQ(copy.ToString(), R"({"c":{"k":"2"}})");
}

// ToWString is expected to go through the virtual ToString, so the override's extra member shows
// up in the wide text. The override works on a copy so the event itself stays unchanged, and it
// calls the base ToString by qualified name so it does not call itself again.
TEST(CjJsonCpp, WideTextComesFromTheDerivedWriter) {
    struct Event : CjJsonCpp {
        std::string ToString() const override {
            CjJsonCpp copy = *this;
            copy.SetObject(L"ext_data", Child(L"名", L"值"));
            return copy.CjJsonCpp::ToString();
        }
    };
    Event event;
    event.SetString(L"id", L"1");
    EXPECT_EQ(event.ToWString(), LR"({"ext_data":{"名":"值"},"id":"1"})");
}

}  // namespace
