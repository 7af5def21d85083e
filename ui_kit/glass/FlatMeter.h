// A small vertical peak/RMS level meter with a peak-hold line. It reads no audio: the owner writes
// the latest levels once per display frame and calls tick, which applies the ballistics.
#pragma once

#include "ui_kit/glass/GlassDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace atrium5::glass
{

class FlatMeter : public juce::Component
{
public:
    explicit FlatMeter (juce::String label);

    /** One frame of ballistics; repaints only when what it draws changes: a bar's or the hold line's
        edge moves to another physical pixel row, a bar's fill appears or goes, or the text changes. */
    void tick();

    /** Tints the bars a quarter of the way towards a colour and switches the scale on. */
    void setColour (juce::Colour colour);
    using juce::Component::setColour;

    /** The y of a level's top in a bar whose top is barTop and height barHeight. */
    float levelTop (float level, float barTop, float barHeight) const noexcept;

    void paint (juce::Graphics& g) override;

    static constexpr juce::uint32 baseBarColour = 0xff86d4f2;
    static constexpr int holdTicksAfterPeak = 24;

    juce::String label;
    bool showScale = false;
    juce::Colour barColour { baseBarColour };
    float rangeMin = -60.0f;
    float rangeMax = 6.0f;
    float peakTarget = -100.0f; // dB, written by the owner
    float rmsTarget = -100.0f;  // dB, written by the owner
    float peakShown = -100.0f;
    float rmsShown = -100.0f;
    float holdLevel = -100.0f;
    int holdTicks = 0;
    float paintedPeak = 1.0e9f;
    float paintedRms = 1.0e9f;
    float paintedHold = 1.0e9f;

    /** What the next tick has to repaint for the shown levels: nothing while every bar edge and the
        hold line keep their physical pixel rows, the fills keep showing or not and the text stays;
        else the rows around each edge that moved, the value's rows or both, across the meter. The
        caption never changes here. */
    juce::RectangleList<int> changedArea() const;

    /** The physical pixel scale of the last paint. */
    float paintScale = 1.0f;

private:
    // The rows from the top: the caption, a gap, the bars, a gap, the held value.
    struct BarGeometry
    {
        float captionHeight;
        float top, height;
        float valueTop, valueHeight;
    };

    BarGeometry barGeometry() const noexcept;
    static juce::String heldText (float level);

    // A level's text goes through a formatting stream, the dearest part of a tick that compares the
    // held level's text with the painted one's every frame: the last two are kept, by their bits.
    const juce::String& heldTextOf (float level) const;

    struct HeldText
    {
        juce::uint32 levelBits = 0xffffffff; // a NaN, which no held level is
        juce::String text;
    };

    mutable HeldText heldTexts[2];
    mutable int olderHeldText = 0;

    // The scale's outline: most paints repaint only the bars' rows and would stroke it again.
    RoundedOutline outline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatMeter)
};

} // namespace atrium5::glass
