// The hyperlink tip box's size by page and by the first line's width.

#include "mainui/tipbox/tip_page_size.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(TipBoxSize, ByPageAndLineWidth) {
    struct Case {
        int page;
        int lineWidth;
        std::optional<TipBoxSize> size;
    };
    const Case cases[] = {
        {0, 0, TipBoxSize{374, 251}},
        {1, 0, TipBoxSize{374, 251}},
        {2, 0, TipBoxSize{334, 182}},
        {3, 250, TipBoxSize{334, 182}},
        {3, 300, TipBoxSize{334, 182}},
        {3, 301, TipBoxSize{341, 182}},
        {3, 400, TipBoxSize{440, 182}},
        {4, 0, TipBoxSize{334, 206}},
        {4, 400, TipBoxSize{440, 182}},
        {8, 500, TipBoxSize{540, 182}},
        // The about page's lines are link targets: never widened.
        {5, 0, TipBoxSize{455, 272}},
        {5, 900, TipBoxSize{455, 272}},
        // Pages the box does not have.
        {6, 0, std::nullopt},
        {7, 400, std::nullopt},
        {-1, 0, std::nullopt},
        {9, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TipBoxSizeForLine(c.page, c.lineWidth), c.size)
            << "page " << c.page << " line " << c.lineWidth;
}

}  // namespace
