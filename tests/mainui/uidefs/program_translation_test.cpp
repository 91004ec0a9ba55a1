// The program's translation: the English packs answer the core's Tr() (with
// or without an application) and the application's layout texts.

#include "mainui/uidefs/program_translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "app/formats/supported_formats.h"
#include "app/intake/intake_texts.h"
#include "app/lang/tr.h"
#include "app/rows/failure_reason.h"
#include "app/settings/out_param_manager.h"
#include "base/text/string_helpers.h"
#include "kit/app/application.h"
#include "platform/utf.h"

// Declares the program's own embedded resources; each ProgramTranslation below is built from their
// address, and the layout test also loads its provider from them.
KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

// Texts of the core's jobs, as batch_run and the file list show them.
const struct {
    // The source field is the exact text that code passes to Tr(), and the english field is what
    // Tr() must return while a translation is loaded.
    const wchar_t* source;
    const wchar_t* english;
} kCoreTexts[] = {
    {L"错误信息：", L"Error Message: "},
    {L"未知错误", L"Unknown error"},
    {L"%s，不支持该文件格式", L"%s: this file format is not supported"},
    {L"无法创建输出文件", L"The output file could not be created"},
};

// The translation lives only in the inner block. The check after the block shows that destroying
// it takes Tr() back to returning its input unchanged.
TEST(ProgramTranslationTest, ToolsWithoutWindowsTranslateCodeTexts) {
    {
        const ProgramTranslation translation(&FhResources());
        EXPECT_TRUE(translation.Loaded());
        EXPECT_EQ(translation.Manager().GetLanguage(), L"en");
        for (const auto& text : kCoreTexts) EXPECT_EQ(Tr(text.source), text.english);
        // Workers translate their error texts on their own threads.
        std::wstring fromWorker;
        // Tr() is called on a separate thread. The join before the check makes the worker's write
        // to fromWorker visible here.
        std::thread([&] { fromWorker = Tr(L"未知"); }).join();
        EXPECT_EQ(fromWorker, L"Unknown");
        // A text of the global pack.
        EXPECT_EQ(Tr(L"刷新"), L"Refresh");
    }
    // Once the translation is destroyed, the same source text comes back untranslated.
    EXPECT_EQ(Tr(L"未知错误"), L"未知错误");
}

// The provider is added before the translation is built, as at start-up. The count is read after
// that, so the translation must leave the number of providers unchanged and add none of its own.
TEST(ProgramTranslationTest, TheApplicationAnswersLayoutTexts) {
    // As at start-up: the program's provider first, then the translation.
    kit::SApplication app(nullptr, &FhResources(), L"MainClsTest");
    auto provider = kit::CreateResProvider(kit::RES_PE);
    ASSERT_TRUE(provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0));
    app.AddResProvider(provider, L"uidef:xml_init");
    const size_t providers = app.GetResProviderCount();
    {
        const ProgramTranslation translation(&FhResources());
        EXPECT_TRUE(translation.Loaded());
        // While the translation lives, its manager is the application's translator. After the
        // block the translator is null again.
        ASSERT_EQ(app.GetTranslator(), &translation.Manager());
        // The second argument of tr is the context. It is empty for a layout text and "menu" for a
        // text of the global menu pack.
        EXPECT_EQ(app.tr(L"确定", L""), L"OK");                // a layout text
        EXPECT_EQ(app.tr(L"关于我们", L"menu"), L"About Us");  // a global menu text
        EXPECT_EQ(Tr(L"未知错误"), L"Unknown error");
        EXPECT_EQ(app.GetResProviderCount(), providers);
    }
    EXPECT_EQ(app.GetTranslator(), nullptr);
    EXPECT_EQ(Tr(L"未知错误"), L"未知错误");
}

// Returns true when any character falls in U+3000–U+9FFF, U+F900–U+FAFF or U+FF00–U+FFEF. A hit
// shows that a source text passed through untranslated.
bool HasCjk(const std::wstring& text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) {
        return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
               (c >= 0xFF00 && c <= 0xFFEF);
    });
}

