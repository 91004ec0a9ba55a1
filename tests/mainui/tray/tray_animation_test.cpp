// The tray icon's animation frames, ticked by a fake clock.

#include "mainui/tray/tray_animation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A timer that fires when the test advances its clock; records every icon
// shown.
class FakeClockHost : public TrayAnimationHost {
public:
    // The first tick falls one interval after the start, and each call counts in `starts`, so a
    // repeated start would show there.
    void StartFrameTimer(int intervalMs) override {
        ++starts;
        interval = intervalMs;
        running = true;
        nextTick = now + intervalMs;
    }
    void StopFrameTimer() override { running = false; }
    void ShowIcon(int index) override { shown.push_back(index); }

    // Fires every tick that is due up to and including now + ms, each one interval after the last;
    // with 200 ms ticks, 1000 ms fires at 200, 400, 600, 800 and 1000.
    void Advance(TrayAnimation& animation, int ms) {
        const int until = now + ms;
        while (running && nextTick <= until) {
            now = nextTick;
            nextTick += interval;
            animation.NextFrame();
        }
        // The clock ends at the target even when the timer has stopped, so a later start counts
        // its first interval from there.
        now = until;
    }

    int now = 0;
    int nextTick = 0;
    int interval = 0;
    int starts = 0;
    bool running = false;
    std::vector<int> shown;
};

TEST(TrayAnimation, CyclesFromTheStartFrameOnEveryTick) {
    struct Case {
        const char* what;
        int icons;
        int startFrame;
        int ms;
        std::vector<int> shown;
    };
    // Frames cycle from the start frame to the last icon: 3 icons from 1 alternate between 1 and 2
    // over five ticks in 1000 ms, and starting alone shows nothing before the first tick.
    const Case cases[] = {
        {"3 icons from 1", 3, 1, 1000, {1, 2, 1, 2, 1}},
        {"4 icons from 2", 4, 2, 800, {2, 3, 2, 3}},
        {"5 icons from 0", 5, 0, 1400, {0, 1, 2, 3, 4, 0, 1}},
        {"less than one interval: nothing yet", 3, 1, 199, {}},
    };
    for (const Case& c : cases) {
        FakeClockHost host;
        TrayAnimation animation(host, c.icons, c.startFrame);
        ASSERT_TRUE(animation.Start()) << c.what;
        EXPECT_EQ(host.interval, 200) << c.what;
        host.Advance(animation, c.ms);
        EXPECT_EQ(host.shown, c.shown) << c.what;
    }
}

TEST(TrayAnimation, TooFewIconsDoNotStart) {
    struct Case {
        int icons;
        int startFrame;
    };
    // Each case leaves fewer than two frames between the start frame and the last icon.
    for (const Case c : {Case{2, 1}, Case{1, 1}, Case{0, 1}, Case{3, 2}}) {
        FakeClockHost host;
        TrayAnimation animation(host, c.icons, c.startFrame);
        EXPECT_FALSE(animation.Start()) << c.icons << " icons from " << c.startFrame;
        EXPECT_EQ(host.starts, 0);
        host.Advance(animation, 1000);
        EXPECT_TRUE(host.shown.empty());
    }
}

TEST(TrayAnimation, StopShowsTheDefaultIconAndStopsTicking) {
    FakeClockHost host;
    // Interval 100 and still icon 2: three ticks show 1, 2 and 1, and Stop adds the still icon 2.
    TrayAnimation animation(host, 3, 1, 100, 2);
    ASSERT_TRUE(animation.Start());
    host.Advance(animation, 300);
    animation.Stop();
    EXPECT_FALSE(animation.IsAnimating());
    EXPECT_FALSE(host.running);
    host.Advance(animation, 1000);
    EXPECT_EQ(host.shown, (std::vector<int>{1, 2, 1, 2}));

    // Started again it begins at the start frame, not where it stopped.
    ASSERT_TRUE(animation.Start());
    host.Advance(animation, 100);
    EXPECT_EQ(host.shown.back(), 1);
    EXPECT_EQ(host.starts, 2);
}

TEST(TrayAnimation, RestartWhileRunningKeepsOneTimer) {
    FakeClockHost host;
    TrayAnimation animation(host, 3, 1);
    ASSERT_TRUE(animation.Start());
    host.Advance(animation, 200);
    // The second Start reuses the running timer yet resets the frame, so the next tick shows 1
    // again rather than 2.
    ASSERT_TRUE(animation.Start());
    EXPECT_EQ(host.starts, 1);
    host.Advance(animation, 200);
    EXPECT_EQ(host.shown, (std::vector<int>{1, 1}));
}

TEST(TrayAnimation, DefaultIndexOutsideTheIconsFallsBackToTheFirst) {
    FakeClockHost host;
    TrayAnimation animation(host, 2, 1, 200, 5);
    EXPECT_EQ(animation.DefaultIndex(), 0);
    animation.Stop();
    EXPECT_EQ(host.shown, (std::vector<int>{0}));

    FakeClockHost none;
    // With no icons, Stop has nothing to show.
    TrayAnimation empty(none, 0);
    empty.Stop();
    EXPECT_TRUE(none.shown.empty());
}

}  // namespace
