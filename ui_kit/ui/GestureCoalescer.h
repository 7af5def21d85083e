// Gathers a run of discrete value changes on one parameter (wheel notches, arrow keys) into one
// host change gesture and one undo transaction that ends by itself after a short idle time.
#pragma once

#include "ui_kit/ui/Clocks.h"
#include "ui_kit/ui/Feel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace atrium5::ui
{

class GestureCoalescer
{
public:
    GestureCoalescer();
    ~GestureCoalescer();

    void setParameter (juce::RangedAudioParameter* parameter);
    void setOnGestureStart (std::function<void()> callback);

    /** Sends one plain value to the parameter inside the coalesced gesture. */
    void setValue (float plainValue);

    /** Moves the parameter by a number of steps of the feel and sends the result. */
    void stepBy (int steps, const Feel& feel, bool fine);

    /** Postpones the end of an open gesture (a wheel event that made no whole step yet). */
    void keepAlive();

    void endGesture();
    bool isGestureOpen() const;

    /** Replaces the clock the idle time is measured with. */
    void setClock (MillisecondClock clock);

    /** Runs the idle check that the timer runs every 60 ms, now. */
    void checkIdle();

    struct State;

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureCoalescer)
};

} // namespace atrium5::ui
