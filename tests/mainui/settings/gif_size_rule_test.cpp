// The GIF size edit's rule as a table: what each change or focus loss does
// to the text, the focus, the value stored and the spin buttons. The
// windows that have the edit run gif_size_cases.h through real keys.

#include "mainui/settings/gif_size_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/utf.h"

namespace {

// One row of the table: the event, the text after the change and before it, then the rule's
// answer; newText is the text written back (nullopt leaves the typed text), stored is the pixscale
// saved (nullopt saves nothing), and shown is the value the spin buttons take.
struct Case {
    const char* what;
    GifSizeEvent event;
    std::wstring text;
    std::wstring previous;
    std::optional<std::wstring> newText;
    bool killFocus;
    bool caretToEnd;
    std::optional<int32_t> stored;
    int32_t shown;
};

TEST(GifSizeRule, EachTextGivesItsStep) {
    using E = GifSizeEvent;
    // Read a row as a trace: "150" after "15" is above 100, so the text becomes "100", focus
    // leaves the edit and 100 is stored; "5." after "5" restores "5" with the caret at its end,
    // yet stores nothing because 5 is below 10.
    const Case cases[] = {
        // A half-typed value stays text: nothing below 10 is ever stored.
        {"one digit", E::Change, L"5", L"30", std::nullopt, false, false, std::nullopt, 5},
        {"two digits", E::Change, L"55", L"5", std::nullopt, false, false, 55, 55},
        {"emptied", E::Change, L"", L"30", std::nullopt, false, false, std::nullopt, 0},
        {"third digit above", E::Change, L"150", L"15", L"100", true, false, 100, 100},
        {"third digit in range", E::Change, L"100", L"10", std::nullopt, true, false, 100, 100},
        {"third digit below", E::Change, L"007", L"00", L"10", true, false, 10, 10},
        {"letters pasted", E::Change, L"abc", L"30", L"10", true, false, 10, 10},
        {"a dot", E::Change, L"1.5", L"30", L"30", false, true, 30, 30},
        {"a dot after a half value", E::Change, L"5.", L"5", L"5", false, true, std::nullopt, 5},
        {"a minus", E::Change, L"-", L"30", L"10", true, false, 10, 10},
        {"focus loss below", E::FocusLoss, L"5", L"5", L"10", false, false, 10, 10},
        {"focus loss empty", E::FocusLoss, L"", L"", L"10", false, false, 10, 10},
        {"focus loss in range", E::FocusLoss, L"75", L"75", std::nullopt, false, false, 75, 75},
        {"focus loss leading zero", E::FocusLoss, L"050", L"050", L"50", false, false, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GifSizeStep step = GifSizeRule(c.event, c.text, c.previous);
        EXPECT_EQ(step.text, c.newText);
        EXPECT_EQ(step.killFocus, c.killFocus);
        EXPECT_EQ(step.caretToEnd, c.caretToEnd);
        EXPECT_EQ(step.pixscale, c.stored);
        EXPECT_EQ(step.shown, c.shown);
        // The text the edit remembers as its previous one is the text written back, or the typed
        // text when the rule writes nothing.
        EXPECT_EQ(step.remembered, step.text.value_or(c.text));
    }
}

TEST(GifSizeRule, SpinStaysWithinTenToAHundred) {
    EXPECT_EQ(GifSizeSpin(99, 1), 100);
    EXPECT_EQ(GifSizeSpin(100, 1), 100);
    EXPECT_EQ(GifSizeSpin(11, -1), 10);
    EXPECT_EQ(GifSizeSpin(5, -1), 10);
    // A value below the range goes to 10 whichever way the spin turns, so 5 up gives 10, not 6.
    EXPECT_EQ(GifSizeSpin(5, 1), 10);
    EXPECT_TRUE(GifSpinCanGrow(99));
    EXPECT_FALSE(GifSpinCanGrow(100));
    EXPECT_TRUE(GifSpinCanShrink(11));
    EXPECT_FALSE(GifSpinCanShrink(10));
}

}  // namespace
