// The floating window's start position and its sliding at the desktop's
// edges, run tick by tick.

#include "mainui/floating/flow_dock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kWidth = 178;

// Runs the docking timer until the window stops moving; returns the left
// edges after each tick that moved it.
std::vector<int> Slide(const FlowBounds& bounds, int left, bool cursorOver) {
    std::vector<int> path;
    for (int tick = 0; tick < 1000; ++tick) {
        const int next = FlowDockStep(bounds, left, kWidth, cursorOver);
        if (next == left) break;
        left = next;
        path.push_back(left);
    }
    return path;
}

TEST(FlowDock, StartsNearTheFirstMonitorsTopRightCorner) {
    const std::vector<FlowWorkArea> one = {{0, 0, 1920, 1040}};
    EXPECT_EQ(FlowStartPosition(one, kWidth), (FlowPoint{1732, 60}));

    // A second monitor to the left: still the first monitor's corner, but
    // the bounds reach over both.
    const std::vector<FlowWorkArea> two = {{0, 30, 1920, 1080}, {-1280, 0, 0, 1024}};
    EXPECT_EQ(FlowStartPosition(two, kWidth), (FlowPoint{1732, 90}));
    const FlowBounds bounds = FlowDesktopBounds(two);
    EXPECT_EQ(bounds.left, -1280);
    EXPECT_EQ(bounds.right, 1920);

    EXPECT_EQ(FlowStartPosition({}, kWidth), (FlowPoint{0, 0}));
}

TEST(FlowDock, BoundsAlwaysIncludeTheOrigin) {
    const FlowBounds bounds = FlowDesktopBounds({{100, 0, 900, 600}});
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.right, 900);
}

TEST(FlowDock, SlidesAtTheEdges) {
    const FlowBounds one = FlowDesktopBounds({{0, 0, 1920, 1040}});
    struct Case {
        const char* what;
        int left;
        bool cursorOver;
        std::vector<int> path;
    };
    const Case cases[] = {
        {"start position is not docked", 1732, false, {}},
        {"start position, cursor over it", 1732, true, {}},
        {"dragged right, cursor away: hides to 10 px", 1900, false, {1905, 1910}},
        {"hidden at right, cursor over: back fully",
         1910,
         true,
         {1905, 1900, 1895, 1890, 1885, 1880, 1875, 1870, 1865, 1860, 1855, 1850,
          1845, 1840, 1835, 1830, 1825, 1820, 1815, 1810, 1805, 1800, 1795, 1790,
          1785, 1780, 1775, 1770, 1765, 1760, 1755, 1750, 1745, 1742}},
        {"just inside the right band snaps out", 1733, false,
         [] {
             std::vector<int> p;
             for (int x = 1738; x < 1910; x += 5) p.push_back(x);
             p.push_back(1910);
             return p;
         }()},
        {"dragged left, cursor away: 10 px stay", 10, false,
         [] {
             std::vector<int> p;
             for (int x = 5; x > -168; x -= 5) p.push_back(x);
             p.push_back(-168);
             return p;
         }()},
        {"hidden at left, cursor over: snaps onto 0", -3, true, {0}},
        {"in the middle: left alone", 800, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Slide(one, c.left, c.cursorOver), c.path) << c.what;
}

TEST(FlowDock, LeftEdgeOfAMonitorLeftOfTheOrigin) {
    const FlowBounds bounds = FlowDesktopBounds({{0, 0, 1920, 1040}, {-1280, 0, 0, 1024}});
    const std::vector<int> path = Slide(bounds, -1270, false);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), -1280 + 10 - kWidth);
    EXPECT_EQ(Slide(bounds, path.back(), true).back(), -1280);
    // The seam between the monitors is not an edge.
    EXPECT_TRUE(Slide(bounds, -50, false).empty());
}

}  // namespace
