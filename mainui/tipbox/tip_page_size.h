#pragma once

// The hyperlink tip box's pages and their window sizes. A page that is not
// one of the box's templates has no size: the box refuses it rather than
// showing an empty page.
//
//   page 3, line 250 px wide -> 334 x 182
//   page 3, line 400 px wide -> 440 x 182 (line + 40)

#include <optional>

struct TipBoxSize {
    int width = 0;
    int height = 0;

    bool operator==(const TipBoxSize&) const = default;
};

inline constexpr int kTipBoxAboutPage = 5;
inline constexpr int kTipBoxLineRoom = 300;

// The laid-out size of a page; none for a page the box does not have.
std::optional<TipBoxSize> TipBoxPageSize(int page);

// Where the page sits in the box's "tab_page" (the templates in order: 0
// to 5, then 8); none for a page the box does not have.
std::optional<int> TipBoxPagePosition(int page);

// The size once the first line is measured: on every page but "about" a
// line wider than kTipBoxLineRoom makes the box (line + 40) x 182.
std::optional<TipBoxSize> TipBoxSizeForLine(int page, int line1Width);
