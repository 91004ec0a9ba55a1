#pragma once

// The frames of the tray icon's animation. The icons from the start frame
// to the last one are shown in turn, one per timer tick; the icons before
// the start frame are still pictures (the default icon among them). The
// animation only runs when there are at least two frames to cycle (icon
// count > start frame + 1); stopping shows the default icon again.
//
// The timer and the icon are reached through TrayAnimationHost so the
// frame logic runs on a fake clock in tests.

class TrayAnimationHost {
public:
    virtual ~TrayAnimationHost() = default;
    virtual void StartFrameTimer(int intervalMs) = 0;
    virtual void StopFrameTimer() = 0;
    virtual void ShowIcon(int index) = 0;
};

class TrayAnimation {
public:
    // The host is not owned and must outlive this object.
    TrayAnimation(TrayAnimationHost& host, int iconCount, int startFrame = 1, int intervalMs = 200,
                  int defaultIndex = 0);

    // False (nothing started) when there are too few icons. Nothing is
    // shown until the first tick.
    bool Start();
    // The timer's tick: shows the next frame.
    void NextFrame();
    void Stop();

    bool IsAnimating() const { return animating_; }
    int DefaultIndex() const { return defaultIndex_; }

private:
    TrayAnimationHost& host_;
    int iconCount_;
    int startFrame_;
    int intervalMs_;
    int defaultIndex_;
    int frame_ = 0;
    bool animating_ = false;
};
