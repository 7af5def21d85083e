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

inline juce::uint32 systemMilliseconds() { return juce::Time::getMillisecondCounter(); }

/** The frame clock: JUCE's high-resolution counter in seconds. The display-refresh callback, which
    is handed no time stamp, and the frame watchdog both read this one. */
inline double frameClockSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

} // namespace atrium5::ui
