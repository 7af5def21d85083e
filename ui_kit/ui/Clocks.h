// The clocks the kit's timers read, as replaceable functions so that tests can drive time.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace atrium5::ui
{

/** A millisecond counter that wraps as juce::Time::getMillisecondCounter does. */
using MillisecondClock = std::function<juce::uint32()>;

/** Seconds of a monotonic high-resolution clock. */
using SecondsClock = std::function<double()>;

/** Milliseconds since the system started, wrapping after 49.7 days (timeGetTime on Windows). */
juce::uint32 systemMilliseconds();

/** The frame clock: the high-resolution counter in seconds (QueryPerformanceCounter on Windows,
    JUCE's high-resolution counter elsewhere, which is the same clock there). The display-refresh
    callback, which is handed no time stamp, and the frame watchdog both read this one. */
double frameClockSeconds();

} // namespace atrium5::ui
