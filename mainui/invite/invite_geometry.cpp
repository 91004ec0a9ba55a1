/*
 * Pure rectangle arithmetic for the invitation window: fitting the product name and placing it
 * near a followed window's corner.
 */
#include "mainui/invite/invite_geometry.h"

InviteRect InviteFitName(const InviteRect& window, int nameWidth) {
    if (nameWidth <= kInviteNameRoom) return window;
    // Grows by one less than the overflow past kInviteNameRoom: a 300 px name grows by 105.
    const int grow = nameWidth - (kInviteNameRoom + 1);
    return {window.x - grow, window.y, window.width + grow, window.height};
}

InviteRect InviteFollow(const InviteRect& window, const InviteRect& followed) {
    return {followed.x + followed.width - window.width - 22,
            followed.y + followed.height - window.height - 50, window.width, window.height};
}
