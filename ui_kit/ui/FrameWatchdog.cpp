// The fallback frame clock's tick rule.
#include "ui_kit/ui/FrameWatchdog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace atrium5::ui
{

namespace
{
// JUCE's Windows windows keep their repaints queued until the display's vertical refresh. Where
// that signal never comes (Wine, remote sessions, virtual machines without a display driver),
// nothing queued would reach the screen: not the owner's frames, nor a menu or dialog it opens,
// each of which is a window of its own. So while frames come from here, every window of the
// process paints what it has queued. A paint can run other messages that delete windows, so each
// is reached through a safe pointer.
void paintQueuedRepaintsOfEveryWindow()
{
   #if JUCE_WINDOWS
    std::vector<juce::Component::SafePointer<juce::Component>> windows;

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            windows.emplace_back (&peer->getComponent());

    for (auto& window : windows)
        if (window != nullptr)
            if (auto* peer = window->getPeer())
                peer->performAnyPendingRepaintsNow();
   #endif
}
} // namespace

FrameWatchdog::~FrameWatchdog()
{
    onFrame = nullptr;
    isActive = nullptr;
    stopTimer();
}

void FrameWatchdog::timerCallback()
{
    const auto now = clock != nullptr ? clock() : frameClockSeconds();

    // While primary frames flow there is nothing to do, and the owner's showing test can wait: for
    // a top-level window it asks the X server whether the window is minimised, a round trip.
    if (armedSince >= 0.0 && now - juce::jmax (lastPrimaryFrame, armedSince) < stallSeconds)
    {
        lastTick = -1.0;
        return;
    }

    if (isActive != nullptr && ! isActive())
    {
        armedSince = -1.0;
        lastTick = -1.0;
        return;
    }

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

    // The frame may have deleted this watchdog with its owner: nothing of it is touched from here.
    paintQueuedRepaintsOfEveryWindow();
}

} // namespace atrium5::ui
