/*
 * Tests CRegistryEx on a CRegistryStore kept as a JSON file in a temporary folder. The fixture
 * installs a store as the default one CRegistryEx uses, and can swap in a writer that fails. The
 * tests cover round trips of each value type through a fresh store, case-blind names, default
 * values, error texts for wrong types and missing keys, deletion rules, and a store left untouched
 * when writing fails or the file is damaged.
 */
#include "base/system/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/files/atomic_file.h"
#include "base/system/sys_info.h"
#include "support/test_media.h"

namespace {

using namespace ShareCode;
namespace fs = std::filesystem;

constexpr wchar_t kKey[] = L"SOFTWARE\\Fernhollow\\Compressor";

// Returns the exception text, or a marker when nothing was thrown, so a wrong outcome shows up in
// the comparison message.
std::string ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

// A store in a temporary folder, installed as the one CRegistryEx uses.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { Install({}); }
    // Cleared so no store stays installed past the temporary folder it uses.
    void TearDown() override { CRegistryStore::SetDefault(nullptr); }

    // An empty writer leaves the store to its own way of writing; tests pass one that fails to
    // simulate a write cut short.
    void Install(CRegistryStore::Writer writer) {
        store = std::make_shared<CRegistryStore>(folder(), std::move(writer));
        CRegistryStore::SetDefault(store);
    }
    std::string folder() const { return (temp.path() / "registry").string(); }
    std::string file() const { return folder() + "/HKEY_CURRENT_USER.json"; }

