// The fallback frame clock's tick rule.
#include "ui_kit/ui/FrameWatchdog.h"

namespace atrium5::ui
{

FrameWatchdog::~FrameWatchdog()
{
    onFrame = nullptr;
    isActive = nullptr;
    stopTimer();
}

void FrameWatchdog::timerCallback()
{
    if (isActive != nullptr && ! isActive())
    {
        armedSince = -1.0;
        lastTick = -1.0;
        return;
    }

    const auto now = clock != nullptr ? clock() : frameClockSeconds();

    if (armedSince < 0.0)
        armedSince = now;

    if (now - juce::jmax (lastPrimaryFrame, armedSince) < stallSeconds)
    {
        lastTick = -1.0; // primary frames flow, or the watchdog has only just woken up
        return;
    }

    const auto frameMs = lastTick >= 0.0 ? juce::jlimit (0.0, 100.0, (now - lastTick) * 1000.0)
                                         : 1000.0 / juce::jmax (1, fps);

    ++tickCount;
    lastTick = now;

    if (onFrame != nullptr)
        onFrame ((float) frameMs);
}

} // namespace atrium5::ui
