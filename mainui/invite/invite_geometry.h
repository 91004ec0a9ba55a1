#pragma once

// The invitation window's geometry: it widens to the left for a long
// product name and keeps near the bottom-right corner of the window it
// follows.
//
//   name 300 px wide, window 448 wide at x 500 -> x 395, width 553
//   following 1000 x 700 at (100, 100), window 448 x 98 -> (630, 652)

struct InviteRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const InviteRect&) const = default;
};

inline constexpr int kInviteNameRoom = 194;

// The window after measuring the product name: names up to
// kInviteNameRoom pixels leave it as laid out, wider ones grow it to the
// left by (name width - 195) keeping its right edge.
InviteRect InviteFitName(const InviteRect& window, int nameWidth);

// The window moved (size unchanged) next to the followed window's
// bottom-right corner.
InviteRect InviteFollow(const InviteRect& window, const InviteRect& followed);