    void CreateKey(const std::wstring& path) {
        HKEY key = nullptr;
        ASSERT_EQ(store->CreateKey(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
        store->CloseKey(key);
    }

    fhtest::TempDir temp;
    std::shared_ptr<CRegistryStore> store;
};

TEST_F(Registry, OpeningAMissingKeyThrowsAndNeverCreatesIt) {
    // The text carries the error number, the key path and the method; the file staying absent
    // shows that opening never writes.
    EXPECT_EQ(ThrownText([] { CRegistryEx reg(HKEY_CURRENT_USER, kKey, L"v", false); }),
              "Err:2,SOFTWARE\\Fernhollow\\Compressor,CRegistryEx::Key");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Registry, ValuesRoundTripThroughTheFile) {
    CreateKey(kKey);
    {
        CRegistryEx reg(HKEY_CURRENT_USER, kKey, L"Path", false);
        reg.SetString(L"/home/me/视频 folder");
        reg.SetValueName(L"Count");
        reg.SetDword(0xDEADBEEF);
        reg.SetValueName(L"Blob");
        const uint8_t bytes[] = {0, 1, 2, 255};
        reg.SetBinary(bytes, sizeof bytes);
        reg.SetValueName(L"Empty");
        reg.SetString(L"");
        reg.SetValueName(L"Expand");
        reg.SetString(L"%HOME%/x", REG_EXPAND_SZ);
    }
    // A new store object reads the file afresh, as another process would.
    Install({});
    // Key path and value name differ in case from what was written, and the values are still
    // found.
    CRegistryEx reg(HKEY_CURRENT_USER, L"software\\FERNHOLLOW\\compressor", L"path", false);
    EXPECT_EQ(reg.GetSz(L"-"), L"/home/me/视频 folder");
    reg.SetValueName(L"Count");
    EXPECT_EQ(reg.GetDword(7), 0xDEADBEEFu);
    reg.SetValueName(L"Blob");
    uint32_t size = 0;
    const uint8_t* bytes = reg.GetBinary(&size);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(bytes, "\x00\x01\x02\xff", 4), 0);
    reg.SetValueName(L"Empty");
    EXPECT_EQ(reg.GetSz(L"default"), L"");
    reg.SetValueName(L"Expand");
    // A REG_EXPAND_SZ value comes back as stored, %HOME% not expanded.
    EXPECT_EQ(reg.GetSz(L""), L"%HOME%/x");
    reg.SetValueName(L"Missing");
    EXPECT_EQ(reg.GetSz(L"default"), L"default");
    EXPECT_EQ(reg.GetDword(42), 42u);
    // A missing value gives each reader's default, and GetBinary gives nullptr.
    EXPECT_EQ(reg.GetBinary(&size), nullptr);
}

TEST_F(Registry, EmptyStringIsStoredAsZeroBytes) {
    CreateKey(kKey);
    CRegistryEx reg(HKEY_CURRENT_USER, kKey, L"Empty", false);
    reg.SetString(L"");
    uint32_t type = 0;
    uint32_t size = 99;
    // With no data buffer, QueryValue still gives the type and the size: 0 bytes for the empty
    // string, so no terminator is stored.
    ASSERT_EQ(store->QueryValue(reg.GetKey(), L"Empty", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 0u);
}

struct DwordCase {
    const char* name;
    std::wstring text;
    uint32_t expected;
};

void PrintTo(const DwordCase& c, std::ostream* os) {
    *os << c.name;
}

class RegistryDword : public Registry, public ::testing::WithParamInterface<DwordCase> {};

TEST_P(RegistryDword, StringValuesAreReadAsTheirNumber) {
    CreateKey(kKey);
    CRegistryEx reg(HKEY_CURRENT_USER, kKey, L"N", false);
    reg.SetString(GetParam().text);
    EXPECT_EQ(reg.GetDword(77), GetParam().expected);
}

// GetDword reads a string value by its leading digits: "12abc" gives 12, "abc" gives 0, and only
// an empty string falls back to the default, 77.
INSTANTIATE_TEST_SUITE_P(Table, RegistryDword,
                         ::testing::Values(DwordCase{"one_digit", L"1", 1},  // 4 bytes long
                                           DwordCase{"four_digits", L"1234", 1234},
                                           DwordCase{"digits_then_text", L"12abc", 12},
                                           DwordCase{"no_digits", L"abc", 0},
                                           DwordCase{"empty_gives_default", L"", 77}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Registry, WrongTypesThrowTheTypeText) {
    CreateKey(kKey);
    CRegistryEx reg(HKEY_CURRENT_USER, kKey, L"Num", false);
    reg.SetDword(5);
    // The number in brackets is the stored value's type code: 4 after SetDword here, and 11 for
    // the REG_QWORD below.
    EXPECT_EQ(ThrownText([&] { reg.GetSz(L""); }), "Err:type not match(4),Num,CRegistryEx::GetSz");
    EXPECT_EQ(ThrownText([&] { reg.GetBinary(); }),
              "Err:type not match(4),Num,CRegistryEx::GetBinary");
    reg.SetValueName(L"Big");
    const uint64_t qword = 1;
    reg.SetRegData(&qword, 8, REG_QWORD);
    EXPECT_EQ(ThrownText([&] { reg.GetDword(0); }),
              "Err:type not match(11),Big,CRegistryEx::GetDword");
}

TEST_F(Registry, DeletingValuesAndKeys) {
    CreateKey(L"A\\B\\C");
    CreateKey(L"A\\D");
    CRegistryEx reg(HKEY_CURRENT_USER, L"A", L"v", false);
    reg.SetDword(1);
    // Deleting a value that is already gone still returns true; an empty value name returns false.
    EXPECT_TRUE(reg.DeleteValue());
    EXPECT_TRUE(reg.DeleteValue());  // already gone
    reg.SetValueName(L"");
    EXPECT_FALSE(reg.DeleteValue());

    // A missing subkey is returned as an error code, while a subkey that still has children
    // throws.
    EXPECT_EQ(reg.DelSubHKey(L"missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ThrownText([&] { reg.DelSubHKey(L"B"); }), "Err:1020,B,CRegistryEx::DelSubHKey");
    EXPECT_EQ(reg.DelSubHKey(L"D"), ERROR_SUCCESS);
    // The recursive form matches "b" to B regardless of case and removes B together with C, so the
    // path below is gone.
    EXPECT_EQ(reg.DelSubHKeyRecurse(L"b"), ERROR_SUCCESS);
    EXPECT_EQ(CRegistryEx::DelSubHKeyRecurse(HKEY_CURRENT_USER, L"A\\B\\C"), ERROR_FILE_NOT_FOUND);
    // A null parent key throws instead of returning a code.
    EXPECT_EQ(ThrownText([] { CRegistryEx::DelSubHKey(nullptr, L"x"); }),
              "Err:hKey ==NULL,CRegistryEx::DelSubHKey");
    EXPECT_EQ(ThrownText([] { CRegistryEx r(HKEY_CURRENT_USER, L"A\\B", L"", false); }),
              "Err:2,A\\B,CRegistryEx::Key");
}

TEST_F(Registry, AnInterruptedWriteLeavesTheOldStore) {
    CreateKey(kKey);
    {
        CRegistryEx reg(HKEY_CURRENT_USER, kKey, L"Setting", false);
        reg.SetString(L"old");
    }
    std::string before;
    ASSERT_TRUE(ReadWholeFile(file(), before));

    // The writer dies half way: half a temporary file, and no rename.
    Install([](const std::string& path, std::string_view bytes) {
        std::ofstream(path + ".partial") << bytes.substr(0, bytes.size() / 2);
        return false;
    });
    CRegistryEx reg(HKEY_CURRENT_USER, kKey, L"Setting", false);
    // The failed write throws, the file keeps the exact bytes it had, and the value read back is
    // still the old one.
    EXPECT_EQ(ThrownText([&] { reg.SetString(L"new"); }), "Err:29,Setting,CRegistryEx::SetRegData");
    std::string after;
    ASSERT_TRUE(ReadWholeFile(file(), after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(reg.GetSz(L""), L"old");

    // With a working writer the same change goes through.
    Install({});
    CRegistryEx again(HKEY_CURRENT_USER, kKey, L"Setting", false);
    again.SetString(L"new");
    EXPECT_EQ(again.GetSz(L""), L"new");
}

TEST_F(Registry, ADamagedStoreIsReportedAndNeverOverwritten) {
    fs::create_directories(folder());
    // Valid JSON cut off in mid-object.
    const std::string damaged = "{\"format\":1,\"keys\":[{\"path\":\"SOFTWARE\"";
    std::ofstream(file()) << damaged;
    EXPECT_EQ(ThrownText([] { CRegistryEx reg(HKEY_CURRENT_USER, L"SOFTWARE", L"", false); }),
              "Err:1009,SOFTWARE,CRegistryEx::Key");
    HKEY key = nullptr;
    // Creating a key in a damaged store is refused with ERROR_BADDB, and the file is left byte for
    // byte.
    EXPECT_EQ(store->CreateKey(HKEY_CURRENT_USER, L"Other", &key), ERROR_BADDB);
    std::string after;
    ASSERT_TRUE(ReadWholeFile(file(), after));
    EXPECT_EQ(after, damaged);
}

TEST_F(Registry, ViewFlagsFollowTheSubKeyName) {
    CreateKey(kKey);
    CRegistryEx reg(HKEY_CURRENT_USER, kKey, L"", true);
    if (!CSysInfo::Is64BitOS()) {
        GTEST_SKIP() << "32-bit system";
    }
    // A path through WOW6432Node asks for the 32-bit view, and any other path for the 64-bit view.
    EXPECT_EQ(reg.AdjustAccess(KEY_READ, L"SOFTWARE\\WOW6432Node\\X"), KEY_READ | KEY_WOW64_32KEY);
    EXPECT_EQ(reg.AdjustAccess(KEY_READ, L"SOFTWARE\\X"), KEY_READ | KEY_WOW64_64KEY);
    reg.Set64View(false);
    // With the 64-bit view off, no view flag is added.
    EXPECT_EQ(reg.AdjustAccess(KEY_READ, L"SOFTWARE\\X"), KEY_READ);
}

}  // namespace
