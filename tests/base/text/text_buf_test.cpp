/*
 * Checks CTextBuf, a wide-character buffer whose size is reset by each Format, SetText, Reserve
 * and Realloc call, and MessageBoxFormat, which formats a value and hands the result to the
 * installed presenter. The buffer tests compare the address returned by GetBuf before and after a
 * call to show when the array is reused and when it is replaced. The message-box test installs a
 * recording presenter and puts the previous one back before any assertion runs, so a failed ASSERT
 * cannot leave the recorder installed for later tests.
 */
#include "base/text/text_buf.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/system/message_box.h"

namespace ShareCode {
namespace {

// A fresh buffer holds 260 characters: 259 usable text characters plus the terminator. GetBytes is
// that count times sizeof(wchar_t).
TEST(CTextBufTest, CapacityFollowsTheLastText) {
    CTextBuf buf;
    EXPECT_EQ(buf.GetSize(), 260u);
    EXPECT_EQ(buf.GetMaxLength(), 259u);
    EXPECT_EQ(buf.GetBytes(), 260u * sizeof(wchar_t));
    EXPECT_STREQ(buf.GetBuf(), L"");

    const wchar_t* first = buf.GetBuf();
    buf.Format(L"%s", L"0123456789");
    EXPECT_EQ(buf.GetBuf(), first);  // 10 characters fit the first array
    // After formatting, the size shrinks to the text plus its terminator, so 10 characters give
    // 11.
    EXPECT_EQ(buf.GetSize(), 11u);
    EXPECT_STREQ(buf.GetBuf(), L"0123456789");

    buf.Format(L"%s", L"abcdefghij");  // 10 again: needs 11, only 10 usable
    const wchar_t* second = buf.GetBuf();
    // A new array was made, so the pointer held in first must not be read after this call.
    EXPECT_NE(second, first);
    EXPECT_EQ(buf.GetSize(), 11u);
    EXPECT_STREQ(buf.GetBuf(), L"abcdefghij");

    buf.Format(L"%s", L"123456789");  // 9 reuses it
    EXPECT_EQ(buf.GetBuf(), second);
    EXPECT_EQ(buf.GetSize(), 10u);
}

TEST(CTextBufTest, LongTextIsKeptWhole) {
    CTextBuf buf;
    const std::wstring longText(300, L'y');
    buf.Format(L"x%s", longText);
    // The 300 characters plus the "x" prefix give 301, plus the terminator 302, so text longer
    // than the default 260 is not cut.
    EXPECT_EQ(buf.GetSize(), 302u);
    EXPECT_EQ(std::wstring(buf.GetBuf()), L"x" + longText);
}

TEST(CTextBufTest, ReserveAndReallocBookkeeping) {
    CTextBuf buf(20);
    EXPECT_EQ(buf.GetSize(), 20u);
    buf.SetText(L"keep");
    EXPECT_EQ(buf.GetSize(), 5u);
    EXPECT_EQ(buf.Reserve(3), 5u);  // 4 >= 3: same array, text kept
    EXPECT_STREQ(buf.GetBuf(), L"keep");
    // Reserve returns the size it had before the call and always sets the size to the requested
    // count, even when it keeps the array.
    EXPECT_EQ(buf.GetSize(), 3u);
    EXPECT_EQ(buf.Reserve(50), 3u);  // new array, text gone
    EXPECT_STREQ(buf.GetBuf(), L"");
    EXPECT_EQ(buf.GetSize(), 50u);
    // Realloc returns the new array, which starts empty like the one Reserve made.
    EXPECT_STREQ(buf.Realloc(3), L"");
    EXPECT_EQ(buf.GetSize(), 3u);
}

TEST(CTextBufTest, ZeroCapacityStillHoldsTheTerminator) {
    CTextBuf buf(0);
    EXPECT_STREQ(buf.GetBuf(), L"");
    // Even a zero size yields an empty string rather than null. Only Free leaves GetBuf null, and
    // a later SetText allocates again.
    buf.Realloc(0);
    EXPECT_STREQ(buf.GetBuf(), L"");
    buf.Free();
    EXPECT_EQ(buf.GetBuf(), nullptr);
    buf.SetText(L"back");
    EXPECT_STREQ(buf.GetBuf(), L"back");
}

TEST(CTextBufTest, SetTextStoresPercentSignsAndStopsAtZero) {
    CTextBuf buf;
    // SetText stores text as given, so its percent signs are not read as a format.
    buf.SetText(L"50% done %s");
    EXPECT_STREQ(buf.GetBuf(), L"50% done %s");
    // The string holds five characters with a zero at index 2, and only "ab" before it is kept.
    buf.SetText(std::wstring(L"ab\0cd", 5));
    EXPECT_STREQ(buf.GetBuf(), L"ab");
    const uint32_t size = buf.GetSize();
    // Clear empties the text but keeps the current size.
    buf.Clear();
    EXPECT_STREQ(buf.GetBuf(), L"");
    EXPECT_EQ(buf.GetSize(), size);
}

struct ShownBox {
    MessageBoxOwner owner;
    std::wstring text;
    std::wstring caption;
    unsigned type;
};

// Records each Show call instead of displaying anything, so the test can read the owner, text,
// caption and type.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    void Show(MessageBoxOwner owner, const std::wstring& text, const std::wstring& caption,
              unsigned type) override {
        shown.push_back({owner, text, caption, type});
    }
    std::vector<ShownBox> shown;
};

TEST(MessageBoxFormatTest, FormatsTheValueAndIsAlwaysSystemModal) {
    RecordingPresenter presenter;
    // SetMessageBoxPresenter returns the presenter it replaces, which is restored right after the
    // two calls.
    IMessageBoxPresenter* previous = SetMessageBoxPresenter(&presenter);
    MessageBoxFormat(7, L"ErrorCode:%u", L"提示", 0x10, 42);
    MessageBoxFormat(0, L"%u%%", L"c", kMbSystemModal, 4000000000u);
    SetMessageBoxPresenter(previous);

    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[0].owner, 7u);
    EXPECT_EQ(presenter.shown[0].text, L"ErrorCode:42");
    EXPECT_EQ(presenter.shown[0].caption, L"提示");
    // The given type is combined with kMbSystemModal. Passing kMbSystemModal itself leaves the
    // type unchanged.
    EXPECT_EQ(presenter.shown[0].type, 0x10u | kMbSystemModal);
    EXPECT_EQ(presenter.shown[1].text, L"4000000000%");
    EXPECT_EQ(presenter.shown[1].type, kMbSystemModal);
}

}  // namespace
}  // namespace ShareCode
