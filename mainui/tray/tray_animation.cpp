/*
 * Cycles tray icon frames on a timer owned by the host. Start arms the timer. Each tick shows
 * frame_ and advances it, wrapping back to the start frame. Stop disarms the timer and shows the
 * default icon.
 */
#include "mainui/tray/tray_animation.h"

#include <algorithm>

TrayAnimation::TrayAnimation(TrayAnimationHost& host, int iconCount, int startFrame, int intervalMs,
                             int defaultIndex)
    : host_(host),
      iconCount_(std::max(iconCount, 0)),
      // A negative start frame would index before the first icon.
      startFrame_(std::max(startFrame, 0)),
      intervalMs_(intervalMs),
      defaultIndex_(defaultIndex >= 0 && defaultIndex < iconCount_ ? defaultIndex : 0) {}

bool TrayAnimation::Start() {
    // With three icons and start frame 1, 3 > 2 so it runs, showing 1, 2, 1, 2, ...; two icons are
    // refused.
    if (iconCount_ <= startFrame_ + 1) return false;
    frame_ = startFrame_;
    // A second Start rewinds the frame without arming a second timer.
    if (!animating_) host_.StartFrameTimer(intervalMs_);
    animating_ = true;
    return true;
}

void TrayAnimation::NextFrame() {
    if (!animating_) return;
    if (frame_ >= iconCount_) frame_ = startFrame_;
    host_.ShowIcon(frame_);
    ++frame_;
}

void TrayAnimation::Stop() {
    frame_ = 0;
    if (animating_) {
        host_.StopFrameTimer();
        animating_ = false;
    }
    if (iconCount_ > 0) host_.ShowIcon(defaultIndex_);
}
