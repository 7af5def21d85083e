// A fallback frame clock: drives the owner's frame callback from its own timer while the
// display-refresh callback has stopped arriving, and steps aside when it comes back.
#pragma once

#include "ui_kit/ui/Clocks.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace atrium5::ui
{

class FrameWatchdog : public juce::Timer
{
public:
    FrameWatchdog() = default;
    ~FrameWatchdog() override;

    std::function<void (float)> onFrame;
    std::function<bool()> isActive;
    double stallSeconds = 0.25;
    int fps = 30;
    double lastPrimaryFrame = -1.0;
    double armedSince = -1.0;
    double lastTick = -1.0;
    int tickCount = 0;

    /** The clock every time above is read from; the owner stamps primary frames with the same one. */
    SecondsClock clock { frameClockSeconds };

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameWatchdog)
};

} // namespace atrium5::ui
