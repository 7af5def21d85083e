// The product's knob faces and its held-slider value text.
#include "ui_kit/kvoui/KvoLookAndFeel.h"

namespace kvoui
{

namespace
{
    namespace glass = atrium5::glass;
    namespace palette = atrium5::glass::palette;

    juce::Colour col (juce::uint32 argb) { return juce::Colour (argb); }
    juce::Colour alpha8 (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

    // A property that is not set converts to false.
    bool flag (const juce::Slider& slider, const char* property)
    {
        return (bool) slider.getProperties()[property];
    }

    juce::PathStrokeType mitered (float thickness)
    {
        return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    }
}

void KvoLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    // isMouseButtonDown (true) counts a press on the label itself as well as on the slider. An
    // edited label and a disabled slider fall through to the base drawing.
    if (slider != nullptr && ! label.isBeingEdited() && slider->isEnabled() && slider->isMouseButtonDown (true))
    {
        // withAlpha (1.0f) makes the text opaque whatever alpha the accent value carries.
        g.setColour (col (accentColour2).withAlpha (1.0f));
        g.setFont (glass::makeFont (13.5f, true));
        g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1, 0.0f);
        return;
    }

    GlassLookAndFeel::drawLabel (g, label);
}

void KvoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float startAngle, float endAngle, juce::Slider& slider)
{
    // The precision face wins over the utility flag and gets no halo.
    if (flag (slider, precisionProperty))
    {
        drawPrecisionFace (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
        return;
    }

    // The glass knob keeps a 6 px margin for its focus ring; a utility knob spends it on a bigger body.
    if (flag (slider, utilityProperty))
    {
        // The area grows by the 6 px margin that rotaryGeometry takes in from each edge, so the
        // knob's square fills the area as given.
        x -= 6;
        y -= 6;
        width += 12;
        height += 12;
    }

    if (slider.isEnabled() && slider.isMouseOverOrDragging())
    {
        // The base computes the same geometry, so the halo and rim line up with the body drawn
        // afterwards over their inner half.
        const auto geometry = rotaryGeometry ((float) x, (float) y, (float) width, (float) height);
        const auto knobR = geometry.knobRadius;
        const auto kx = geometry.centre.x - knobR;
        const auto ky = geometry.centre.y - knobR;
        // Small knobs get a relatively stronger halo, so that it stays visible.
        const auto k = juce::jlimit (1.0f, 2.4f, 24.0f / juce::jmax (8.0f, knobR));
        const auto e = juce::jmin (0.22f * knobR, 3.5f);

        const auto halo = juce::jmax (0.0f, 2.0f * knobR + 2.0f * e);
        g.setColour (col (accentColour).withAlpha (juce::jmin (0.12f, 0.04f * k)));
        // The halo stroke is 35% of the body radius, held between 3.5 and 7 px.
        g.drawEllipse ({ kx - e, ky - e, halo, halo }, juce::jlimit (3.5f, 7.0f, 0.35f * knobR));

        const auto rim = juce::jmax (0.0f, 2.0f * knobR + 1.6f);
        g.setColour (col (accentColour2).withAlpha (juce::jmin (0.24f, 0.1f * k)));
        g.drawEllipse ({ kx - 0.8f, ky - 0.8f, rim, rim }, 1.2f);
    }

    GlassLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
}

void KvoLookAndFeel::drawPrecisionFace (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    glass::ScopedDisabledFade fade (g, slider);

    const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    // For example, a 60 x 50 area gives a ring radius R of 22 and a body radius kr of 15, so a 30
    // px body is drawn; kr never drops below 8.
    const auto R = (float) juce::jmin (width, height) / 2.0f - 3.0f;
    const auto kr = juce::jmax (8.0f, R - 7.0f);
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);
    const auto at = [centre] (float t, float q) { return pointOnCircle (centre, t, q); };
    const auto arc = [centre, R] (float from, float to)
    {
        juce::Path path;
        path.addCentredArc (centre.x, centre.y, R, R, 0.0f, from, to, true);
        return path;
    };

    drawKnobBody (g, centre, juce::roundToInt (2.0f * kr));

    // The 17 ticks split the sweep into 16 equal steps; every fourth tick, the two ends among
    // them, is a longer and stronger major tick.
    for (int i = 0; i <= 16; ++i)
    {
        const auto major = i % 4 == 0;
        const auto t = startAngle + (float) i * (endAngle - startAngle) / 16.0f;
        g.setColour (col (palette::textMuted).withAlpha (major ? 0.55f : 0.24f));
        g.drawLine ({ at (t, R - (major ? 3.1f : 1.7f)), at (t, R) }, 0.8f);
    }

    g.setColour (alpha8 (col (palette::edge), 204));
    g.strokePath (arc (startAngle, endAngle), mitered (1.5f));

    // The value arc is stroked twice: a wide, faint underlay, then a 2 px line in the second
    // accent.
    const auto value = arc (startAngle, angle);
    g.setColour (alpha8 (col (accentColour), 38));
    g.strokePath (value, mitered (5.0f));
    g.setColour (col (accentColour2).withAlpha (1.0f));
    g.strokePath (value, mitered (2.0f));

    g.setColour (alpha8 (col (palette::textBright), 242));
    // The pointer runs from 46% to 87% of the body radius along the value's angle.
    g.drawLine ({ at (angle, 0.46f * kr), at (angle, 0.87f * kr) }, 1.8f);

    // The ring at the body's edge also shows while a child of the slider has the keyboard focus.
    if (slider.hasKeyboardFocus (true) || slider.isMouseOverOrDragging())
    {
        g.setColour (alpha8 (col (accentColour), 128));
        g.drawEllipse (juce::Rectangle<float> (2.0f * kr, 2.0f * kr).withCentre (centre), 1.0f);
    }
}

} // namespace kvoui
