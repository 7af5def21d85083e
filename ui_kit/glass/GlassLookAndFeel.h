// The base look-and-feel of every kit and editor control: the palette applied to JUCE's widgets, glass
// buttons, combo boxes, slider value labels, linear sliders and rotary knobs, and the cache of
// pre-rendered knob bodies.
#pragma once

#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/glass/GlassFonts.h"
#include "ui_kit/glass/GlassPalette.h"

#include <array>

namespace atrium5::glass
{

class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GlassLookAndFeel();
    ~GlassLookAndFeel() override = default;

    /** Sets the accent pair and the colours that follow it; repaints nothing itself. */
    void setAccentColours (juce::uint32 accent, juce::uint32 accent2);

    /** 10.5 for a slider whose "a5TightValue" property is true, else 13.5. */
    static float valueTextHeight (const juce::Slider& slider);

    /** The knob body of a diameter (logical pixels) rendered for a physical pixel scale, from the cache.
        Its pixel size is the body with its shadow pad times the scale; draw it at (width / scale). */
    const juce::Image& getKnobImage (int diameter, float scale);

    /** Where drawRotarySlider places a knob inside an area: the square it fills (6 px in from the area's
        edges), its centre, the radius of the value ring and the radius of the body. */
    struct RotaryGeometry
    {
        juce::Rectangle<float> square;
        juce::Point<float> centre;
        float ringRadius = 0.0f;
        float knobRadius = 0.0f;
    };

    static RotaryGeometry rotaryGeometry (float x, float y, float width, float height);

    /** The point at an angle (radians, 0 at twelve o'clock, clockwise) and a radius about a centre. */
    static juce::Point<float> pointOnCircle (juce::Point<float> centre, float angle, float radius);

    // juce::LookAndFeel: the default sans-serif and the kit's family resolve to the kit's typeface, so
    // letters the embedded faces lack still draw when this is the default look-and-feel.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // juce::AlertWindow::LookAndFeelMethods: the base's sizes and weights on the kit's typeface, so a
    // dialog shows every letter of a preset name (its text field takes the message font).
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // juce::PopupMenu::LookAndFeelMethods
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // juce::Label::LookAndFeelMethods
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // juce::Slider::LookAndFeelMethods
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

protected:
    /** The context's physical pixel scale, never below 1: the scale knob bodies are rendered for. */
    static float physicalPixelScale (juce::Graphics& g);

    /** Blits the cached body of a diameter, rendered for the context's pixel scale, centred on a point. */
    void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, int diameter);

    struct KnobSlot
    {
        int diameter = 0;
        juce::uint32 colourKey = 0;
        juce::Image image;
        float scale = 0.0f;
        juce::uint64 lastUse = 0;
    };

    struct KnobCache
    {
        std::array<KnobSlot, 24> slots;
        juce::uint64 useCounter = 0;
    };

    KnobCache knobCache;
    juce::uint32 accentColour = 0;
    juce::uint32 accentColour2 = 0;

private:
    juce::uint32 knobColourKey() const;
    juce::Image renderKnobBody (int diameter, float scale, juce::uint32 colourKey) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
};

} // namespace atrium5::glass
