/*
 * Holds the page templates with their 100 % sizes in a fixed table, searched linearly. Its order
 * is the tab order, so an entry's index is its tab position. Pages 6 and 7 are absent, which puts
 * page 8 at position 6.
 */
#include "mainui/tipbox/tip_page_size.h"

#include <iterator>

namespace {

struct PageSize {
    int page;
    TipBoxSize size;
};

constexpr PageSize kPages[] = {
    {0, {374, 251}}, {1, {374, 251}}, {2, {334, 182}}, {3, {334, 182}},
    {4, {334, 206}}, {5, {455, 272}}, {8, {350, 271}},
};

}  // namespace

std::optional<TipBoxSize> TipBoxPageSize(int page) {
    for (const PageSize& entry : kPages)
        if (entry.page == page) return entry.size;
    return std::nullopt;
}

std::optional<int> TipBoxPagePosition(int page) {
    for (size_t i = 0; i < std::size(kPages); ++i)
        if (kPages[i].page == page) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<TipBoxSize> TipBoxSizeForLine(int page, int line1Width) {
    std::optional<TipBoxSize> size = TipBoxPageSize(page);
    if (size && page != kTipBoxAboutPage && line1Width > kTipBoxLineRoom)
        size = TipBoxSize{line1Width + 40, 182};
    return size;
}
