// Events the window system has already sent, handled before a test goes on.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{
/** Waits until the window system has carried out every request the process made so far (a window
    shown, moved or resized) and the events it sent back, the first exposure of a window among
    them, have been handled. Without it such an event can arrive at any later moment of a test. */
void deliverWindowSystemEvents (juce::Component& window);
} // namespace testsupport
