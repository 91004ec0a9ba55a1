// The invitation window widening for a long product name and following
// another window.

#include "mainui/invite/invite_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(InviteGeometry, WidensToTheLeftForLongNames) {
    const InviteRect laidOut{500, 300, 448, 98};
    struct Case {
        int nameWidth;
        InviteRect window;
    };
    const Case cases[] = {
        {300, {395, 300, 553, 98}},  // +105, right edge kept
        {195, {500, 300, 448, 98}},  // one pixel over the room: +0
        {196, {499, 300, 449, 98}}, {194, laidOut}, {0, laidOut},
    };
    for (const Case& c : cases) {
        const InviteRect fitted = InviteFitName(laidOut, c.nameWidth);
        EXPECT_EQ(fitted, c.window) << c.nameWidth;
        EXPECT_EQ(fitted.x + fitted.width, laidOut.x + laidOut.width) << c.nameWidth;
    }
}

TEST(InviteGeometry, FollowsTheBottomRightCorner) {
    struct Case {
        InviteRect followed;
        InviteRect window;
    };
    const Case cases[] = {
        {{100, 100, 1000, 700}, {630, 652, 448, 98}},
        {{0, 0, 870, 610}, {400, 462, 448, 98}},
        // A followed window smaller than this one: it hangs out to the left.
        {{-50, 20, 300, 100}, {-220, -28, 448, 98}},
    };
    for (const Case& c : cases) EXPECT_EQ(InviteFollow({7, 9, 448, 98}, c.followed), c.window);
}

}  // namespace
