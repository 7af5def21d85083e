// The fallback frame clock: quiet while display refreshes arrive, ticking at its rate when they stall.
#include "KitTestSupport.h"

#include "ui_kit/ui/FrameWatchdog.h"

using atrium5::ui::FrameWatchdog;

namespace
{
class FrameWatchdogTest : public ::testing::Test
{
protected:
    FrameWatchdogTest()
    {
        watchdog.clock = [this] { return now; };
        watchdog.onFrame = [this] (float dt) { frames.push_back (dt); };
    }

    /** Advances the clock in timer periods of 33 ms, stamping a primary frame when asked. */
    void run (double seconds, bool primaryFrames)
    {
        const auto end = now + seconds;

        while (now < end - 1e-9)
        {
            now += 0.033;

            if (primaryFrames)
                watchdog.lastPrimaryFrame = now;

            watchdog.timerCallback();
        }
    }

    double now = 100.0;
    std::vector<float> frames;
    FrameWatchdog watchdog;
};
}

TEST_F (FrameWatchdogTest, StaysQuietWhilePrimaryFramesFlow)
{
    for (int i = 0; i < 200; ++i)
    {
        now += 0.016;
        watchdog.lastPrimaryFrame = now;

        if (i % 2 == 0)
            watchdog.timerCallback();
    }

    EXPECT_TRUE (frames.empty());
    EXPECT_EQ (watchdog.tickCount, 0);
}

// The showing test of a top-level window is a round trip to the X server: it is asked only once
// the primary frames have stalled, so a hidden owner is still noticed before any fallback frame.
TEST_F (FrameWatchdogTest, AsksWhetherItsOwnerShowsOnlyOnceFramesStall)
{
    int asked = 0;
    auto showing = true;
    watchdog.isActive = [&] { ++asked; return showing; };

    run (2.0, true);
    EXPECT_LE (asked, 1) << "while primary frames flow";

    showing = false;
    run (1.0, false);
    EXPECT_TRUE (frames.empty()) << "a hidden owner gets no fallback frames";
    EXPECT_GT (asked, 1);
}

TEST_F (FrameWatchdogTest, TakesOverAfterTheStallTimeAndHandsBackWhenFramesReturn)
{
    watchdog.lastPrimaryFrame = now;
    watchdog.timerCallback(); // arms
    now += 0.249;
    watchdog.timerCallback();
    EXPECT_TRUE (frames.empty());

    now += 0.001; // 0.25 s after the last primary frame
    watchdog.timerCallback();
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_NEAR (frames[0], 1000.0f / 30.0f, 1e-3f);

    now += 0.040;
    watchdog.timerCallback();
    ASSERT_EQ (frames.size(), 2u);
    EXPECT_NEAR (frames[1], 40.0f, 1e-3f); // the real interval

    now += 5.0; // a timer call late by seconds
    watchdog.timerCallback();
    EXPECT_FLOAT_EQ (frames.back(), 100.0f);

    run (0.5, true); // the display refresh resumes
    const auto ticksWhenResumed = frames.size();
    run (0.2, true);
    EXPECT_EQ (frames.size(), ticksWhenResumed);
    EXPECT_LT (watchdog.lastTick, 0.0);

    run (0.3, false); // a new stall starts again from the nominal frame time
    ASSERT_GT (frames.size(), ticksWhenResumed);
    EXPECT_NEAR (frames[ticksWhenResumed], 1000.0f / 30.0f, 1e-3f);
}

TEST_F (FrameWatchdogTest, WaitsAFullStallAfterBecomingActive)
{
    bool active = false;
    watchdog.isActive = [&] { return active; };

    run (1.0, false);
    EXPECT_TRUE (frames.empty());
    EXPECT_LT (watchdog.armedSince, 0.0);

    active = true;
    watchdog.timerCallback(); // arms now, with no primary frame ever seen
    const auto armedAt = now;
    now += 0.24;
    watchdog.timerCallback();
    EXPECT_TRUE (frames.empty());

    now = armedAt + 0.25;
    watchdog.timerCallback();
    EXPECT_EQ (frames.size(), 1u);
    EXPECT_EQ (watchdog.tickCount, 1);
}

TEST_F (FrameWatchdogTest, TheFallbackRateSetsTheFirstFrameTime)
{
    watchdog.fps = 0; // guarded against: counts as 1
    now += 1.0;
    watchdog.timerCallback();
    now += 0.3;
    watchdog.timerCallback();
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_FLOAT_EQ (frames[0], 1000.0f);
}

TEST (FrameWatchdogClock, RunsOnTheHighResolutionClockAndItsOwnTimer)
{
    FrameWatchdog watchdog;
    const auto before = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    EXPECT_NEAR (watchdog.clock(), before, 0.05);

    // A primary frame stamped long ago: the started timer ticks on its own.
    int ticks = 0;
    watchdog.onFrame = [&] (float) { ++ticks; };
    watchdog.lastPrimaryFrame = 0.0;
    watchdog.stallSeconds = 0.0;
    watchdog.startTimer (1000 / 30);
    EXPECT_TRUE (kittest::pumpUntil ([&] { return ticks > 0; }));
    watchdog.stopTimer();
}
