/*
 * Tests the executable provider (RES_PE) over the files embedded in the test binary and the folder
 * provider (RES_FILE) over a uires.idx index on disk. Both look up resources by type and name
 * without regard to case. The executable provider refuses entries whose paths leave its folder and
 * fails Init when it has no files. A table at the end checks how ParseResName splits "type:name"
 * text.
 */
#include "kit/res/res_provider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "kit/res/res_name.h"
#include "platform/utf.h"
#include "support/test_media.h"

// Makes KitTestResources() available. A RES_PE provider takes its address in Init.
KIT_DECLARE_EMBEDDED_FILES(KitTestResources);

namespace {

using namespace kit;

// Copies the bytes into a string so failures print as text. The range constructor keeps embedded
// zero bytes.
std::string Bytes(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

TEST(ExecutableProvider, FindsResourcesByTypeAndNameWithoutCase) {
    auto provider = CreateResProvider(RES_PE);
    ASSERT_TRUE(provider);
    ASSERT_TRUE(provider->Init(reinterpret_cast<WPARAM>(&KitTestResources()), 0));
    EXPECT_TRUE(provider->HasResource(L"LAYOUT", L"XML_TREE"));
    EXPECT_TRUE(provider->HasResource(L"layout", L"xml_tree"));
    EXPECT_TRUE(provider->HasResource(L"uidef", L"xml_init"));
    EXPECT_FALSE(provider->HasResource(L"LAYOUT", L"XML_NONE"));
    // The type must match as well, not only the name.
    EXPECT_FALSE(provider->HasResource(L"PNG", L"XML_TREE"));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(provider->GetRawBuffer(L"DATA", L"blob", bytes));
    // The length 9 is given because the literal holds a zero byte.
    EXPECT_EQ(Bytes(bytes), std::string("abc\0\1\2xyz", 9));
    EXPECT_FALSE(provider->GetRawBuffer(L"DATA", L"nothing", bytes));
}

TEST(ExecutableProvider, PathsLeavingTheResourceFolderAreRefused) {
    auto provider = CreateResProvider(RES_PE);
    ASSERT_TRUE(provider->Init(reinterpret_cast<WPARAM>(&KitTestResources()), 0));
    EXPECT_FALSE(provider->HasResource(L"DATA", L"escape"));
    EXPECT_FALSE(provider->HasResource(L"DATA", L"absolute"));
    // Names come as "TYPE:name".
    const auto names = provider->GetResourceNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), L"UIDEF:XML_INIT");
    EXPECT_EQ(names.back(), L"DATA:blob");
}

TEST(ExecutableProvider, InitWithoutFilesFails) {
    auto provider = CreateResProvider(RES_PE);
    EXPECT_FALSE(provider->Init(0, 0));
    EXPECT_FALSE(provider->HasResource(L"LAYOUT", L"XML_TREE"));
    // A value-initialised EmbeddedFiles holds no files.
    const EmbeddedFiles empty{};
    EXPECT_FALSE(provider->Init(reinterpret_cast<WPARAM>(&empty), 0));
}

TEST(FolderProvider, ReadsTheSameIndexFromDisk) {
    fhtest::TempDir dir;
    std::ofstream(dir.File("uires.idx"))
        << "<resource><LAYOUT><file name=\"a\" path=\"sub/a.xml\"/>"
           "<file name=\"gone\" path=\"sub/gone.xml\"/></LAYOUT></resource>";
    std::filesystem::create_directory(dir.path() / "sub");
    std::ofstream(dir.File("sub/a.xml")) << "<a/>";
    auto provider = CreateResProvider(RES_FILE);
    const std::wstring folder = platform::Utf8ToWide(dir.path().string());
    ASSERT_TRUE(provider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0));
    std::vector<std::uint8_t> bytes;
    // "A" finds the entry named "a".
    ASSERT_TRUE(provider->GetRawBuffer(L"LAYOUT", L"A", bytes));
    EXPECT_EQ(Bytes(bytes), "<a/>");
    // Listed but missing on disk.
    EXPECT_TRUE(provider->HasResource(L"LAYOUT", L"gone"));
    EXPECT_FALSE(provider->GetRawBuffer(L"LAYOUT", L"gone", bytes));

    const std::wstring nowhere = folder + L"/nowhere";
    // A folder that does not exist makes Init fail.
    EXPECT_FALSE(provider->Init(reinterpret_cast<WPARAM>(nowhere.c_str()), 0));
}

struct NameCase {
    const wchar_t* text;
    std::optional<std::pair<std::wstring, std::wstring>> expected;
};
// Lets gtest print a case as its text in UTF-8.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << platform::WideToUtf8(c.text) << '"';
}
class ResNameTable : public ::testing::TestWithParam<NameCase> {};
TEST_P(ResNameTable, TypeColonName) {
    const auto parsed = ParseResName(GetParam().text);
    // Presence must match before the parts are compared.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->type, GetParam().expected->first);
        EXPECT_EQ(parsed->name, GetParam().expected->second);
    }
}
// A name without a type gets LAYOUT. Text with a second colon, an empty type, an empty name or no
// text at all is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, ResNameTable,
    ::testing::Values(NameCase{L"LAYOUT:XML_MAINWND", {{L"LAYOUT", L"XML_MAINWND"}}},
                      NameCase{L"uidef:xml_init", {{L"uidef", L"xml_init"}}},
                      NameCase{L"XML_MAINWND", {{L"LAYOUT", L"XML_MAINWND"}}},
                      NameCase{L"UIDEFGLOBAL:global:skin", std::nullopt},
                      NameCase{L":name", std::nullopt}, NameCase{L"TYPE:", std::nullopt},
                      NameCase{L"", std::nullopt}));

}  // namespace
