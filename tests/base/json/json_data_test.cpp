/*
 * Tests the JSON helpers built around CJsonCppData and Json::Value: wide compact output, flat
 * parsing into a string map, value-to-text conversion, the writers, member checks and the reader's
 * release, plus a re-entrant lock. Writer rows pass a fresh CJsonCppData to a fill function and
 * compare its ToString with the expected wide text, where an empty text means no output. Parser
 * rows give the input text, the expected return value, and the map left behind, so they also show
 * which members stay stored when parsing fails. The lock test runs each foreign-thread check on a
 * thread it joins at once, so every check finishes before the next step.
 */
#include "base/json/json_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/text/code_pages.h"
#include "base/threads/critical_lock.h"

namespace ShareCode {
namespace {

// expected is the whole wide text. L"" means ToString gave nothing, either for an empty object or
// for a shape no single JSON value can hold.
struct DataCase {
    const char* name;
    std::function<void(CJsonCppData&)> fill;
    std::wstring expected;
};

void PrintTo(const DataCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonDataTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(JsonDataTest, WritesCompactText) {
    CJsonCppData data;
    GetParam().fill(data);
    EXPECT_EQ(data.ToString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonDataTest,
    ::testing::Values(DataCase{"new_object", [](CJsonCppData&) {}, L""},
                      DataCase{"array_and_empty_child",
                               [](CJsonCppData& d) {
                                   d.AppendString(L"list", L"a");
                                   // The empty child leaves no member in the output, while the
                                   // one-item array stays.
                                   d.SetObject(L"child", {});
                               },
                               L"{\"list\":[\"a\"]}"},
                      DataCase{"only_empty_object_in_array",
                               [](CJsonCppData& d) { d.AppendObject(L"list", {}); },
                               L"{\"list\":[]}"},
                      DataCase{"keys_in_byte_order",
                               [](CJsonCppData& d) {
                                   // Keys come out in byte order, "B" then "a" then "b". The
                                   // non-ASCII value stays raw in the wide text, and the newline
                                   // is escaped as \n.
                                   d.SetString(L"b", L"2");
                                   d.SetString(L"a", L"中");
                                   d.SetString(L"B", L"\n");
                               },
                               L"{\"B\":\"\\n\",\"a\":\"中\",\"b\":\"2\"}"},
                      DataCase{"child_and_object_array",
                               [](CJsonCppData& d) {
                                   d.SetObject(L"c", {{L"k", L"v"}});
                                   d.AppendObject(L"o", {{L"x", L"1"}});
                                   // Empty objects appended to an array are skipped, so the array
                                   // keeps only the two filled ones, in call order.
                                   d.AppendObject(L"o", {});
                                   d.AppendObject(L"o", {{L"y", L"2"}});
                               },
                               L"{\"c\":{\"k\":\"v\"},\"o\":[{\"x\":\"1\"},{\"y\":\"2\"}]}"},
                      DataCase{"root_list",
                               [](CJsonCppData& d) {
                                   d.AppendRootObject({{L"a", L"1"}});
                                   // The same skipping applies to the root list: three appends
                                   // give two items.
                                   d.AppendRootObject({});
                                   d.AppendRootObject({{L"b", L"2"}});
                               },
                               L"[{\"a\":\"1\"},{\"b\":\"2\"}]"},
                      // No JSON value is both: the call gives nothing instead of throwing.
                      DataCase{"root_list_with_member",
                               [](CJsonCppData& d) {
                                   // A member is set first and a root item appended after it, and
                                   // the data ends in a state that ToString renders as empty text.
                                   d.SetString(L"a", L"1");
                                   d.AppendRootObject({{L"b", L"2"}});
                               },
                               L""},
                      DataCase{"same_key_string_and_array",
                               [](CJsonCppData& d) {
                                   // Using k first as a string and then as an array is a conflict
                                   // of the same sort, and also renders as empty text.
                                   d.SetString(L"k", L"1");
                                   d.AppendString(L"k", L"2");
                               },
                               L""}));

// values is the map as it stands after the call, including members stored before parsing failed.
struct FlatCase {
    const char* name;
    std::string text;
    bool ok;
    std::map<std::string, std::string> values;
};

void PrintTo(const FlatCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseFlatJsonTest : public ::testing::TestWithParam<FlatCase> {};

// The map starts empty in each run, so the comparison shows exactly what the parser stored.
TEST_P(ParseFlatJsonTest, ReadsScalarMembers) {
    std::map<std::string, std::string> values;
    EXPECT_EQ(ParseFlatJson(GetParam().text, values), GetParam().ok);
    EXPECT_EQ(values, GetParam().values);
}

// true and false become "1" and "0", null becomes the text "null", and 1e20 comes back as "1e+20".
// 4294967295 is accepted, while 4294967296 and -1 make the call fail. In the too_large and
// array_member rows the string member a is still stored although the call fails. A // comment
// inside the text is accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFlatJsonTest,
    ::testing::Values(FlatCase{"scalars",
                               R"({"a":1,"b":true,"c":"x","d":null,"e":false})",
                               true,
                               {{"a", "1"}, {"b", "1"}, {"c", "x"}, {"d", "null"}, {"e", "0"}}},
                      FlatCase{"reals",
                               R"({"r":1.5,"e":1e20,"z":0.1})",
                               true,
                               {{"e", "1e+20"}, {"r", "1.5"}, {"z", "0.1"}}},
                      FlatCase{
                          "largest_number", R"({"n":4294967295})", true, {{"n", "4294967295"}}},
                      FlatCase{"negative", R"({"a":-1})", false, {}},
                      FlatCase{"too_large", R"({"a":"x","n":4294967296})", false, {{"a", "x"}}},
                      FlatCase{"array_member", R"({"a":"x","b":[1]})", false, {{"a", "x"}}},
                      FlatCase{"object_member", R"({"a":{"x":1}})", false, {}},
                      FlatCase{"comment_allowed", "{\"a\":\"1\" // note\n}", true, {{"a", "1"}}},
                      FlatCase{"array_text", "[1,2]", false, {}},
                      FlatCase{"not_json", "{a:", false, {}},
                      FlatCase{"utf8", R"({"名":"中文"})", true, {{"名", "中文"}}}));

// JsonValueToText returns false for an object, an array and a negative number, yet still writes a
// marker text for each into its output.
TEST(JsonValueTest, TextsOfTheOtherTypes) {
    std::string text;
    EXPECT_FALSE(JsonValueToText(Json::Value(Json::objectValue), text));
    EXPECT_EQ(text, "jcr_value_object");
    EXPECT_FALSE(JsonValueToText(Json::Value(Json::arrayValue), text));
    EXPECT_EQ(text, "jcr_value_array");
    EXPECT_FALSE(JsonValueToText(Json::Value(-5), text));
    EXPECT_EQ(text, "jcr_value_exception");
}

// The compact writer sorts keys, adds no spaces and keeps non-ASCII text raw in both the narrow
// and the wide form. The styled form is only checked for a line break and the raw value, not for
// an exact layout.
TEST(JsonValueTest, WritesCompactOrStyled) {
    Json::Value value;
    value["k"] = "中";
    value["a"] = 1;
    EXPECT_EQ(WriteJsonValue(value, false), "{\"a\":1,\"k\":\"中\"}");
    EXPECT_EQ(WriteJsonValueW(value, false), L"{\"a\":1,\"k\":\"中\"}");
    const std::string styled = WriteJsonValue(value, true);
    EXPECT_NE(styled.find('\n'), std::string::npos);
    EXPECT_NE(styled.find("\"中\""), std::string::npos);
}

// RequireJsonMember throws std::runtime_error with a UTF-8 message, so what() is turned back into
// wide text with FromUtf8 before comparing. The missing-key message ends with the key name after
// CR LF.
TEST(JsonValueTest, RequireMemberThrowsItsTexts) {
    Json::Value object;
    object["k"] = 1;
    EXPECT_NO_THROW(RequireJsonMember(object, "k"));
    try {
        RequireJsonMember(object, "missing");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(FromUtf8(e.what()), L"Error:json对象key不存在\r\nmissing");
    }
    try {
        RequireJsonMember(Json::Value(Json::arrayValue), "k");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(FromUtf8(e.what()), L"Error:json 不是对象");
    }
}

// After Release the reader refuses to parse, returning false for the same text it accepted before.
TEST(JsonReaderTest, ReleasedReaderParsesNothing) {
    CJsonCppReader reader;
    Json::Value root;
    EXPECT_TRUE(reader.Parse("{\"a\":1}", root));
    EXPECT_TRUE(reader.Release());
    EXPECT_FALSE(reader.Parse("{\"a\":1}", root));
}

// The lock is re-entrant. The owner can enter twice and must leave twice, and TryEnter from
// another thread fails while any entry remains. Leave from a thread that does not hold the lock
// has no effect.
TEST(CriticalLockTest, OwnerEntersAgainAndOthersCannotLeaveForIt) {
    CCriticalLock lock;
    lock.Init();
    lock.Enter();
    lock.Enter();
    // Runs the foreign Leave and TryEnter on a new thread and joins it, so entered is read only
    // after that thread has ended. A successful TryEnter is left again, so the lock is free for
    // the owner afterwards.
    const auto tryFromOtherThread = [&] {
        bool entered = false;
        std::thread other([&] {
            lock.Leave();  // not the owner: nothing happens
            entered = lock.TryEnter();
            if (entered) lock.Leave();
        });
        other.join();
        return entered;
    };
    EXPECT_FALSE(tryFromOtherThread());
    lock.Leave();
    EXPECT_FALSE(tryFromOtherThread());  // entered twice, left once
    lock.Leave();
    EXPECT_TRUE(tryFromOtherThread());
    lock.Leave();  // not held: nothing happens
    EXPECT_TRUE(lock.TryEnter());
    lock.Leave();
    // Delete pairs with the Init at the start and comes after the last Leave.
    lock.Delete();
}

}  // namespace
}  // namespace ShareCode
