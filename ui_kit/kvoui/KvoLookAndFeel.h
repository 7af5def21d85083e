// The product's look-and-feel: the glass look with two knob faces of its own (a finer precision face
// and a utility knob that fills its area) and value text that lights up while its slider is held.
#pragma once

#include "ui_kit/glass/GlassLookAndFeel.h"

namespace kvoui
{

class KvoLookAndFeel : public atrium5::glass::GlassLookAndFeel
{
public:
    KvoLookAndFeel() = default;
    ~KvoLookAndFeel() override = default;

    /** Slider properties that choose a knob's face; PrecisionKnob sets exactly one of them. */
    static constexpr const char* precisionProperty = "harmonicPrecision";
    static constexpr const char* utilityProperty = "harmonicUtility";

    // juce::Label::LookAndFeelMethods
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // juce::Slider::LookAndFeelMethods
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    void drawPrecisionFace (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                            float startAngle, float endAngle, juce::Slider&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvoLookAndFeel)
};

} // namespace kvoui
