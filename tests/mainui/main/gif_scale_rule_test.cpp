// The GIF size rule on its own: what each text does to the field and the
// setting, while typing and at focus loss, and the spin steps.

#include <gtest/gtest.h>

#include "mainui/main/gif_scale_rule.h"

namespace {

// One edit step: the field's text now (text), its text before (last) and whether the focus just
// left, with the expected outcome: the replacement text (none leaves the field as typed), whether
// typing ends, the new setting (none keeps the old one) and the text kept as the next last.
struct EditCase {
    const char* what;
    std::wstring text;
    std::wstring last;
    bool focusLost;
    std::optional<std::wstring> newText;
    bool killFocus;
    std::optional<int> value;
    std::wstring accepted;
};

TEST(GifScaleRule, EachTextGivesItsFieldAndSetting) {
    const std::vector<EditCase> cases{
        {"one digit stays in the field only", L"5", L"30", false, {}, false, {}, L"5"},
        {"one digit at focus loss becomes 10", L"5", L"5", true, L"10", false, 10, L"10"},
        {"two valid digits are taken at once", L"45", L"4", false, {}, false, 45, L"45"},
        {"third digit clamps to 100 and ends typing", L"150", L"15", false, L"100", true, 100, L"100"},
        {"leading zeros clamp to 10", L"007", L"00", false, L"10", true, 10, L"10"},
        {"100 stays", L"100", L"10", false, {}, true, 100, L"100"},
        {"a fraction brings the last text back", L"1.5", L"30", false, L"30", false, {}, L"30"},
        {"a minus sign means the smallest", L"-5", L"30", false, L"10", true, 10, L"10"},
        {"empty while typing waits", L"", L"3", false, {}, false, {}, L""},
        {"empty at focus loss becomes 10", L"", L"", true, L"10", false, 10, L"10"},
        {"valid text at focus loss is kept", L"64", L"64", true, {}, false, 64, L"64"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        // For example, "150" after "15" expects the field rewritten to "100", focus dropped and
        // setting 100, while "1.5" expects the last text "30" back and no setting.
        const GifScaleEdit edit = ApplyGifScaleEdit(c.text, c.last, c.focusLost);
        EXPECT_EQ(edit.newText, c.newText);
        EXPECT_EQ(edit.killFocus, c.killFocus);
        EXPECT_EQ(edit.value, c.value);
        EXPECT_EQ(edit.accepted, c.accepted);
        // Checked for every case, not only those listed: any value the rule gives stays within
        // kGifScaleMin..kGifScaleMax.
        if (edit.value) {
            EXPECT_GE(*edit.value, kGifScaleMin);
            EXPECT_LE(*edit.value, kGifScaleMax);
        }
    }
}

TEST(GifScaleRule, ParsingAndSpinStayInsideTheLimits) {
    EXPECT_EQ(ParseGifScale(L"10"), 10);
    EXPECT_EQ(ParseGifScale(L"100"), 100);
    // "0100" reads as 100 yet is expected to parse to nothing.
    for (const wchar_t* bad : {L"9", L"101", L"", L"1.5", L"-10", L"abc", L"0100"}) {
        // The wide literal is narrowed one char per wchar_t, which keeps these ASCII texts
        // readable in the trace.
        SCOPED_TRACE(std::string(bad, bad + wcslen(bad)));
        EXPECT_EQ(ParseGifScale(bad), std::nullopt);
    }
    // Steps stop at the limits rather than wrap, and the Can* checks report false exactly where a
    // step would not move.
    EXPECT_EQ(StepGifScale(99, +1), 100);
    EXPECT_EQ(StepGifScale(100, +1), 100);
    EXPECT_EQ(StepGifScale(11, -1), 10);
    EXPECT_EQ(StepGifScale(10, -1), 10);
    EXPECT_FALSE(CanGrowGifScale(100));
    EXPECT_TRUE(CanGrowGifScale(99));
    EXPECT_FALSE(CanShrinkGifScale(10));
    EXPECT_TRUE(CanShrinkGifScale(11));
}

}  // namespace
