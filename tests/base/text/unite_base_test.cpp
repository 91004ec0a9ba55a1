/*
 * Tests CUniteBase's error and message texts through a subclass that writes ready text straight
 * into the error buffer. A formatted error is stored whole however long it is. ClearLastErr and
 * ClearErrorText both empty it and return 0. GetErrorText reads the error through the virtual
 * GetLastErr.
 */
#include "base/unite_base.h"

#include <gtest/gtest.h>

#include <memory>

namespace ShareCode {
namespace {

// A service that stores ready texts the way the HTTP classes do.
class Service : public CUniteBase {
public:
    // SetText stores the text without formatting it, so its percent signs stay as written.
    void StoreReady(const std::wstring& text) { LastErrBuf().SetText(text); }
};

TEST(CUniteBaseTest, FreshObjectHasEmptyTexts) {
    Service s;
    EXPECT_STREQ(s.GetLastErr(), L"");
    EXPECT_STREQ(s.GetLastMsg(), L"");
    EXPECT_STREQ(s.GetErrorText(), L"");
    EXPECT_STREQ(s.GetMessageText(), L"");
}

TEST(CUniteBaseTest, StoresFormattedTextsWhole) {
    Service s;
    // The URL is over 400 characters, so the stored error must grow to hold it whole.
    const std::wstring url = L"https://example.invalid/" + std::wstring(400, L'p');
    s.SetLastErr(L"Err:%s,%d", url, 28);
    EXPECT_EQ(std::wstring(s.GetLastErr()), L"Err:" + url + L",28");
    EXPECT_EQ(s.GetErrorText(), s.GetLastErr());

    EXPECT_EQ(s.ClearLastErr(), 0);
    EXPECT_STREQ(s.GetLastErr(), L"");
    s.SetLastErr(L"Err:FileRead,%s", L"/tmp/a");
    EXPECT_STREQ(s.GetLastErr(), L"Err:FileRead,/tmp/a");
    EXPECT_EQ(s.ClearErrorText(), 0);
    EXPECT_STREQ(s.GetLastErr(), L"");
}

TEST(CUniteBaseTest, ArgumentsAndReadyTextsAreNeverFormats) {
    Service s;
    // The argument is copied in and never read as a format, so %s and %n stay as written.
    s.SetLastErr(L"Err:%s", L"100%s%n");
    EXPECT_STREQ(s.GetLastErr(), L"Err:100%s%n");
    s.StoreReady(L"Couldn't resolve host '%s'");
    EXPECT_STREQ(s.GetLastErr(), L"Couldn't resolve host '%s'");
}

TEST(CUniteBaseTest, GetErrorTextGoesThroughTheVirtualSlot) {
    class Overriding : public CUniteBase {
    public:
        // GetErrorText, called through a base pointer, must return this override's text.
        const wchar_t* GetLastErr() const override { return L"derived"; }
    };
    std::unique_ptr<CUniteBase> object = std::make_unique<Overriding>();
    EXPECT_STREQ(object->GetErrorText(), L"derived");
}

}  // namespace
}  // namespace ShareCode
