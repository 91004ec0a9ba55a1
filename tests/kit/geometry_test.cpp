/*
 * Checks the kit point and rectangle helpers. Containment excludes the right and bottom edges, and
 * intersection and union treat empty rectangles as absent. Signed coordinates and wheel deltas
 * come back out of packed message parameters.
 */
#include "kit/core/geometry.h"

#include <gtest/gtest.h>

#include "tests/kit/kit_test_support.h"

namespace {

using kit::CPoint;
using kit::CRect;

TEST(Geometry, FarEdgesAreExclusive) {
    const CRect r(10, 20, 30, 40);
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_TRUE(r.PtInRect(CPoint(29, 39)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 39)));
    EXPECT_FALSE(r.PtInRect(CPoint(29, 40)));
    // With left and right both 5, this rectangle has zero width, so it contains no point at all.
    EXPECT_FALSE(CRect(5, 5, 5, 9).PtInRect(CPoint(5, 6)));
}

TEST(Geometry, IntersectionAndUnionIgnoreEmptyRects) {
    CRect r;
    EXPECT_TRUE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)));
    EXPECT_EQ(r, CRect(5, 5, 10, 10));
    // These two only touch at x = 10, and that column belongs to the second one alone, so they
    // don't overlap and the result is left null.
    EXPECT_FALSE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
    EXPECT_TRUE(r.IsRectNull());
    EXPECT_TRUE(r.UnionRect(CRect(), CRect(3, 4, 5, 6)));
    EXPECT_EQ(r, CRect(3, 4, 5, 6));
    EXPECT_EQ(CRect(0, 0, 2, 2) | CRect(5, 5, 6, 6), CRect(0, 0, 6, 6));
}

TEST(Geometry, MouseCoordinatesAreSigned) {
    const kit::LPARAM lp = kit::MAKELPARAM(-5, 300);
    EXPECT_EQ(CPoint::FromLParam(lp), CPoint(-5, 300));
    EXPECT_EQ(kit::GET_WHEEL_DELTA_WPARAM(kit::MAKEWPARAM(0, -120)), -120);
}

}  // namespace