TEST(ProgramTranslationTest, EveryFailureReasonReadsInEnglishWithOnePrefix) {
    const ProgramTranslation translation(&FhResources());
    ASSERT_TRUE(translation.Loaded());
    // Walks every FailureReason from value 0 up to Stopped, so Stopped is taken as the highest
    // value and the values in between as contiguous.
    for (int i = 0; i <= static_cast<int>(FailureReason::Stopped); ++i) {
        const std::wstring text = FailureReasonText(static_cast<FailureReason>(i));
        SCOPED_TRACE(platform::WideToUtf8(text));
        EXPECT_FALSE(HasCjk(text));
        // rfind with position 0 can only match at the start, so the result is 0 exactly when the
        // text begins with the prefix. For example, "Error Message: Insufficient disk space."
        // gives 0.
        EXPECT_EQ(text.rfind(L"Error Message: ", 0), 0u);
        EXPECT_FALSE(HasCjk(ReasonWords(static_cast<FailureReason>(i))));
    }
    EXPECT_EQ(FailureReasonText(FailureReason::DiskFull),
              L"Error Message: Insufficient disk space.");
    EXPECT_EQ(FailureReasonText(FailureReason::GifFailed), L"Error Message: Gif compress error.");
    EXPECT_EQ(FailureReasonText(FailureReason::Stopped), L"Error Message: stopped by the user");
    // These texts come from the intake and folder code rather than FailureReasonText. Each must be
    // non-empty, free of CJK and on one line.
    std::vector<std::wstring> verdicts = {FolderUnreadableReason(EACCES),
                                          OtherPageReason(kSessionVideo),
                                          OtherPageReason(kSessionGif)};
    for (const IntakeVerdict verdict : {IntakeVerdict::Missing, IntakeVerdict::TooLong,
                                        IntakeVerdict::WrongType, IntakeVerdict::Duplicate}) {
        verdicts.push_back(TurnedAwayReason(IntakeOutcome{verdict, nullptr}));
    }
    for (const std::wstring& text : verdicts) {
        SCOPED_TRACE(platform::WideToUtf8(text));
        EXPECT_FALSE(text.empty());
        EXPECT_FALSE(HasCjk(text));
        EXPECT_EQ(text.find(L'\n'), std::wstring::npos);
    }
}

// The types a picker label names: the list in its last parentheses.
std::vector<std::wstring> NamedPatterns(const std::wstring& label) {
    // Uses the last "(" and the last ")". For "QLV video files (*.qlv)" the result is the text
    // "*.qlv". If either bracket is missing, or ")" comes before "(", the label names nothing.
    const size_t open = label.rfind(L'(');
    const size_t close = label.rfind(L')');
    if (open == std::wstring::npos || close == std::wstring::npos || close < open) return {};
    std::wstring inside = label.substr(open + 1, close - open - 1);
    // Commas become semicolons, so a label that lists types with commas splits on the same
    // separator as the pattern column.
    std::replace(inside.begin(), inside.end(), L',', L';');
    std::vector<std::wstring> named;
    ShareCode::SplitBySeparator(inside, L";", named, false);
    return named;
}

TEST(ProgramTranslationTest, PickerFiltersAreEnglishAndNameEachTypeOnce) {
    const ProgramTranslation translation(&FhResources());
    ASSERT_TRUE(translation.Loaded());
    OpenFilterList video;
    OpenFilterList gif;
    // Both calls share count, and its value is never checked.
    size_t count = 0;
    GetVideoOpenFilters(video, count);
    GetGifOpenFilters(gif, count);
    for (const OpenFilterList& list : {video, gif}) {
        // Translation may change only the labels. The size check and the later patterns check hold
        // the list length, order and pattern column fixed.
        const OpenFilterList shown = TranslatedOpenFilters(list);
        ASSERT_EQ(shown.size(), list.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto& [label, patterns] = shown[i];
            SCOPED_TRACE(label);
            EXPECT_EQ(patterns, list[i].second);
            EXPECT_FALSE(HasCjk(label));
            EXPECT_EQ(label.find(L"Unkown"), std::wstring::npos);
            // The expected list is the sorted, de-duplicated patterns. The named list is sorted
            // but not de-duplicated, so a label that names one type twice fails the equality, as
            // does a label that leaves a type out.
            std::vector<std::wstring> expected;
            ShareCode::SplitBySeparator(patterns, L";", expected, false);
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            std::vector<std::wstring> named = NamedPatterns(label);
            std::sort(named.begin(), named.end());
            EXPECT_EQ(named, expected);
        }
    }
    // Entry 1 of the video list is the QLV entry, and its whole translated label is checked.
    EXPECT_EQ(TranslatedOpenFilters(video)[1].first, L"QLV video files (*.qlv)");
}

}  // namespace
