// The segmented choice control: a rounded track of equal labelled segments bound to one choice
// parameter, with a lit glass pill that glides to the chosen segment.
#pragma once

#include "ui_kit/ui/Feel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace atrium5::glass
{

class SegmentSelector : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    /** Wall-clock milliseconds, as juce::Time::currentTimeMillis gives them. */
    using WallClock = std::function<std::int64_t()>;

    SegmentSelector (juce::RangedAudioParameter& parameter, juce::StringArray labels, bool vertical,
                     juce::String caption);
    ~SegmentSelector() override;

    /** One step of the pill's glide; the owner calls it once per display frame. */
    void animate();

    /** The segment under a point in component pixels, or -1. */
    int segmentAt (int x, int y) const;

    void setTitleAndDescription (const juce::String& title, const juce::String& description);

    /** Replaces the clock the wheel's idle rule reads (tests drive it by hand). */
    void setWallClock (WallClock newClock);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The focus ring is drawn from the focus state, so a change of focus has to show.
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    // The disabled fade and the hover highlight follow the enabled state.
    void enablementChanged() override;

    const juce::StringArray labels;
    const bool vertical;
    const juce::String caption;
    int selected = 0;
    int hovered = -1;
    float highlightPosition = 0.0f;
    juce::Colour accent { 0xffff4a2b };
    juce::Colour secondAccent { 0xffff7d57 };
    // An owner that dims the selector itself while it is disabled switches this off, so that it is
    // not faded twice.
    bool fadesWhenDisabled = true;
    ui::WheelAccumulator wheel;

private:
    int segmentCount() const noexcept { return labels.size(); }
    int lastSegment() const noexcept { return juce::jmax (0, segmentCount() - 1); }
    void choose (int segment);
    void chooseIfDifferent (int target);
    void showParameterValue (float plainValue);
    juce::Rectangle<float> cellFor (float position, float top, float w, float h) const;

    WallClock wallClock;
    // Last member, so it is destroyed first: no parameter callback can reach a half-destroyed selector.
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSelector)
};

} // namespace atrium5::glass
